// Deriche's recursive filter (smoothing, first and second derivative) and
// the Young - van Vliet recursive Gaussian with Triggs - Sdika boundaries:
// coefficients and line kernels, run on groups of lines in vector lanes.
#include "kelm/filters/recursive_filter.h"

#include <algorithm>
#include <cmath>

#include "kelm/filters/lines.h"

// Filters image lines in place, many at a time in vector lanes. Sigma is first turned into a small
// coefficient record, then a line driver hands groups of lines to a group kernel that sweeps them
// in both directions. Deriche's two sweeps both read the input and their results are added, so the
// first one goes to a side buffer. The Young - van Vliet sweeps are chained instead, the second
// working on what the first left in the image. Both kernels address position n - 1 and so need
// lines of at least one value.
KELM_SIMD_KERNELS

namespace kelm_library {
namespace kelm {
namespace filters_detail {

namespace {

//--- Deriche --------------------------------------------------------------------

// NV packs of V lanes side by side: lane j of position m at X[m*step + j].
// Z holds n*NV*lanes values: the anticausal part, computed first.
template<typename V, int NV>
KELM_SIMD_INLINE void deriche_group(float* X, std::size_t step, std::uint64_t n, const deriche_coefficients& k, bool bc,
                          float* Z) {
  typedef simd::lanes<V> A;
  const int w = A::n;
  const std::size_t zs = static_cast<std::size_t>(NV) * w;
  const V a0 = A::splat(k.a0), a1 = A::splat(k.a1), a2 = A::splat(k.a2), a3 = A::splat(k.a3),
          b1 = A::splat(k.b1), b2 = A::splat(k.b2);
  // While position m is computed, xn and xa hold the inputs at m + 1 and m + 2, yn and ya the
  // anticausal outputs there.
  V xn[NV], xa[NV], yn[NV], ya[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    // With bc the line is continued by its end value, so the recursion starts from the output it
    // would have settled at, coefn times that value.
    if (bc) {
      xn[q] = xa[q] = A::load(X + (n - 1) * step + q * w);
      yn[q] = ya[q] = A::splat(k.coefn) * xn[q];
    } else {
      xn[q] = xa[q] = yn[q] = ya[q] = A::splat(0.0f);
    }
  }
  // Wide groups lie far apart in the image: their next positions are asked
  // for ahead.
  const bool is_wide = NV > 4;
  const std::uint64_t ahead = 6;
  for (std::uint64_t m = n; m-- > 0;) {
    const float* const p = X + m * step;
    float* const z = Z + m * zs;
    // The test on m keeps the unsigned offset from reaching before the start of the line.
    if (is_wide && m >= ahead) simd::prefetch(p - ahead * step, zs * sizeof(float));
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      // The input at m is left out here and enters through a0 in the causal pass, so it counts
      // once in the sum.
      const V yc = a2 * xn[q] + a3 * xa[q] - b1 * yn[q] - b2 * ya[q];
      xa[q] = xn[q];
      xn[q] = A::load(p + q * w);
      ya[q] = yn[q];
      yn[q] = yc;
      A::store(z + q * w, yc);
    }
  }
  V xp[NV], yp[NV], yb[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    if (bc) {
      xp[q] = A::load(X + q * w);
      yp[q] = yb[q] = A::splat(k.coefp) * xp[q];
    } else {
      xp[q] = yp[q] = yb[q] = A::splat(0.0f);
    }
  }
  for (std::uint64_t m = 0; m < n; ++m) {
    float* const p = X + m * step;
    const float* const z = Z + m * zs;
    if (is_wide && m + ahead < n) simd::prefetch(p + ahead * step, zs * sizeof(float));
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      const V x = A::load(p + q * w);
      const V y = a0 * x + a1 * xp[q] - b1 * yp[q] - b2 * yb[q];
      yb[q] = yp[q];
      yp[q] = y;
      xp[q] = x;
      // The input may be overwritten now: Z is complete, and xp carries the only earlier input the
      // recursion still needs.
      A::store(p + q * w, y + A::load(z + q * w));
    }
  }
}

const unsigned int deriche_lanes = 32;

// Lines along x are transposed into lanes; the anticausal part needs as
// much room again.
template<typename V>
KELM_SIMD_INLINE void deriche_lines_body(Kelm<float>& img, char axis, const deriche_coefficients& k, bool bc) {
  const line_layout l = layout_of(img.width, img.height, img.depth, img.spectrum, axis);
  const unsigned int L = deriche_lanes;
  // Room for one group, reused by each callback, so groups must not run at the same time.
  Kelm<float> buf(std::max(L, wide_lanes), static_cast<unsigned int>(l.n), 1, 1);
  float* const Z = buf.data;
  // Half-width wide groups: the anticausal part of a group then stays in
  // the processor's cache until the causal pass reads it.
  for_each_line_group<L, V, wide_lanes / 2>(
      img, axis, [&](auto lanes, float* X, std::size_t step, std::uint64_t n) __attribute__((always_inline)) {
        // The lane count has to be a multiple of the vector width: 32 lanes in vectors of 8 make 4
        // packs.
        deriche_group<V, decltype(lanes)::value / simd::lanes<V>::n>(X, step, n, k, bc, Z);
      });
}

//--- Young - van Vliet -------------------------------------------------------------

struct boundary_matrix {
  // Row by row, turns the last three causal outputs, taken relative to their settled value, into
  // the three states that start the anticausal pass.
  double M[9];
  explicit boundary_matrix(const double* filter) {
    const double a1 = filter[1], a2 = filter[2], a3 = filter[3];
    const double k = 1 / ((1 + a1 - a2 + a3) * (1 - a1 - a2 - a3) * (1 + a2 + (a1 - a3) * a3));
    M[0] = k * (1 - a1 * a3 - a3 * a3 - a2);
    M[1] = k * (a3 + a1) * (a2 + a1 * a3);
    M[2] = k * a3 * (a1 + a2 * a3);
    M[3] = k * (a1 + a2 * a3);
    M[4] = -k * (a2 - 1) * (a2 + a1 * a3);
    M[5] = -k * a3 * (a1 * a3 + a3 * a3 + a2 - 1);
    M[6] = k * (a1 * a1 + a2 + a1 * a3 - a2 * a2);
    M[7] = k * (a1 * a2 + a2 * a2 * a3 - a1 * a3 * a3 - a3 * a3 * a3 - a2 * a3 + a3);
    M[8] = M[2];
  }
};

// NV packs of V (double) lanes over float storage, as deriche_group.
template<typename V, int NV>
KELM_SIMD_INLINE void vanvliet_group(float* X, std::size_t step, std::uint64_t n, const double* filter, const boundary_matrix& bm,
                           unsigned int order, bool bc) {
  typedef simd::lanes<V> A;
  const int w = A::n;
  const double* const M = bm.M;
  const V B = A::splat(filter[0]), a1 = A::splat(filter[1]), a2 = A::splat(filter[2]), a3 = A::splat(filter[3]);
  // The causal pass runs unscaled, with gain 1 / B, and the anticausal recursion has the same
  // gain, so a single factor B * B here normalises both.
  const V sum = B * B, zero = A::splat(0.0);
  if (order > 3) return;
  // Wide groups lie far apart in the image: their next positions are asked
  // for ahead.
  const bool is_wide = NV * w > 32;
  const std::uint64_t ahead = 6;
  const std::size_t row_bytes = static_cast<std::size_t>(NV) * w * sizeof(float);
  V y1[NV], y2[NV], y3[NV];
  if (!order) {
    V iplus[NV];
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      // The last input is saved before the causal pass overwrites it. The start states are the
      // settled output for the first value: a constant c gives c / B.
      iplus[q] = bc ? A::load(X + (n - 1) * step + q * w) : zero;
      y1[q] = y2[q] = y3[q] = bc ? A::load(X + q * w) / B : zero;
    }
    for (std::uint64_t m = 0; m < n; ++m) {
      float* const p = X + m * step;
      if (is_wide && m + ahead < n) simd::prefetch(p + ahead * step, row_bytes);
      #pragma GCC unroll 16
      for (int q = 0; q < NV; ++q) {
        const V y = A::load(p + q * w) + a1 * y1[q] + a2 * y2[q] + a3 * y3[q];
        A::store(p + q * w, y);
        y3[q] = y2[q];
        y2[q] = y1[q];
        y1[q] = y;
      }
    }
    V w1[NV], w2[NV], w3[NV];
    const V g = A::splat(1.0) - a1 - a2 - a3;
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      // uplus and vplus are the settled outputs of the two passes for a line continued by its last
      // value, before the factor sum. On a constant line c the differences u0 to u2 vanish and w1
      // becomes B * B * c / (g * g), which is c when g equals B.
      const V uplus = iplus[q] / g, vplus = uplus / g;
      const V u0 = y1[q] - uplus, u1 = y2[q] - uplus, u2 = y3[q] - uplus;
      w1[q] = sum * (M[0] * u0 + M[1] * u1 + M[2] * u2 + vplus);
      w2[q] = sum * (M[3] * u0 + M[4] * u1 + M[5] * u2 + vplus);
      w3[q] = sum * (M[6] * u0 + M[7] * u1 + M[8] * u2 + vplus);
      // w1 is already the result at n - 1, while w2 and w3 stand for positions beyond the end, so
      // the loop below starts at n - 2.
      A::store(X + (n - 1) * step + q * w, w1[q]);
    }
    for (std::uint64_t m = n - 1; m-- > 0;) {
      float* const p = X + m * step;
      if (is_wide && m >= ahead) simd::prefetch(p - ahead * step, row_bytes);
      #pragma GCC unroll 16
      for (int q = 0; q < NV; ++q) {
        const V v = sum * A::load(p + q * w) + a1 * w1[q] + a2 * w2[q] + a3 * w3[q];
        A::store(p + q * w, v);
        w3[q] = w2[q];
        w2[q] = w1[q];
        w1[q] = v;
      }
    }
    return;
  }
  // Derivatives. The sliding window (back, centre) of the causal pass keeps
  // the last two input values for the first anticausal positions.
  V back[NV], centre[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    back[q] = bc ? A::load(X + q * w) : zero;
    centre[q] = A::load(X + q * w);
    // The derivative of a constant continuation is 0, so the causal states start at 0 with either
    // boundary setting.
    y1[q] = y2[q] = y3[q] = zero;
  }
  const V half = A::splat(0.5), two = A::splat(2.0);
  // Stops one short because front reads position m + 1; y1 therefore ends as the output at n - 2.
  for (std::uint64_t m = 0; m + 1 < n; ++m) {
    float* const p = X + m * step;
    if (is_wide && m + ahead < n) simd::prefetch(p + ahead * step, row_bytes);
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      const V front = A::load(p + step + q * w);
      V d;
      // Order 2 takes only a backward difference here and order 3 a second difference; the
      // anticausal pass applies the remaining difference.
      if (order == 1) d = (front - back[q]) * half;
      else if (order == 2) d = centre[q] - back[q];
      else d = front - two * centre[q] + back[q];
      const V y = d + a1 * y1[q] + a2 * y2[q] + a3 * y3[q];
      A::store(p + q * w, y);
      y3[q] = y2[q];
      y2[q] = y1[q];
      y1[q] = y;
      back[q] = centre[q];
      centre[q] = front;
    }
  }
  V w1[NV], w2[NV], w3[NV], s1[NV], s2[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    w1[q] = sum * (M[0] * y1[q] + M[1] * y2[q] + M[2] * y3[q]);
    w2[q] = sum * (M[3] * y1[q] + M[4] * y2[q] + M[5] * y3[q]);
    w3[q] = sum * (M[6] * y1[q] + M[7] * y2[q] + M[8] * y3[q]);
    A::store(X + (n - 1) * step + q * w, w1[q]);
    s1[q] = back[q];
    s2[q] = centre[q];
  }
  // Runs from n - 2 down to 1, since position m - 1 is read. Lines of one or two values skip it.
  for (std::uint64_t m = n >= 2 ? n - 2 : 0; m >= 1; --m) {
    float* const p = X + m * step;
    if (is_wide && m >= ahead) simd::prefetch(p - ahead * step, row_bytes);
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      // Away from the far end, s1 and s2 hold the causal outputs at m + 1 and m. They are carried
      // along because the image at m + 1 already holds the final result.
      V d;
      if (order == 1) d = A::load(p + q * w);
      else if (order == 2) d = s1[q] - s2[q];
      else d = (s1[q] - A::load(p - step + q * w)) * half;
      const V v = sum * d + a1 * w1[q] + a2 * w2[q] + a3 * w3[q];
      A::store(p + q * w, v);
      s1[q] = s2[q];
      s2[q] = A::load(p - step + q * w);
      w3[q] = w2[q];
      w2[q] = w1[q];
      w1[q] = v;
    }
  }
  #pragma GCC unroll 16
  // Position 0 is set to 0 for derivatives; with n = 1 this replaces the value stored from w1.
  for (int q = 0; q < NV; ++q) A::store(X + q * w, zero);
}

