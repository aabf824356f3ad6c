// Gaussian members of Kelm<float>.
#include "kelm/draw/gaussian_impl.h"

namespace kelm_library {
template Kelm<double> Kelm<float>::operator/(double) const;
template Kelm<float>& Kelm<float>::draw_gaussian(float, float, const Kelm<float>&, const float*, float);
}  // namespace kelm_library
