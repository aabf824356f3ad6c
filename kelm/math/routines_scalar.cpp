// Opcode routines of the scalar mathematical functions: elementary and
// rounding functions, integer functions (factorial, Fibonacci numbers, gcd,
// permutations, rotations), tests, selection and character-case functions.
#include <cfloat>
#include <cmath>
#include <limits>

#include <sys/time.h>
#include <unistd.h>

#include "kelm/core/random.h"
#include "kelm/math/formulas.h"

#include "kelm/math/parser.h"

namespace kelm_library {

// Computes scalar functions for the expression evaluator, each routine taking its operand values
// from the current record through mp.arg and returning a double. Many of them only forward to
// kelm::formulas, while the integer functions, rotations, selection and random draws are worked
// out here. Integer routines first convert their double operands with int32_of or int64_of. The
// random routines share the state behind kelm::_rand, so mp_srand or mp_srand0 must run before the
// draws they are meant to seed. When mp_arg selects a vector, it writes slot memory and returns
// NaN.
typedef Kelm<float>::_kelm_math_parser mparser;
namespace F = kelm::formulas;

namespace {
using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;
// Negative values are complemented so that only non-negative numbers are shifted, which gives a
// sign-filling shift on every compiler: -5 by 1 becomes ~(4 >> 1) = -3.
inline std::int64_t arith_shift_right(std::int64_t v, unsigned int s) { return v >= 0 ? v >> s : ~(~v >> s); }
}  // namespace

// Operands start at index 2 because word 0 of a record is the opcode and word 1 the result slot.
// The map routines for vectors build their temporary records to the same layout.
double mparser::mp_abs(mparser& mp) { return F::absolute(mp.arg(2)); }
double mparser::mp_sign(mparser& mp) { return F::sign(mp.arg(2)); }
double mparser::mp_floor(mparser& mp) { return F::floor_of(mp.arg(2)); }
double mparser::mp_ceil(mparser& mp) { return F::ceil_of(mp.arg(2)); }
double mparser::mp_int(mparser& mp) { return F::integer(mp.arg(2)); }

double mparser::mp_round(mparser& mp) { return kelm::formulas::round_step(mp.arg(2), mp.arg(3), mp.arg(4)); }

double mparser::mp_cut(mparser& mp) { return F::cut(mp.arg(2), mp.arg(3), mp.arg(4)); }

double mparser::mp_exp(mparser& mp) { return F::exponential(mp.arg(2)); }
double mparser::mp_log(mparser& mp) { return F::logarithm(mp.arg(2)); }
double mparser::mp_log10(mparser& mp) { return F::logarithm10(mp.arg(2)); }
double mparser::mp_log2(mparser& mp) { return F::logarithm2(mp.arg(2)); }
double mparser::mp_cbrt(mparser& mp) { return F::cube_root(mp.arg(2)); }
double mparser::mp_sin(mparser& mp) { return F::sine(mp.arg(2)); }
double mparser::mp_cos(mparser& mp) { return F::cosine(mp.arg(2)); }
double mparser::mp_tan(mparser& mp) { return F::tangent(mp.arg(2)); }
double mparser::mp_asin(mparser& mp) { return F::arc_sine(mp.arg(2)); }
double mparser::mp_acos(mparser& mp) { return F::arc_cosine(mp.arg(2)); }
double mparser::mp_atan(mparser& mp) { return F::arc_tangent(mp.arg(2)); }
double mparser::mp_sinh(mparser& mp) { return F::hyperbolic_sine(mp.arg(2)); }
double mparser::mp_cosh(mparser& mp) { return F::hyperbolic_cosine(mp.arg(2)); }
double mparser::mp_tanh(mparser& mp) { return F::hyperbolic_tangent(mp.arg(2)); }
double mparser::mp_atan2(mparser& mp) { return F::arc_tangent2(mp.arg(2), mp.arg(3)); }
double mparser::mp_sinc(mparser& mp) { return F::sinc(mp.arg(2)); }
double mparser::mp_gauss(mparser& mp) { return F::gauss(mp.arg(2), mp.arg(3)); }

double mparser::mp_factorial(mparser& mp) {
  const std::int32_t n = int32_of(mp.arg(2));
  if (n < 0) return nan_value();
  // 0 and 1 skip the loop and give 1. A double overflows at 171!, so the loop ends there even for
  // a huge n.
  double p = 1;
  // Once the product is infinite, further factors leave it infinite.
  for (std::int32_t k = 2; k <= n && std::isfinite(p); ++k) p *= k;
  return p;
}

double mparser::mp_fibonacci(mparser& mp) {
  const std::int32_t n = int32_of(mp.arg(2));
  if (n < 0) return nan_value();
  if (n < 3) return 1;
  if (n <= 10) {
    uint64 a = 1, b = 1;
    // The pair starts as the values for 2 and 1, so n - 2 steps are needed: n = 10 takes 8 steps
    // and gives 55.
    for (std::int32_t k = 0; k < n - 2; ++k) {
      const uint64 t = a + b;
      b = a;
      a = t;
    }
    return static_cast<double>(a);
  }
  if (n >= 75 && n <= 93) {
    // These are the values for 74 and 73, so n = 75 takes one step. The range stops at 93 because
    // the value for 94 no longer fits in 64 unsigned bits.
    uint64 a = 1304969544928657ULL, b = 806515533049393ULL;
    for (std::int32_t k = 0; k < n - 74; ++k) {
      const uint64 t = a + b;
      b = a;
      a = t;
    }
    return static_cast<double>(a);
  }
  double r = 0.4472135954999579, base = 1.618033988749895;
  // Raises base to the power n by repeated squaring, one step per bit. For n = 11, binary 1011,
  // the factors are the powers 1, 2 and 8, and r comes to about 88.998.
  for (std::uint32_t e = static_cast<std::uint32_t>(n); e; e >>= 1) {
    if (e & 1) r *= base;
    base *= base;
  }
  // Adding one half before truncation rounds to the nearest integer, 89 in the case of 11. Above
  // 93 the approximate value is returned as it is.
  if (n <= 74) return static_cast<double>(kelm::conv_detail::trunc_u64(r + 0.5));
  return r;
}

double mparser::mp_gcd(mparser& mp) {
  // Euclid's algorithm: operands 12 and 18 give the pairs (12, 18), (6, 12) and (0, 6), hence 6. A
  // zero in operand 2 returns operand 3 unchanged.
  std::int64_t q = int64_of(mp.arg(2)), p = int64_of(mp.arg(3));
  while (q) {
    // The remainder of the most negative value by -1 is 0 (the division
    // itself would overflow).
    const std::int64_t rem = q == -1 ? 0 : p % q;
    p = q;
    q = rem;
  }
  return static_cast<double>(p);
}

double mparser::mp_permutations(mparser& mp) {
  const std::int32_t k = int32_of(mp.arg(2)), n = int32_of(mp.arg(3));
  if (k < 0 || n < 0) return nan_value();
  // More items cannot be drawn than exist, so the count is 0; the factors n - i below therefore
  // stay positive.
  if (n < k) return 0;
  double p = 1;
  for (std::int32_t i = 0; i < k && std::isfinite(p); ++i) p *= static_cast<double>(n - i);
  // A zero operand 4 means that order does not matter, so the k! orderings are divided out: k = 2
  // and n = 5 give 20 / 2 = 10 instead of 20.
  if (mp.arg(4) == 0) {
    double f = 1;
    if (k == 2) f = 2;
    else for (std::int32_t i = 2; i <= k && std::isfinite(f); ++i) f *= i;
    p /= f;
  }
  return p;
}

double mparser::mp_rol(mparser& mp) {
  const std::int64_t n = int64_of(mp.arg(2)), c = int64_of(mp.arg(3));
  // Only the low 32 bits of the count decide whether there is nothing to rotate.
  if (!(c & 0xFFFFFFFFLL)) return static_cast<double>(n);
  // Both counts are masked to 0..63, since shifting a 64-bit value by 64 is undefined. For a count
  // of 64 both are 0 and the OR gives n back.
  const unsigned int s = static_cast<unsigned int>(c & 63), t = static_cast<unsigned int>((64 - c) & 63);
  return static_cast<double>(static_cast<std::int64_t>((static_cast<uint64>(n) << s) |
                                                       static_cast<uint64>(arith_shift_right(n, t))));
}

double mparser::mp_ror(mparser& mp) {
  const std::int64_t n = int64_of(mp.arg(2)), c = int64_of(mp.arg(3));
  if (!(c & 0xFFFFFFFFLL)) return static_cast<double>(n);
  const unsigned int s = static_cast<unsigned int>(c & 63), t = static_cast<unsigned int>((64 - c) & 63);
  return static_cast<double>(static_cast<std::int64_t>(static_cast<uint64>(arith_shift_right(n, s)) |
                                                       (static_cast<uint64>(n) << t)));
}

double mparser::mp_isnan(mparser& mp) { return F::is_nan(mp.arg(2)); }
double mparser::mp_isinf(mparser& mp) { return F::is_inf(mp.arg(2)); }
double mparser::mp_isint(mparser& mp) { return F::is_int(mp.arg(2)); }
double mparser::mp_isbool(mparser& mp) { return F::is_bool(mp.arg(2)); }

double mparser::mp_isin(mparser& mp) {
  // Word 2 is the record length; the value sought is operand 3 and the candidates follow. A length
  // below 5 leaves no candidate.
  const unsigned int rows = static_cast<unsigned int>(mp.word(2));
  if (rows < 5) return 0;
  const double v = mp.arg(3);
  for (unsigned int k = 4; k < rows; ++k)
    if (mp.arg(k) == v) return 1;
  return 0;
}

double mparser::mp_arg(mparser& mp) {
  const uint64 length = mp.word(2), p = mp.word(3);
  const std::int64_t m = static_cast<std::int64_t>(length) - 4;  // selector and values
  std::int64_t i = int32_of(mp.arg(4));
  // Negative selectors count from the end: with length 8, m is 4, and -1 becomes 3, which names
  // word 7, the last one. Index 0 is the selector itself.
  if (i < 0) i += m;
  const bool is_inside = i >= 0 && i < m;
  if (!p) return is_inside ? mp.arg(4 + static_cast<unsigned int>(i)) : 0;
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), capacity = mp.slot_values.width;
  const uint64 s = is_inside ? mp.word(4 + static_cast<unsigned int>(i)) : 0;
  // For vectors of p values, a selector out of range fills the target with zeros, as do source
  // positions beyond the end of slot memory.
  for (uint64 k = 1; k <= p; ++k) mem[r + k] = is_inside && s + k < capacity ? mem[s + k] : 0;
  return nan_value();
}

