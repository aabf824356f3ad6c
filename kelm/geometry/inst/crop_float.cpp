// Crop members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/crop_impl.h"
#include "kelm/geometry/inst/crop_inst.h"

KELM_INSTANTIATE(KELM_CROP_FLOAT)
