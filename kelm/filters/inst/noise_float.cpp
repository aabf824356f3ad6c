// Noise members of Kelm<float>.
#include "kelm/filters/noise_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::noise(double, unsigned int);
}  // namespace kelm_library
