// Gaussian blur members of Kelm<float>.
#include "kelm/filters/gaussian_blur_impl.h"

namespace kelm_library {
// Provides the float code of three in-place blur overloads, taking four, three or one float, plus
// one const variant.
template Kelm<float>& Kelm<float>::blur(float, float, float, float, bool, bool);
template Kelm<float>& Kelm<float>::blur(float, float, float, bool, bool);
template Kelm<float>& Kelm<float>::blur(float, bool, bool);
template Kelm<float> Kelm<float>::get_blur(float, bool, bool) const;
}  // namespace kelm_library
