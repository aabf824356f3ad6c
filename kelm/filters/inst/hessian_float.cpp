// Hessian members of Kelm<float>.
#include "kelm/filters/hessian_impl.h"

namespace kelm_library {
template KelmList<float> Kelm<float>::get_hessian(const char*) const;
}  // namespace kelm_library
