// Append members of Kelm<float> and KelmList<float>.
#include "kelm/geometry/append_impl.h"
#include "kelm/geometry/inst/append_inst.h"

KELM_INSTANTIATE(KELM_APPEND_FLOAT)
