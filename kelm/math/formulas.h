// The value formulas of the scalar opcode routines, written once: the
// routines (one value per call) and the row evaluation of fills (many values
// per call) both use them, so that both give the same bits.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "kelm/core/convert.h"

namespace kelm_library {
namespace kelm {
namespace formulas {

// The bitwise and shift formulas go through this conversion and back. A double holds integers
// exactly only up to 2^53, so a larger result is rounded by from_i64.
inline std::int64_t i64(double v) { return conv_detail::trunc_i64(v); }
inline double from_i64(std::int64_t v) { return static_cast<double>(v); }

inline double add(double a, double b) { return a + b; }
inline double sub(double a, double b) { return a - b; }
inline double mul(double a, double b) { return a * b; }
inline double div(double a, double b) { return a / b; }
// Floored modulo: a nonzero result takes the sign of b, unlike std::fmod. For -1 and 3,
// floor(-0.33) is -1, giving -1 + 3 = 2; for 5 and -3 it gives -1. A zero b gives NaN.
inline double modulo(double a, double b) { return a - std::floor(a / b) * b; }
inline double power(double a, double b) { return std::pow(a, b); }
inline double sqr(double a) { return a * a; }
inline double pow3(double a) { return a * a * a; }
// Multiplied from left to right. Squaring the square instead could round differently and change
// the last bits.
inline double pow4(double a) { return a * a * a * a; }
inline double square_root(double a) { return std::sqrt(a); }
// Two square roots in a row: 16 gives 4, then 2. Values below 0 give NaN.
inline double pow0_25(double a) { return std::sqrt(std::sqrt(a)); }
inline double increment(double a) { return a + 1; }
inline double decrement(double a) { return a - 1; }
inline double minus(double a) { return -a; }
inline double linear_add(double a, double b, double c) { return a * b + c; }
inline double linear_sub_left(double a, double b, double c) { return a * b - c; }
// The product is subtracted from c: for 2, 3, 10 this gives 4, where linear_sub_left gives -4.
inline double linear_sub_right(double a, double b, double c) { return c - a * b; }
inline double mul2(double a, double b, double c) { return a * b * c; }
// As in the comparisons below, the result is 1 or 0. With a NaN operand they give 0, except neq,
// which gives 1.
inline double eq(double a, double b) { return a == b ? 1 : 0; }
inline double neq(double a, double b) { return a != b ? 1 : 0; }
inline double lt(double a, double b) { return a < b ? 1 : 0; }
inline double gt(double a, double b) { return a > b ? 1 : 0; }
inline double lte(double a, double b) { return a <= b ? 1 : 0; }
inline double gte(double a, double b) { return a >= b ? 1 : 0; }
inline double logical_not(double a) { return a == 0 ? 1 : 0; }
// NaN does not equal 0, so it counts as true here and logical_not gives 0 for it.
inline double to_bool(double a) { return a == 0 ? 0 : 1; }
inline double bitwise_and(double a, double b) { return from_i64(i64(a) & i64(b)); }
inline double bitwise_or(double a, double b) { return from_i64(i64(a) | i64(b)); }
inline double bitwise_xor(double a, double b) { return from_i64(i64(a) ^ i64(b)); }
inline double bitwise_not(double a) {
  // Only the low 32 bits of the complement are kept, read as unsigned: 0 gives 4294967295 and 5
  // gives 4294967290, never a negative number.
  return static_cast<double>(static_cast<std::uint32_t>(~static_cast<std::uint64_t>(i64(a))));
}
inline double left_shift(double a, double b) {
  // Shifting the unsigned form keeps a move into or past the sign bit well defined. The mask holds
  // the count in 0..63, so 64 shifts by 0 and -1 by 63.
  return from_i64(static_cast<std::int64_t>(static_cast<std::uint64_t>(i64(a)) << (i64(b) & 63)));
}
inline double right_shift(double a, double b) {
  const std::int64_t v = i64(a);
  const unsigned int s = static_cast<unsigned int>(i64(b) & 63);
  // Complementing twice shifts a negative value arithmetically without right-shifting a negative
  // number, rounding down: -5 by 1 goes to 4, 2, then -3.
  return from_i64(v >= 0 ? v >> s : ~(~v >> s));
}
inline double copy(double a) { return a; }
// round(x, step, direction): to a multiple of step, the nearest one (halves
// up), or up (direction 1) or down (other nonzero directions); x itself for
// a step that is not positive.
inline double round_step(double x, double step, double direction) {
  const std::int32_t d = conv_detail::trunc_i32(direction);
  // Tested before the division, so a zero step never divides. A NaN step passes the test and
  // yields NaN.
  if (step <= 0) return x;
  if (step == 1) return d == 1 ? std::ceil(x) : d ? std::floor(x) : std::floor(x + 0.5);
  const double q = x / step;
  double f = std::floor(q);
  // For direction 0 a tie fails the "< 0.5" test and goes up: 7 with step 2 has q = 3.5 and f = 3,
  // so f becomes 4 and the result is 8.
  if (d > 0 || (d == 0 && !(q - f < 0.5))) f = std::ceil(q);
  return step * f;
}

inline double absolute(double x) { return std::fabs(x); }
// NaN fails both comparisons and gives 0.
inline double sign(double x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }
inline double floor_of(double x) { return std::floor(x); }
inline double ceil_of(double x) { return std::ceil(x); }
inline double integer(double x) { return static_cast<double>(i64(x)); }
inline double exponential(double x) { return std::exp(x); }
inline double logarithm(double x) { return std::log(x); }
inline double logarithm10(double x) { return std::log10(x); }
// Kept as a quotient of natural logarithms; std::log2 may differ in the last bits.
inline double logarithm2(double x) { return std::log(x) / 0.6931471805599453; }
inline double cube_root(double x) { return std::cbrt(x); }
inline double sine(double x) { return std::sin(x); }
inline double cosine(double x) { return std::cos(x); }
inline double tangent(double x) { return std::tan(x); }
inline double arc_sine(double x) { return std::asin(x); }
inline double arc_cosine(double x) { return std::acos(x); }
inline double arc_tangent(double x) { return std::atan(x); }
inline double hyperbolic_sine(double x) { return std::sinh(x); }
inline double hyperbolic_cosine(double x) { return std::cosh(x); }
inline double hyperbolic_tangent(double x) { return std::tanh(x); }
inline double arc_tangent2(double y, double x) { return std::atan2(y, x); }
// The limit at 0 is returned directly, since 0 / 0 would give NaN. x is in radians, with no factor
// of pi.
inline double sinc(double x) { return x == 0 ? 1 : std::sin(x) / x; }
inline double gauss(double x, double sigma) {
  // Normal density with unit area: gauss(0, 1) is about 0.3989. The sign of sigma has no effect,
  // and a zero sigma gives NaN.
  return std::exp(-(x * x) / (sigma * 2 * sigma)) / std::sqrt(sigma * 2 * sigma * 3.141592653589793);
}
// lo is tested first, so with lo > hi a value under lo gives lo. A NaN x fails both tests and is
// returned unchanged.
inline double cut(double x, double lo, double hi) { return x < lo ? lo : hi < x ? hi : x; }
inline double is_nan(double x) { return std::isnan(x) ? 1 : 0; }
inline double is_inf(double x) { return (x < -DBL_MAX || x > DBL_MAX) ? 1 : 0; }
// Infinities give 0, because infinity minus infinity is NaN; NaN gives 0 too.
inline double is_int(double x) { return x - std::floor(x) == 0 ? 1 : 0; }
inline double is_bool(double x) { return (x == 0 || x == 1) ? 1 : 0; }
// Works on character codes: 65 ('A') becomes 97 ('a'), and values outside 65..90 are returned as
// they are.
inline double lowercase(double x) { return (x >= 65 && x <= 90) ? (x - 65) + 97 : x; }
inline double uppercase(double x) { return (x >= 97 && x <= 122) ? (x - 97) + 65 : x; }

}  // namespace formulas
}  // namespace kelm
}  // namespace kelm_library
