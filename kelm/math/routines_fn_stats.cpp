// Opcode routines of the variadic functions: minimum, maximum, sum, product,
// means, median, variance, k-th smallest value and the positions of the
// extremes, the vector norms, and the selection of a vector by arg(). The
// records list the value slots from entry 3 on; entry 2 is the record length.
#include <cmath>
#include <cstring>

#include "kelm/math/parser.h"

namespace kelm_library {

// Reduces the values a record refers to, mostly in one pass that reads them with mp.arg(). The
// record length L is the bound: n values give L = n + 3, or n + 4 where entry 3 holds a parameter.
// Order statistics and the variance gather the values into an image first, through values_of().
// Some routines call another one on the same record, as mp_avg() does with mp_sum(), which works
// because both read the same layout.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::nan_value;

inline unsigned int length_of(const mparser& mp) { return static_cast<unsigned int>(mp.word(2)); }

// The values of rows first to L - 1 as a column of doubles.
Kelm<double> values_of(mparser& mp, unsigned int first) {
  const unsigned int L = length_of(mp);
  // The test keeps the unsigned difference from wrapping round when there are no values. The image
  // has its own storage, so computing on it cannot disturb the slots.
  Kelm<double> res(L > first ? L - first : 0, 1, 1, 1);
  for (unsigned int k = first; k < L; ++k) res.data[k - first] = mp.arg(k);
  return res;
}

}  // namespace

double mparser::mp_min(mparser& mp) {
  const unsigned int L = length_of(mp);
  // Read without a check, so at least one value is required. Comparisons with NaN are false: a
  // later NaN is passed over, but one in first place stays the result.
  double m = mp.arg(3);
  for (unsigned int k = 4; k < L; ++k) {
    const double v = mp.arg(k);
    if (v < m) m = v;
  }
  return m;
}

double mparser::mp_max(mparser& mp) {
  const unsigned int L = length_of(mp);
  double m = mp.arg(3);
  for (unsigned int k = 4; k < L; ++k) {
    const double v = mp.arg(k);
    if (v > m) m = v;
  }
  return m;
}

double mparser::mp_sum(mparser& mp) {
  const unsigned int L = length_of(mp);
  double s = mp.arg(3);
  for (unsigned int k = 4; k < L; ++k) s += mp.arg(k);
  return s;
}

double mparser::mp_prod(mparser& mp) {
  const unsigned int L = length_of(mp);
  double s = mp.arg(3);
  for (unsigned int k = 4; k < L; ++k) s *= mp.arg(k);
  return s;
}

// Entries 0 to 2 hold no values, so L = 6 means a division by 3.
double mparser::mp_avg(mparser& mp) { return mp_sum(mp) / static_cast<double>(length_of(mp) - 3); }
double mparser::mp_mean(mparser& mp) { return mp_sum(mp) / static_cast<double>(length_of(mp) - 3); }

double mparser::mp_median(mparser& mp) {
  const unsigned int n = length_of(mp) - 3;
  if (n == 1) return mp.arg(3);
  // One and two values are settled here without building an image.
  if (n == 2) return (mp.arg(3) + mp.arg(4)) * 0.5;
  return values_of(mp, 3).median();
}

double mparser::mp_variance(mparser& mp) {
  // Receives the mean that variance_mean() also delivers; it is not used further.
  double mean = 0;
  return values_of(mp, 3).variance_mean(1, mean);
}

double mparser::mp_std(mparser& mp) { return std::sqrt(mp_variance(mp)); }

double mparser::mp_kth(mparser& mp) {
  const unsigned int L = length_of(mp);
  const std::int64_t m = static_cast<std::int64_t>(L) - 4;
  std::int64_t k = kelm::math_detail::int32_of(std::floor(mp.arg(3) + 0.5));
  // Negative ranks count from the largest value. With m = 5, -1 becomes 5 and -2 becomes 4; the
  // clamping below then turns 0 or -9 into 1 and 8 into 5.
  if (k < 0) k += m + 1;
  std::int64_t p = k < m ? k : m;
  if (p < 1) p = 1;
  return values_of(mp, 4).kth_smallest(static_cast<unsigned long>(p - 1));
}

