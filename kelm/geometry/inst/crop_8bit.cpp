// Crop members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/geometry/crop_impl.h"
#include "kelm/geometry/inst/crop_inst.h"

KELM_INSTANTIATE(KELM_CROP_8BIT)
