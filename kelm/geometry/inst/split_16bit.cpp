// Split members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/geometry/split_impl.h"

namespace kelm_library {
template KelmList<unsigned short> Kelm<unsigned short>::get_split(char, int) const;
template KelmList<short> Kelm<short>::get_split(char, int) const;
}  // namespace kelm_library
