// Autocrop members of Kelm<float>.
#include "kelm/geometry/autocrop_impl.h"
#include "kelm/geometry/inst/autocrop_inst.h"

KELM_INSTANTIATE(KELM_AUTOCROP_FLOAT)
