// Mirror members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/mirror_impl.h"
#include "kelm/geometry/inst/mirror_inst.h"

KELM_INSTANTIATE(KELM_MIRROR_FLOAT)