double mparser::mp_argkth(mparser& mp) {
  const double v = mp_kth(mp);
  const unsigned int L = length_of(mp);
  // The value comes from this same list, so exact comparison finds it, and the first of several
  // equal values wins: rank 1 of 5, 2, 2 gives position 2. Positions start at 1 here, unlike in
  // mp_argmin(). NaN equals nothing and ends in the fallback 1.
  for (unsigned int k = 4; k < L; ++k)
    if (mp.arg(k) == v) return k - 3;
  return 1;
}

double mparser::mp_argmin(mparser& mp) {
  const unsigned int L = length_of(mp);
  double m = mp.arg(3);
  // Positions start at 0 for entry 3, so entry k stands for k - 3. The strict comparison keeps the
  // first of equal minima: 4, 1, 1 gives 1.
  unsigned int at = 0;
  for (unsigned int k = 4; k < L; ++k) {
    const double v = mp.arg(k);
    if (v < m) {
      m = v;
      at = k - 3;
    }
  }
  return at;
}

double mparser::mp_argmax(mparser& mp) {
  const unsigned int L = length_of(mp);
  double m = mp.arg(3);
  unsigned int at = 0;
  for (unsigned int k = 4; k < L; ++k) {
    const double v = mp.arg(k);
    if (v > m) {
      m = v;
      at = k - 3;
    }
  }
  return at;
}

double mparser::mp_norm0(mparser& mp) {
  const unsigned int L = length_of(mp);
  double n = 0;
  for (unsigned int k = 3; k < L; ++k)
    if (mp.arg(k) != 0) ++n;
  return n;
}

double mparser::mp_norm1(mparser& mp) {
  const unsigned int L = length_of(mp);
  double s = 0;
  for (unsigned int k = 3; k < L; ++k) s += std::fabs(mp.arg(k));
  return s;
}

double mparser::mp_norm2(mparser& mp) {
  const unsigned int L = length_of(mp);
  if (L < 4) return 0;
  if (L == 4) return std::fabs(mp.arg(3));
  // Two values are scaled by the larger one, so their squares cannot overflow: 3 and 4 give q =
  // 0.75 and 4 * 1.25 = 5. Longer lists sum the squares directly.
  if (L == 5) {
    const double a = std::fabs(mp.arg(3)), b = std::fabs(mp.arg(4));
    const double M = a > b ? a : b, m = a > b ? b : a;
    if (!(M > 0)) return 0;
    const double q = m / M;
    return M * std::sqrt(q * q + 1);
  }
  double s = 0;
  for (unsigned int k = 3; k < L; ++k) {
    const double v = mp.arg(k);
    s += v * v;
  }
  return std::sqrt(s);
}

double mparser::mp_norminf(mparser& mp) {
  const unsigned int L = length_of(mp);
  double m = 0;
  for (unsigned int k = 3; k < L; ++k) {
    const double v = std::fabs(mp.arg(k));
    if (v > m) m = v;
  }
  return m;
}

double mparser::mp_normp(mparser& mp) {
  const unsigned int L = length_of(mp);
  // The exponent is stored in the record itself and not in a slot, so it is fixed when the record
  // is made; the values follow from entry 4.
  const double p = static_cast<double>(mp.word(3));
  double s = 0;
  for (unsigned int k = 4; k < L; ++k) s += std::pow(std::fabs(mp.arg(k)), p);
  const double r = std::pow(s, 1 / p);
  // A NaN fails the comparison and is returned as 0.
  return r > 0 ? r : 0;
}

// arg() with vector choices: [routine, result, L, p, selector, choices...].
// Position 0 (the selector) has no vector: it gives zeros like any position
// without a choice.
double mparser::mp_vector_arg(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 L = mp.word(2), p = mp.word(3), r = mp.word(1);
  // Five entries precede the choices. L = 8 leaves n = 3, so selector 2 takes entry 6, and -1
  // becomes 3 and takes entry 7, the last one.
  const std::int64_t n = static_cast<std::int64_t>(L) - 5;
  std::int64_t m = kelm::math_detail::int32_of(mp.arg(4));
  if (m < 0) m += n + 1;
  if (m >= 1 && m <= n) {
    const uint64 s = mp.word(4 + static_cast<unsigned int>(m));
    // memmove() because the chosen vector may share slots with the result.
    std::memmove(mem + r + 1, mem + s + 1, static_cast<std::size_t>(p) * sizeof(double));
  } else {
    for (uint64 k = 1; k <= p; ++k) mem[r + k] = 0;
  }
  return nan_value();
}

}  // namespace kelm_library
