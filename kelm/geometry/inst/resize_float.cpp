// Resize members of Kelm<T> for float and double.
#include "kelm/geometry/resize_impl.h"
#include "kelm/geometry/inst/resize_inst.h"

KELM_INSTANTIATE(KELM_RESIZE_FLOAT)
