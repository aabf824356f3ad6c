// Core members of Kelm<T> and KelmList<T> for uint64, int64.
#include "kelm/core/inst/instantiate.h"

KELM_INSTANTIATE_CORE(uint64, kelm_library::uint64)
KELM_INSTANTIATE_CORE(int64, kelm_library::int64)

namespace kelm_library {
template KelmList<int64>::KelmList(const Kelm<uint64>&, const Kelm<char>&);
}
