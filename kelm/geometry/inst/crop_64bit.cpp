// Crop members of Kelm<uint64> and Kelm<int64>.
#include "kelm/geometry/crop_impl.h"
#include "kelm/geometry/inst/crop_inst.h"

KELM_INSTANTIATE(KELM_CROP_64BIT)
