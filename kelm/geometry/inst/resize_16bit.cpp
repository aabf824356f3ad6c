// Resize members of Kelm<T> for unsigned short and short (no in-place form).
#include "kelm/geometry/resize_impl.h"
#include "kelm/geometry/inst/resize_inst.h"

KELM_INSTANTIATE(KELM_RESIZE_16BIT)
