// Patch-based denoising members of Kelm<float>.
#include "kelm/filters/patch_denoise_impl.h"

namespace kelm_library {
template Kelm<float> Kelm<float>::get_blur_patch(float, float, unsigned int, unsigned int, float, bool) const;
template Kelm<float>& Kelm<float>::blur_patch(float, float, unsigned int, unsigned int, float, bool);
}  // namespace kelm_library
