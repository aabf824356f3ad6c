// Line members of Kelm<float>.
#include "kelm/draw/lines_impl.h"
#include "kelm/draw/zlines_impl.h"
#include "kelm/draw/lines_inst.h"

namespace kelm_library {
KELM_LINES_INST(float)
}  // namespace kelm_library