double mparser::mp_srand(mparser& mp) {
  const unsigned int seed = static_cast<unsigned int>(static_cast<uint64>(int64_of(mp.arg(2))) & 0xFFFFFFFFU);
  return kelm::_rand(seed, true);
}

double mparser::mp_srand0(mparser& mp) {
  kelm::ignore_value(mp);
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // The sum wraps in 32 bits. Including the process id gives different seeds to two processes that
  // start in the same millisecond.
  const unsigned int seed = static_cast<unsigned int>(static_cast<uint64>(tv.tv_usec) / 1000) +
                            static_cast<unsigned int>(static_cast<uint64>(tv.tv_sec) * 1000) +
                            static_cast<unsigned int>(getpid());
  return kelm::_rand(seed, true);
}

double mparser::mp_lowercase(mparser& mp) { return F::lowercase(mp.arg(2)); }
double mparser::mp_uppercase(mparser& mp) { return F::uppercase(mp.arg(2)); }

// Uniform value in [a, b], both ends included.
double mparser::mp_u(mparser& mp) {
  // A draw of 0 gives a, and a draw of 16777215 gives b.
  const double a = mp.arg(2), b = mp.arg(3);
  return (b - a) * (kelm::_rand(0, false) / 16777215.0) + a;
}

// Standard normal value (polar method).
double mparser::mp_g(mparser&) {
  double a, b, q;
  do {
    a = 2.0 * kelm::_rand(0, false) / 16777215 - 1;
    b = 2.0 * kelm::_rand(0, false) / 16777215 - 1;
    // Points outside the unit circle are redrawn, as is the origin: the logarithm below needs q >
    // 0, and the square root needs q < 1 for a positive argument.
    q = b * b + a * a;
  } while (q <= 0 || q >= 1);
  return b * std::sqrt(-2 * std::log(q) / q);
}

}  // namespace kelm_library
