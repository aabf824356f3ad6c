// Resize members of Kelm<T> for char and unsigned char.
#include "kelm/geometry/resize_impl.h"
#include "kelm/geometry/inst/resize_inst.h"

KELM_INSTANTIATE(KELM_RESIZE_8BIT)
