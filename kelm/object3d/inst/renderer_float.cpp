// The renderer of Kelm<float>, with float and byte colour lists.
#include "kelm/object3d/renderer_impl.h"
#include "kelm/object3d/inst/renderer_inst.h"

KELM_INSTANTIATE(KELM_RENDERER_FLOAT)
