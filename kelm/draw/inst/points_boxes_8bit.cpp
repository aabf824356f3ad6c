// Value-box member of Kelm<unsigned char>.
#include "kelm/draw/points_boxes_impl.h"
#include "kelm/draw/inst/points_boxes_inst.h"

KELM_INSTANTIATE(KELM_POINTS_BOXES_8BIT)
