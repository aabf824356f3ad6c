// Split members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/geometry/split_impl.h"

namespace kelm_library {
template KelmList<char> Kelm<char>::get_split(char, int) const;
template KelmList<unsigned char> Kelm<unsigned char>::get_split(char, int) const;
template KelmList<char> Kelm<char>::get_split(const Kelm<char>&, char, bool) const;
}  // namespace kelm_library