const unsigned int vanvliet_lanes = 16;

template<typename V>
KELM_SIMD_INLINE void vanvliet_lines_body(Kelm<float>& img, char axis, const double* filter, unsigned int order,
                                          bool bc) {
  typedef typename simd::wide<V>::type Vd;
  // An order above 3 leaves the image unchanged.
  if (order > 3) return;
  const unsigned int L = vanvliet_lanes;
  const boundary_matrix bm(filter);
  for_each_line_group<L, V>(
      img, axis, [&](auto lanes, float* X, std::size_t step, std::uint64_t n) __attribute__((always_inline)) {
        vanvliet_group<Vd, decltype(lanes)::value / simd::lanes<Vd>::n>(X, step, n, filter, bm, order, bc);
      });
}

}  // namespace

// The float coefficients come from alpha = 1.695 / sigma and e = exp(-alpha). A NaN sigma falls
// back to 0.1 through the argument order of std::max, and any order above 1 gets the second
// derivative.
deriche_coefficients deriche_coefficients_of(float sigma, unsigned int order) {
  const float s = std::max(0.1f, sigma);
  const float alpha = 1.695f / s, e = std::exp(-alpha), e2 = std::exp(-2 * alpha);
  deriche_coefficients k;
  switch (order) {
    case 0: {
      // ek makes the four a coefficients add up to (1 - e)², so constant lines keep their value.
      const float ek = (1 - e) * (1 - e) / (1 + 2 * alpha * e - e2);
      k.a0 = ek;
      k.a1 = ek * e * (alpha - 1);
      k.a2 = ek * e * (alpha + 1);
      k.a3 = -ek * e2;
      break;
    }
    case 1: {
      // a1 and a2 are opposite, so constants give 0, and ek scales a ramp rising by 1 per sample
      // to 1.
      const float ek = (1 - e) * (1 - e) * (1 - e) / (-2 * e * (1 + e));
      k.a0 = k.a3 = 0;
      k.a1 = ek * e;
      k.a2 = -ek * e;
      break;
    }
    default: {
      // ek is chosen so that the a coefficients cancel on constant lines; kn equals 2 * ((1 - e) /
      // (1 + e))³.
      const float ek = (e2 - 1) / (-2 * alpha * e);
      const float kn = -2 * (-1 + 3 * e - 3 * e * e + e * e * e) / (1 + 3 * e + 3 * e * e + e * e * e);
      k.a0 = kn;
      k.a1 = -kn * (1 + ek * alpha) * e;
      k.a2 = kn * (1 - ek * alpha) * e;
      k.a3 = -kn * e2;
    }
  }
  // Both poles lie at e, so 1 + b1 + b2 is (1 - e)². For sigma 1.695, e is about 0.368, b1 -0.736,
  // b2 0.135 and the sum 0.400.
  k.b1 = -2 * e;
  k.b2 = e2;
  // Settled output of each pass per unit of constant input, used as start values by deriche_group.
  k.coefp = (k.a0 + k.a1) / (1 + k.b1 + k.b2);
  k.coefn = (k.a2 + k.a3) / (1 + k.b1 + k.b2);
  return k;
}

