// Split members of Kelm<uint64> and Kelm<int64>.
#include "kelm/geometry/split_impl.h"
#include "kelm/geometry/inst/split_inst.h"

KELM_INSTANTIATE(KELM_SPLIT_64BIT)
