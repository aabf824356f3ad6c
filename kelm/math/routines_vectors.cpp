// Opcode routines over vectors: the copy, the equality of vectors, the
// matrix-vector product, the map routines that apply a scalar routine to
// every element, element and sub-vector reads, and the complex product,
// quotient and powers.
#include <cmath>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Works on vectors in slot memory, where a vector at slot p has its values from p + 1 on and a
// scalar occupies its own slot. Most routines take slot numbers and sizes from the words of the
// current record, write their result to the slots and return NaN; comparisons and the element read
// return a number instead. The map routines build a small record and run another opcode routine on
// it through run_on, once per element. Complex values are vectors of two, real part first, and all
// powers go through complex_pow.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::nan_value;

// Case folding of character codes for comparisons that ignore case.
inline double fold_case(double v) { return (v >= 65 && v <= 90 && v == std::floor(v)) ? v + 32 : v; }

// Runs the scalar routine f on a temporary record, the current record being
// restored afterwards.
inline double run_on(mparser& mp, mparser::mp_func f, uint64* rec) {
  // Routines find their operands through mp.current_record, so the pointer has to be put back
  // before the caller reads its own words again.
  uint64* const saved = mp.current_record.data;
  mp.current_record.data = rec;
  const double v = f(mp);
  mp.current_record.data = saved;
  return v;
}

// Complex power of (x, y) to (a, b).
inline void complex_pow(double x, double y, double a, double b, double& re, double& im) {
  // The base and exponent are taken by value, so re and im may refer to slots that hold the
  // operands.
  const double r2 = x * x + y * y, phase = std::atan2(y, x);
  // A real exponent needs no logarithm of r2, which would be minus infinity for a zero base. Zero
  // to the power zero is set to 1.
  if (std::fabs(b) < 1e-15) {
    if (std::fabs(x) < 1e-15 && std::fabs(y) < 1e-15) {
      re = std::fabs(a) < 1e-15 ? 1 : 0;
      im = 0;
      return;
    }
    // r2 is the squared modulus, hence half the exponent. For (0, 1) squared, the phase pi/2
    // doubles to pi, giving -1 and an imaginary part near 0.
    const double modulus = std::pow(r2, 0.5 * a), angle = phase * a;
    re = modulus * std::cos(angle);
    im = modulus * std::sin(angle);
    return;
  }
  // An imaginary exponent scales the modulus by exp(-phase * b) and turns the angle by b times the
  // log of the modulus. For (0, 1) to the power (0, 1) this gives exp(-pi/2), about 0.208, with
  // angle 0.
  const double modulus = std::pow(r2, 0.5 * a) * std::exp(-phase * b), angle = std::log(r2) * (0.5 * b) + phase * a;
  re = modulus * std::cos(angle);
  im = modulus * std::sin(angle);
}

}  // namespace

double mparser::mp_vector_copy(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 q = mp.word(1), p = mp.word(2), n = mp.word(3);
  // memmove is needed because source and target ranges may overlap.
  std::memmove(mem + q + 1, mem + p + 1, static_cast<std::size_t>(n) * sizeof(double));
  return nan_value();
}

double mparser::mp_vector_eq(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  // A size of 0 in word 3 or 5 marks a scalar operand, whose value is in the slot itself.
  const uint64 u = mp.word(2), su = mp.word(3), v = mp.word(4), sv = mp.word(5);
  const int n = kelm::math_detail::int32_of(mp.arg(6));
  const bool is_exact = mp.arg(7) != 0;
  if (!n) return 1;
  const auto equal = [is_exact](double a, double b) { return is_exact ? a == b : fold_case(a) == fold_case(b); };
  if (!su && !sv) return equal(mem[u], mem[v]) ? 1 : 0;
  uint64 count;
  // A negative count asks for full equality, so two vectors of different sizes differ at once.
  // With sizes 3 and 5, -1 gives 0, while a count of 4 compares the first 3 values.
  if (n < 0) {
    if (su && sv && su != sv) return 0;
    count = su ? su : sv;
  } else {
    // Only the first min(N, sizes) values are compared.
    count = static_cast<uint64>(n);
    if (su && su < count) count = su;
    if (sv && sv < count) count = sv;
  }
  for (uint64 k = 1; k <= count; ++k) {
    // A scalar operand is compared with every element of the other side.
    const double a = su ? mem[u + k] : mem[u], b = sv ? mem[v + k] : mem[v];
    if (!equal(a, b)) return 0;
  }
  return 1;
}

