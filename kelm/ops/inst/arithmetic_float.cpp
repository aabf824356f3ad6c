// Pointwise arithmetic members of Kelm<float>.
#include "kelm/ops/arithmetic_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::operator+=(const Kelm<float>::expression_operand&);
template Kelm<float>& Kelm<float>::operator-=(const Kelm<float>&);
template Kelm<float>& Kelm<float>::operator-=(const Kelm<float>::expression_operand&);
template Kelm<float>& Kelm<float>::mul(const Kelm<float>&);
template Kelm<float>& Kelm<float>::operator*=(const Kelm<float>::expression_operand&);
template Kelm<float>& Kelm<float>::div(const Kelm<float>&);
template Kelm<float>& Kelm<float>::operator/=(const Kelm<float>::expression_operand&);
template Kelm<float>& Kelm<float>::operator%=(const Kelm<float>&);
template Kelm<float>& Kelm<float>::operator%=(const Kelm<float>::expression_operand&);
template Kelm<float>& Kelm<float>::pow(const Kelm<float>&);
template Kelm<float>& Kelm<float>::pow(const char*, KelmList<float>*);
template Kelm<float>& Kelm<float>::max(const Kelm<float>&);
template Kelm<float>& Kelm<float>::max(const char*, KelmList<float>*);
template Kelm<float>& Kelm<float>::min(const Kelm<float>&);
template Kelm<float>& Kelm<float>::min(const char*, KelmList<float>*);
template Kelm<float>& Kelm<float>::atan2(const Kelm<float>&);
template Kelm<float> Kelm<float>::operator*(float) const;
}  // namespace kelm_library
