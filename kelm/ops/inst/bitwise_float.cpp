// Pointwise bit operation members of Kelm<float>.
#include "kelm/ops/bitwise_impl.h"

namespace kelm_library {
#define KELM_BIT_OPERATOR(name)                                          \
  template Kelm<float>& Kelm<float>::name(const Kelm<float>&);          \
  template Kelm<float>& Kelm<float>::name(const Kelm<float>::expression_operand&);
KELM_BIT_OPERATOR(operator&=)
KELM_BIT_OPERATOR(operator|=)
KELM_BIT_OPERATOR(operator^=)
KELM_BIT_OPERATOR(operator<<=)
KELM_BIT_OPERATOR(operator>>=)
#undef KELM_BIT_OPERATOR
template Kelm<float>& Kelm<float>::rol(const Kelm<float>&);
template Kelm<float>& Kelm<float>::rol(const char*, KelmList<float>*);
template Kelm<float>& Kelm<float>::ror(const Kelm<float>&);
template Kelm<float>& Kelm<float>::ror(const char*, KelmList<float>*);
}  // namespace kelm_library