// Both routines read the same record layout, so the result is simply inverted; a count of 0 gives
// 0 here.
double mparser::mp_vector_neq(mparser& mp) { return mp_vector_eq(mp) ? 0 : 1; }

double mparser::mp_matrix_mul(mparser& mp) {
  double* const mem = mp.slot_values.data;
  // A has l rows of m values and B has m rows of n values, both stored row by row, so the result
  // holds l * n values.
  const uint64 r = mp.word(1), A = mp.word(2), B = mp.word(3), l = mp.word(4), m = mp.word(5), n = mp.word(6);
  // The result may share slots with an operand: computed aside first.
  Kelm<double> res(static_cast<unsigned int>(n), static_cast<unsigned int>(l), 1, 1);
  kelm::Abort_poll poll;
  for (uint64 i = 0; i < l; ++i) {
    // Polling once per row, with the row's number of products as the amount of work, keeps the
    // check out of the inner loops.
    poll(n * m);  // a row of the product
    for (uint64 j = 0; j < n; ++j) {
      double value = 0;
      for (uint64 k = 0; k < m; ++k) value += mem[A + 1 + i * m + k] * mem[B + 1 + k * n + j];
      res.data[i * n + j] = value;
    }
  }
  std::memcpy(mem + r + 1, res.data, static_cast<std::size_t>(l * n) * sizeof(double));
  return nan_value();
}

double mparser::mp_vector_map_v(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), n = mp.word(2), a = mp.word(4);
  // Word 3 is the opcode of the routine to apply. It is resolved once, before the loop, rather
  // than for every element.
  const mp_func f = routine_of(mp.word(3));
  uint64 rec[3] = {mp.word(3), 0, 0};
  for (uint64 j = 1; j <= n; ++j) {
    // The record is reused with only the slot numbers moved on. Each operand is read before the
    // result is stored, so r may equal a.
    rec[1] = r + j; rec[2] = a + j;
    mem[r + j] = run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_vector_map_vv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), n = mp.word(2), a = mp.word(4), b = mp.word(5);
  const mp_func f = routine_of(mp.word(3));
  uint64 rec[4] = {mp.word(3), 0, 0, 0};
  for (uint64 j = 1; j <= n; ++j) {
    rec[1] = r + j; rec[2] = a + j; rec[3] = b + j;
    mem[r + j] = run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_vector_map_vs(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), n = mp.word(2), a = mp.word(4), s = mp.word(5);
  const mp_func f = routine_of(mp.word(3));
  // The scalar keeps its slot number in word 3 of the record, while target and first operand
  // advance with j.
  uint64 rec[4] = {mp.word(3), 0, 0, s};
  for (uint64 j = 1; j <= n; ++j) {
    rec[1] = r + j; rec[2] = a + j;
    mem[r + j] = run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_vector_map_sv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), n = mp.word(2), s = mp.word(4), b = mp.word(5);
  const mp_func f = routine_of(mp.word(3));
  // Operand order matters for routines such as a division, so here the scalar stays in word 2 and
  // the vector element moves through word 3.
  uint64 rec[4] = {mp.word(3), 0, s, 0};
  for (uint64 j = 1; j <= n; ++j) {
    rec[1] = r + j; rec[3] = b + j;
    mem[r + j] = run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_vector_map_vss(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), n = mp.word(2), a = mp.word(4), s1 = mp.word(5), s2 = mp.word(6);
  const mp_func f = routine_of(mp.word(3));
  // Two fixed scalars follow the moving element, which suits routines with three operands.
  uint64 rec[5] = {mp.word(3), 0, 0, s1, s2};
  for (uint64 j = 1; j <= n; ++j) {
    rec[1] = r + j; rec[2] = a + j;
    mem[r + j] = run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_self_map_vector_s(mparser& mp) {
  const uint64 a = mp.word(1), n = mp.word(2), b = mp.word(4);
  const mp_func f = routine_of(mp.word(3));
  uint64 rec[3] = {mp.word(3), 0, b};
  for (uint64 k = 1; k <= n; ++k) {
    rec[1] = a + k;
    // The returned value is dropped: the routine is expected to update the element itself through
    // the target slot in word 1.
    run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_self_map_vector_v(mparser& mp) {
  const uint64 a = mp.word(1), n = mp.word(2), b = mp.word(4);
  const mp_func f = routine_of(mp.word(3));
  uint64 rec[3] = {mp.word(3), 0, 0};
  for (uint64 k = 1; k <= n; ++k) {
    // Target and operand advance together, so element k of a is combined with element k of b; b
    // needs at least n values.
    rec[1] = a + k; rec[2] = b + k;
    run_on(mp, f, rec);
  }
  return nan_value();
}

double mparser::mp_complex_mul(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), p = mp.word(2), q = mp.word(3);
  // All four parts are copied before anything is written, since the result may lie over an
  // operand. (1, 2) times (3, 4) gives 3 - 8 = -5 and 4 + 6 = 10.
  const double x = mem[p + 1], y = mem[p + 2], u = mem[q + 1], v = mem[q + 2];
  mem[r + 1] = x * u - y * v;
  mem[r + 2] = x * v + y * u;
  return nan_value();
}

double mparser::mp_complex_div_vv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), p = mp.word(2), q = mp.word(3);
  // Multiplying by the conjugate of the divisor makes the denominator real: (-5, 10) over (3, 4)
  // has d = 25 and gives (1, 2). A zero divisor turns both parts into 0 / 0, which is NaN.
  const double x = mem[p + 1], y = mem[p + 2], u = mem[q + 1], v = mem[q + 2], d = u * u + v * v;
  mem[r + 1] = (x * u + y * v) / d;
  mem[r + 2] = (y * u - x * v) / d;
  return nan_value();
}

double mparser::mp_complex_div_sv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), q = mp.word(3);
  // The dividend is a real scalar read from its own slot: 10 over (3, 4) gives (30 / 25, -40 /
  // 25), that is (1.2, -1.6).
  const double x = mem[mp.word(2)], u = mem[q + 1], w = mem[q + 2], d = u * u + w * w;
  mem[r + 1] = x * u / d;
  mem[r + 2] = -x * w / d;
  return nan_value();
}

