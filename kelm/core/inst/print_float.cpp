// Printing members of Kelm<float> and Kelm<double>.
#include "kelm/core/print_impl.h"

namespace kelm_library {
template Kelm<char> Kelm<float>::values_to_string(char, unsigned int, const char*) const;
template const Kelm<float>& Kelm<float>::print(const char*, bool) const;
template const Kelm<float>& Kelm<float>::print_multiline(const char*, bool, bool) const;
template Kelm<char> Kelm<double>::values_to_string(char, unsigned int, const char*) const;
template const Kelm<double>& Kelm<double>::print(const char*, bool) const;
template const Kelm<double>& Kelm<double>::print_multiline(const char*, bool, bool) const;
}
