// Span and one-colour triangle members of Kelm<float>.
#include "kelm/draw/triangles_impl.h"
#include "kelm/draw/shaded_triangles_impl.h"
#include "kelm/draw/inst/triangles_inst.h"

KELM_INSTANTIATE(KELM_TRIANGLES_FLOAT)
