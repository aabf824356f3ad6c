// Textured triangle members of Kelm<float>.
#include "kelm/draw/textured_triangles_impl.h"
#include "kelm/draw/inst/textured_triangles_inst.h"

KELM_INSTANTIATE(KELM_TEXTURED_TRIANGLES_FLOAT)
