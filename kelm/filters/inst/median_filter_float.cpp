// Median filter members of Kelm<float>.
#include "kelm/filters/median_filter_impl.h"

namespace kelm_library {
template Kelm<float> Kelm<float>::get_blur_median(unsigned int, float) const;
template Kelm<float>& Kelm<float>::blur_median(unsigned int, float);
}  // namespace kelm_library
