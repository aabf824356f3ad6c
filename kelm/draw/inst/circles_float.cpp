// Circle and ellipse members of Kelm<float>.
#include "kelm/draw/circles_impl.h"
#include "kelm/draw/circles_inst.h"

namespace kelm_library {
KELM_CIRCLES_INST(float)
}  // namespace kelm_library
