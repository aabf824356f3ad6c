// Span and one-colour triangle members of Kelm<float>.
#include "kelm/draw/triangles_impl.h"
#include "kelm/draw/shaded_triangles_impl.h"
#include "kelm/draw/triangles_inst.h"

namespace kelm_library {
KELM_TRIANGLES_INST(float)
}  // namespace kelm_library
