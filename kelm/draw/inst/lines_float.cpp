// Line members of Kelm<float>.
#include "kelm/draw/lines_impl.h"
#include "kelm/draw/zlines_impl.h"
#include "kelm/draw/inst/lines_inst.h"

KELM_INSTANTIATE(KELM_LINES_FLOAT)
