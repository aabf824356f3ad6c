// Append members of Kelm<char>, KelmList<char> and KelmList<unsigned char>.
#include "kelm/geometry/append_impl.h"

namespace kelm_library {
template Kelm<char> KelmList<char>::get_append(char, float) const;
template Kelm<unsigned char> KelmList<unsigned char>::get_append(char, float) const;
template Kelm<char> Kelm<char>::get_append(const Kelm<char>&, char, float) const;
template Kelm<char>& Kelm<char>::append(const Kelm<char>&, char, float);
}  // namespace kelm_library
