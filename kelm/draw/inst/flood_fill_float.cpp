// Flood-fill members of Kelm<float>.
#include "kelm/draw/flood_fill_impl.h"
#include "kelm/draw/flood_fill_inst.h"

namespace kelm_library {
KELM_FLOOD_FILL_INST(float)
}  // namespace kelm_library
