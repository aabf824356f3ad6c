// Textured triangle members of Kelm<float>.
#include "kelm/draw/textured_triangles_impl.h"
#include "kelm/draw/textured_triangles_inst.h"

namespace kelm_library {
KELM_TEXTURED_TRIANGLES_INST(float)
}  // namespace kelm_library
