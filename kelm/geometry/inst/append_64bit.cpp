// Append members of KelmList<uint64> and KelmList<int64>.
#include "kelm/geometry/append_impl.h"
#include "kelm/geometry/inst/append_inst.h"

KELM_INSTANTIATE(KELM_APPEND_64BIT)
