// Resize members of Kelm<T> for unsigned int and int.
#include "kelm/geometry/resize_impl.h"
#include "kelm/geometry/inst/resize_inst.h"

KELM_INSTANTIATE(KELM_RESIZE_32BIT)
