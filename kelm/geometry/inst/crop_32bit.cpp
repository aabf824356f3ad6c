// Crop members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/geometry/crop_impl.h"
#include "kelm/geometry/inst/crop_inst.h"

KELM_INSTANTIATE(KELM_CROP_32BIT)
