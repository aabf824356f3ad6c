// Sharpening members of Kelm<float>.
#include "kelm/filters/sharpen_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::sharpen(float, bool, float, float, float);
}  // namespace kelm_library
