// Patch-based inpainting member of Kelm<float>.
#include "kelm/analysis/inpaint_patch_impl.h"
#include "kelm/analysis/inst/inpaint_patch_inst.h"

KELM_INSTANTIATE(KELM_INPAINT_PATCH_FLOAT)
