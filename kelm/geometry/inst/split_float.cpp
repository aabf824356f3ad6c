// Split members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/split_impl.h"
#include "kelm/geometry/inst/split_inst.h"

KELM_INSTANTIATE(KELM_SPLIT_FLOAT)
