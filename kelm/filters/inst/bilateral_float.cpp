// Bilateral filter members of Kelm<float>.
#include "kelm/filters/bilateral_impl.h"

namespace kelm_library {
// Generates the float code of the in-place bilateral overloads, with eight or four float
// parameters after the image argument, and of the const form returning a new image.
template Kelm<float>& Kelm<float>::blur_bilateral(const Kelm<float>&, float, float, float, float, float, float, float,
                                                  float);
template Kelm<float>& Kelm<float>::blur_bilateral(const Kelm<float>&, float, float, float, float);
template Kelm<float> Kelm<float>::get_blur_bilateral(const Kelm<float>&, float, float, float, float) const;
}  // namespace kelm_library
