// Polygon members of Kelm<float>.
#include "kelm/draw/polygons_impl.h"
#include "kelm/draw/inst/polygons_inst.h"

KELM_INSTANTIATE(KELM_POLYGONS_FLOAT)
