// Gradient members of Kelm<float>.
#include "kelm/filters/gradients_impl.h"

namespace kelm_library {
template KelmList<float> Kelm<float>::get_gradient(const char*, int) const;
}  // namespace kelm_library
