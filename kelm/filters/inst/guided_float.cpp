// Guided filter members of Kelm<float>.
#include "kelm/filters/guided_impl.h"

namespace kelm_library {
template Kelm<float> Kelm<float>::get_blur_guided(const Kelm<float>&, float, float) const;
template Kelm<float>& Kelm<float>::blur_guided(const Kelm<float>&, float, float);
}  // namespace kelm_library
