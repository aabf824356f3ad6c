// Warp members of Kelm<float>.
#include "kelm/geometry/warp_impl.h"

namespace kelm_library {
// Instantiates warping by another image, as a copy and in place, and the two splat members, which
// modify the image and return it.
template Kelm<float> Kelm<float>::get_warp(const Kelm<float>&, unsigned int, unsigned int, unsigned int) const;
template Kelm<float>& Kelm<float>::warp(const Kelm<float>&, unsigned int, unsigned int, unsigned int);
template Kelm<float>& Kelm<float>::splat_linear_atXY(const float&, float, float, int, int);
template Kelm<float>& Kelm<float>::splat_linear_atXYZ(const float&, float, float, float, int);
}  // namespace kelm_library
