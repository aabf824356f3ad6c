// Crop members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/geometry/crop_impl.h"
#include "kelm/geometry/inst/crop_inst.h"

KELM_INSTANTIATE(KELM_CROP_16BIT)
