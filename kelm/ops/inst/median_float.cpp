// Median members of Kelm<float> and Kelm<double>.
#include "kelm/ops/median_impl.h"

namespace kelm_library {
template float Kelm<float>::median() const;
template float Kelm<float>::kth_smallest(unsigned long) const;
template double Kelm<double>::median() const;
template double Kelm<double>::kth_smallest(unsigned long) const;
}  // namespace kelm_library