double mparser::mp_complex_pow_ss(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1);
  // Scalars enter with imaginary part 0, and the result is still complex: -1 to the power 0.5 has
  // phase pi and gives about (0, 1), where a real power would be NaN.
  complex_pow(mem[mp.word(2)], 0, mem[mp.word(3)], 0, mem[r + 1], mem[r + 2]);
  return nan_value();
}

double mparser::mp_complex_pow_sv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), e = mp.word(3);
  complex_pow(mem[mp.word(2)], 0, mem[e + 1], mem[e + 2], mem[r + 1], mem[r + 2]);
  return nan_value();
}

double mparser::mp_complex_pow_vs(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), p = mp.word(2);
  complex_pow(mem[p + 1], mem[p + 2], mem[mp.word(3)], 0, mem[r + 1], mem[r + 2]);
  return nan_value();
}

double mparser::mp_complex_pow_vv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), p = mp.word(2), e = mp.word(3);
  complex_pow(mem[p + 1], mem[p + 2], mem[e + 1], mem[e + 2], mem[r + 1], mem[r + 2]);
  return nan_value();
}

double mparser::mp_vector_off(mparser& mp) {
  const uint64 V = mp.word(2), n = mp.word(3);
  const std::int32_t k = kelm::math_detail::int32_of(mp.arg(4));
  // The test k >= 0 comes first, so that the unsigned conversion never sees a negative index. Out
  // of range yields NaN, whereas mp_vector_crop throws.
  return k >= 0 && static_cast<uint64>(k) < n ? mp.slot_values.data[V + 1 + static_cast<uint64>(k)] : nan_value();
}

double mparser::mp_vector_crop(mparser& mp) {
  const uint64 R = mp.word(1), V = mp.word(2), n = mp.word(3), L = mp.word(5);
  const std::int64_t s = kelm::math_detail::int64_of(mp.arg(4));
  // The order of the tests matters: once s is known to be within 0..n, n - s cannot wrap around.
  // With n = 10 and s = 7, a length of 3 passes and 4 throws; s = n is accepted for length 0 only.
  if (s < 0 || static_cast<uint64>(s) > n || L > n - static_cast<uint64>(s))
    throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Value accessor '[]': Out-of-bounds sub-vector "
                                "request (length: %ld, start: %ld, sub-length: %ld).",
                                static_cast<long>(n), static_cast<long>(s), static_cast<long>(L));
  double* const mem = mp.slot_values.data;
  std::memmove(mem + R + 1, mem + V + 1 + s, static_cast<std::size_t>(L) * sizeof(double));
  return nan_value();
}

}  // namespace kelm_library
