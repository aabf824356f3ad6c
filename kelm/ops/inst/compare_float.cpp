// Pointwise comparison members of Kelm<float>.
#include "kelm/ops/compare_impl.h"

namespace kelm_library {
#define KELM_COMPARE(name)                                               \
  template Kelm<float>& Kelm<float>::name(const Kelm<float>&);          \
  template Kelm<float>& Kelm<float>::name(const char*, KelmList<float>*);
KELM_COMPARE(operator_eq)
KELM_COMPARE(operator_neq)
KELM_COMPARE(operator_gt)
KELM_COMPARE(operator_ge)
KELM_COMPARE(operator_lt)
KELM_COMPARE(operator_le)
#undef KELM_COMPARE
}  // namespace kelm_library
