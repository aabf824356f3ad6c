// Mirror members of Kelm<uint64> and Kelm<int64>.
#include "kelm/geometry/mirror_impl.h"
#include "kelm/geometry/inst/mirror_inst.h"

KELM_INSTANTIATE(KELM_MIRROR_64BIT)
