// Append members of KelmList<uint64> and KelmList<int64>.
#include "kelm/geometry/append_impl.h"

namespace kelm_library {
template Kelm<uint64> KelmList<uint64>::get_append(char, float) const;
template Kelm<int64> KelmList<int64>::get_append(char, float) const;
}  // namespace kelm_library
