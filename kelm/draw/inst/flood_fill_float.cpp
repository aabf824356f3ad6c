// Flood-fill members of Kelm<float>.
#include "kelm/draw/flood_fill_impl.h"
#include "kelm/draw/inst/flood_fill_inst.h"

KELM_INSTANTIATE(KELM_FLOOD_FILL_FLOAT)
