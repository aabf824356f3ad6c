// Polygon members of Kelm<float>.
#include "kelm/draw/polygons_impl.h"
#include "kelm/draw/polygons_inst.h"

namespace kelm_library {
KELM_POLYGONS_INST(float)
}  // namespace kelm_library
