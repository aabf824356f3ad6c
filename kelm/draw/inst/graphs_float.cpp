// Graph members of Kelm<float>.
#include "kelm/draw/graphs_impl.h"
#include "kelm/draw/inst/graphs_inst.h"

KELM_INSTANTIATE(KELM_GRAPHS_FLOAT)
