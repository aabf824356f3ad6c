// One-operand value function members of Kelm<float>.
#include "kelm/ops/functions_impl.h"

namespace kelm_library {
#define KELM_FUNCTION(name) template Kelm<float> Kelm<float>::name() const;
KELM_FUNCTION(get_abs)
KELM_FUNCTION(get_sqr)
KELM_FUNCTION(get_sqrt)
KELM_FUNCTION(get_sign)
KELM_FUNCTION(get_cos)
KELM_FUNCTION(get_sin)
KELM_FUNCTION(get_tan)
KELM_FUNCTION(get_acos)
KELM_FUNCTION(get_asin)
KELM_FUNCTION(get_atan)
KELM_FUNCTION(get_cosh)
KELM_FUNCTION(get_sinh)
KELM_FUNCTION(get_tanh)
KELM_FUNCTION(get_exp)
KELM_FUNCTION(get_log)
KELM_FUNCTION(get_log2)
KELM_FUNCTION(get_log10)
KELM_FUNCTION(get_sinc)
#undef KELM_FUNCTION
template Kelm<float> Kelm<float>::get_cut(const float&, const float&) const;
template Kelm<float> Kelm<float>::get_round(double, int) const;
template Kelm<float> Kelm<float>::get_rand(const float&, const float&) const;
template Kelm<float>& Kelm<float>::pow(double);
template Kelm<float>& Kelm<float>::cumulate(char);
template Kelm<float> Kelm<float>::get_cumulate(const char*) const;
template Kelm<float>& Kelm<float>::normalize(const float&, const float&);
template Kelm<float> Kelm<float>::get_norm(int) const;
template double Kelm<float>::magnitude(int) const;
}  // namespace kelm_library
