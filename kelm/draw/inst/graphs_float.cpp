// Graph members of Kelm<float>.
#include "kelm/draw/graphs_impl.h"
#include "kelm/draw/graphs_inst.h"

namespace kelm_library {
KELM_GRAPHS_INST(float)
}  // namespace kelm_library
