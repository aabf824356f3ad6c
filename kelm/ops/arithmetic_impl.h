// Pointwise arithmetic of Kelm<T> against an image or a math expression:
// addition, subtraction, multiplication, division, floored modulo, power,
// maximum, minimum and the two-argument arc tangent, and the scalar product
// operator*. Included only by instantiation units.
#pragma once

#include <cmath>
#include <type_traits>

#include "kelm/ops/pointwise_impl.h"

namespace kelm_library {

namespace kelm {
namespace pointwise_detail {

// a - floor(a/b)*b in double: the result takes the sign of b; b = 0 gives NaN.
inline float floored_modulo(float a, float b) {
  const double da = a, db = b;
  return static_cast<float>(da - std::floor(da / db) * db);
}

// a + b in T; integers of int width and wider wrap around instead of
// overflowing.
template<typename T> inline T sum(T a, T b) {
  if constexpr (std::is_integral<T>::value && !std::is_same<T, bool>::value && sizeof(T) >= sizeof(int)) {
    typedef typename std::make_unsigned<T>::type U;
    return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
  } else {
    return static_cast<T>(a + b);
  }
}

}  // namespace pointwise_detail
}  // namespace kelm

KELM_POINTWISE_IMAGE_FORM(operator+=, kelm::pointwise_detail::sum(a, b))
KELM_POINTWISE_OPERAND_FORM(operator+=, "operator+=", operator+=)
KELM_POINTWISE_IMAGE_FORM(operator-=, static_cast<T>(a - b))
KELM_POINTWISE_OPERAND_FORM(operator-=, "operator-=", operator-=)
KELM_POINTWISE_IMAGE_FORM(mul, static_cast<T>(a * b))
KELM_POINTWISE_OPERAND_FORM(operator*=, "operator*=", mul)
KELM_POINTWISE_IMAGE_FORM(div, static_cast<T>(a / b))
KELM_POINTWISE_OPERAND_FORM(operator/=, "operator/=", div)
KELM_POINTWISE_IMAGE_FORM(operator%=, kelm::pointwise_detail::floored_modulo(a, b))
KELM_POINTWISE_OPERAND_FORM(operator%=, "operator%=", operator%=)
KELM_POINTWISE_IMAGE_FORM(pow, static_cast<T>(std::pow(static_cast<double>(a), static_cast<double>(b))))
KELM_POINTWISE_EXPRESSION_FORM(pow, "pow", pow)
KELM_POINTWISE_IMAGE_FORM(max, a > b ? a : b)
KELM_POINTWISE_EXPRESSION_FORM(max, "max", max)
KELM_POINTWISE_IMAGE_FORM(min, a < b ? a : b)
KELM_POINTWISE_EXPRESSION_FORM(min, "min", min)
KELM_POINTWISE_IMAGE_FORM(atan2, static_cast<T>(std::atan2(static_cast<double>(a), static_cast<double>(b))))

template<typename T>
Kelm<T> Kelm<T>::operator*(float value) const {
  Kelm<T> res(*this, false);
  const T v = static_cast<T>(value);
  T* const d = res.data;
  kelm::for_polled_runs(res.size(), 1, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) d[k] = d[k] * v;
  });
  return res;
}

}  // namespace kelm_library