KELM_SIMD_DISPATCH(deriche_lines,
                   (Kelm<float>& img, char axis, const deriche_coefficients& k, bool boundary_conditions),
                   (img, axis, k, boundary_conditions))

void vanvliet_filter_of(float sigma, double filter[4]) {
  const double s = std::max(0.5f, sigma);
  // The two branches meet at 3.556 to within 0.0003. From s = 0.5 upwards q stays positive.
  const double q = s < 3.556 ? 0.0561 * s * s + 0.5784 * s - 0.2568 : 0.9804 * (s - 3.556) + 2.5091;
  const double scale = (1.1668 + q) * (q * q + 2.21566 * q + 3.2037296485000004);
  // The numerators add up to scale, so B = 1 - a1 - a2 - a3. Sigma 1 gives q = 0.3777 and roughly
  // B 0.579, a1 0.513, a2 -0.100, a3 0.008.
  filter[0] = 3.7381117538698008 / scale;
  filter[1] = q * (3 * q * q + 6.76492 * q + 5.788961736500001) / scale;
  filter[2] = -q * q * (3 * q + 3.38246) / scale;
  filter[3] = q * q * q / scale;
}

void vanvliet_line(float* data, const double* filter, std::uint64_t n, std::uint64_t stride, unsigned int order,
                   bool boundary_conditions) {
  // An empty line must stop here, as the kernel would compute n - 1 on an unsigned 0.
  if (order > 3 || !n) return;
  const boundary_matrix bm(filter);
  vanvliet_group<double, 1>(data, static_cast<std::size_t>(stride), n, filter, bm, order, boundary_conditions);
}

KELM_SIMD_DISPATCH(vanvliet_lines,
                   (Kelm<float>& img, char axis, const double* filter, unsigned int order, bool boundary_conditions),
                   (img, axis, filter, order, boundary_conditions))

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
