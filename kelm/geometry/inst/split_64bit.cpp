// Split members of Kelm<uint64> and Kelm<int64>.
#include "kelm/geometry/split_impl.h"

namespace kelm_library {
template KelmList<uint64> Kelm<uint64>::get_split(char, int) const;
template KelmList<int64> Kelm<int64>::get_split(char, int) const;
}  // namespace kelm_library
