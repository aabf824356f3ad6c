// Kernel morphology members of Kelm<float>.
#include "kelm/filters/morphology_kernel_impl.h"

namespace kelm_library {
// Instantiates for float the dilation and erosion that take an image as kernel, each in a const
// and an in-place form.
template Kelm<float> Kelm<float>::get_dilate(const Kelm<float>&, bool, bool) const;
template Kelm<float> Kelm<float>::get_erode(const Kelm<float>&, bool, bool) const;
template Kelm<float>& Kelm<float>::dilate(const Kelm<float>&, bool, bool);
template Kelm<float>& Kelm<float>::erode(const Kelm<float>&, bool, bool);
}  // namespace kelm_library
