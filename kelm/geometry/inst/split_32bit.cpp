// Split members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/geometry/split_impl.h"

namespace kelm_library {
template KelmList<unsigned int> Kelm<unsigned int>::get_split(char, int) const;
template KelmList<int> Kelm<int>::get_split(char, int) const;
}  // namespace kelm_library
