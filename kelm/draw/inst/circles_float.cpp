// Circle and ellipse members of Kelm<float>.
#include "kelm/draw/circles_impl.h"
#include "kelm/draw/inst/circles_inst.h"

KELM_INSTANTIATE(KELM_CIRCLES_FLOAT)
