// Point and box members of Kelm<float>.
#include "kelm/draw/points_boxes_impl.h"
#include "kelm/draw/inst/points_boxes_inst.h"

KELM_INSTANTIATE(KELM_POINTS_BOXES_FLOAT)
