// Resize members of Kelm<T> for uint64 and int64 (no in-place form for int64).
#include "kelm/geometry/resize_impl.h"
#include "kelm/geometry/inst/resize_inst.h"

KELM_INSTANTIATE(KELM_RESIZE_64BIT)
