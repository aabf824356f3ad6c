// Patch-based inpainting member of Kelm<float>.
#include "kelm/analysis/inpaint_patch_impl.h"
#include "kelm/analysis/inpaint_patch_inst.h"

namespace kelm_library {
KELM_INPAINT_PATCH_MEMBERS(float)
}  // namespace kelm_library
