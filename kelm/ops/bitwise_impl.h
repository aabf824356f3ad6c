// Pointwise bit operations of Kelm<T> against an image or a math
// expression: AND, OR and exclusive OR as unsigned 64-bit integers, shifts
// of signed 64-bit integers and rotations of signed 32-bit integers. The
// conversions truncate through kelm::cast (fixed results out of range and
// for NaN); results are rounded back to the nearest float. Included only by
// instantiation units.
#pragma once

#include <cstdint>

#include "kelm/ops/pointwise_impl.h"

namespace kelm_library {

namespace kelm {
namespace pointwise_detail {

inline std::int64_t shift_right_arithmetic(std::int64_t v, unsigned int k) {
  return v < 0 ? ~static_cast<std::int64_t>(~static_cast<uint64>(v) >> k) : static_cast<std::int64_t>(static_cast<uint64>(v) >> k);
}
inline std::int32_t shift_right_arithmetic(std::int32_t v, unsigned int k) {
  return v < 0 ? ~static_cast<std::int32_t>(~static_cast<std::uint32_t>(v) >> k)
               : static_cast<std::int32_t>(static_cast<std::uint32_t>(v) >> k);
}

template<typename T> inline T bit_and(T a, T b) {
  return static_cast<T>(cast<uint64>(a) & cast<uint64>(b));
}
template<typename T> inline T bit_or(T a, T b) {
  return static_cast<T>(cast<uint64>(a) | cast<uint64>(b));
}
template<typename T> inline T bit_xor(T a, T b) {
  return static_cast<T>(cast<uint64>(a) ^ cast<uint64>(b));
}
// The count of a shift: b as a signed 32-bit integer, modulo 64.
template<typename T> inline unsigned int shift_count(T b) {
  return static_cast<unsigned int>(cast<std::int32_t>(b)) & 63u;
}
template<typename T> inline T shift_left(T a, T b) {
  return static_cast<T>(static_cast<std::int64_t>(static_cast<uint64>(cast<std::int64_t>(a)) << shift_count(b)));
}
template<typename T> inline T shift_right(T a, T b) {
  return static_cast<T>(shift_right_arithmetic(cast<std::int64_t>(a), shift_count(b)));
}
// The count of a rotation: b as a signed 64-bit integer, its low 32 bits,
// modulo 32.
template<typename T> inline unsigned int rotation_count(T b) {
  return static_cast<unsigned int>(static_cast<uint64>(cast<std::int64_t>(b)) & 31u);
}
template<typename T> inline T rotate_left(T a, T b) {
  const std::int32_t v = cast<std::int32_t>(a);
  const unsigned int k = rotation_count(b);
  if (!k) return static_cast<T>(v);
  return static_cast<T>(static_cast<std::int32_t>((static_cast<std::uint32_t>(v) << k) |
                                                  static_cast<std::uint32_t>(shift_right_arithmetic(v, 32 - k))));
}
template<typename T> inline T rotate_right(T a, T b) {
  const std::int32_t v = cast<std::int32_t>(a);
  const unsigned int k = rotation_count(b);
  if (!k) return static_cast<T>(v);
  return static_cast<T>(static_cast<std::int32_t>(static_cast<std::uint32_t>(shift_right_arithmetic(v, k)) |
                                                  (static_cast<std::uint32_t>(v) << (32 - k))));
}

}  // namespace pointwise_detail
}  // namespace kelm

KELM_POINTWISE_IMAGE_FORM(operator&=, kelm::pointwise_detail::bit_and(a, b))
KELM_POINTWISE_OPERAND_FORM(operator&=, "operator&=", operator&=)
KELM_POINTWISE_IMAGE_FORM(operator|=, kelm::pointwise_detail::bit_or(a, b))
KELM_POINTWISE_OPERAND_FORM(operator|=, "operator|=", operator|=)
KELM_POINTWISE_IMAGE_FORM(operator^=, kelm::pointwise_detail::bit_xor(a, b))
KELM_POINTWISE_OPERAND_FORM(operator^=, "operator^=", operator^=)
KELM_POINTWISE_IMAGE_FORM(operator<<=, kelm::pointwise_detail::shift_left(a, b))
KELM_POINTWISE_OPERAND_FORM(operator<<=, "operator<<=", operator<<=)
KELM_POINTWISE_IMAGE_FORM(operator>>=, kelm::pointwise_detail::shift_right(a, b))
KELM_POINTWISE_OPERAND_FORM(operator>>=, "operator>>=", operator>>=)
KELM_POINTWISE_IMAGE_FORM(rol, kelm::pointwise_detail::rotate_left(a, b))
KELM_POINTWISE_EXPRESSION_FORM(rol, "rol", rol)
KELM_POINTWISE_IMAGE_FORM(ror, kelm::pointwise_detail::rotate_right(a, b))
KELM_POINTWISE_EXPRESSION_FORM(ror, "ror", ror)

}  // namespace kelm_library
