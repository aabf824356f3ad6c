// Value texts of Kelm<unsigned int> and Kelm<uint64>, and the text buffer of
// Kelm<char>.
#include "kelm/core/print_impl.h"

namespace kelm_library {
template Kelm<char> Kelm<unsigned int>::values_to_string(char, unsigned int, const char*) const;
template Kelm<char> Kelm<uint64>::values_to_string(char, unsigned int, const char*) const;
template Kelm<char>& Kelm<char>::append_to_buffer(Kelm<char>&, char*&) const;
template Kelm<char>& Kelm<char>::append_to_buffer(char, Kelm<char>&, char*&);
}
