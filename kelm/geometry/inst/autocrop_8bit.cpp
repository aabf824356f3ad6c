// Autocrop members of Kelm<char>.
#include "kelm/geometry/autocrop_impl.h"
#include "kelm/geometry/inst/autocrop_inst.h"

KELM_INSTANTIATE(KELM_AUTOCROP_8BIT)
