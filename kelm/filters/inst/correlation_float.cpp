// Correlation and convolution members of Kelm<float>.
#include "kelm/filters/correlation_impl.h"

namespace kelm_library {
// Instantiates correlation and convolution for float, each as a const member returning a new image
// and an in-place member returning a reference.
template Kelm<float> Kelm<float>::get_correlate(const Kelm<float>&, bool, bool, bool) const;
template Kelm<float>& Kelm<float>::correlate(const Kelm<float>&, bool, bool);
template Kelm<float> Kelm<float>::get_convolve(const Kelm<float>&, bool, bool) const;
template Kelm<float>& Kelm<float>::convolve(const Kelm<float>&, bool, bool);
}  // namespace kelm_library
