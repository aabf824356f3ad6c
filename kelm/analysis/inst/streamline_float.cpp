// Streamline members of Kelm<float>.
#include "kelm/analysis/streamline_impl.h"
#include "kelm/analysis/streamline_inst.h"

namespace kelm_library {
KELM_STREAMLINE_MEMBERS(float)
}  // namespace kelm_library
