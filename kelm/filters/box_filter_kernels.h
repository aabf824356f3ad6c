// The kernels of the box filter along lines, written once over the vector
// types of a form: one smoothing pass, the differences and the whole filter
// of a group of lines. Included only by the units that compile the forms
// (kelm/filters/box_filter_avx2.cpp, box_filter_base.cpp) and by
// box_filter.cpp, which walks the lines and runs the one-line filter.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/simd.h"
#include "kelm/filters/box_filter.h"
#include "kelm/filters/lines.h"

KELM_SIMD_KERNELS

namespace kelm_library {
namespace kelm {
namespace filters_detail {
namespace box_kernels {

// Window of a box size > 1: w2 core values on each side of the centre, and
// the weight frac of the two rim values.
struct box_window {
  std::int64_t w2;
  double frac, size;
  explicit box_window(float boxsize) {
    w2 = kelm::cast_saturate<std::int64_t>(boxsize - 1) / 2;
    const std::int64_t winsize = 2 * w2 + 1;
    // The core values are held in a window buffer of winsize values: one
    // that no image can hold is refused as an allocation failure (an
    // infinite box size included).
    if (winsize > 0xFFFFFFFFLL)
      throw KelmInstanceException("[instance(0,0,0,0,%p,non-shared)] Kelm<float>::Kelm(): Failed to allocate memory "
                                  "(%s) for image (%u,1,1,1).",
                                  static_cast<void*>(nullptr), kelm::strbuffersize(SIZE_MAX), 0xFFFFFFFFu);
    frac = static_cast<double>(boxsize - static_cast<float>(winsize)) / 2;
    size = boxsize;
  }
};

// Adds value to every lane of sum, count times over, as repeated additions
// would.
template<typename V>
KELM_SIMD_INLINE V repeated_sum_lanes(const V& sum, const V& value, std::uint64_t count) {
  const int n = simd::lanes<V>::n;
  double s[n], c[n];
  std::memcpy(s, &sum, sizeof sum);
  std::memcpy(c, &value, sizeof value);
  for (int l = 0; l < n; ++l) s[l] = repeated_sum(s[l], c[l], count);
  V out;
  std::memcpy(&out, s, sizeof out);
  return out;
}

// One smoothing pass over NV packs of V (double) lanes, writing the means
// to X[m*step + j]. With a ring (IsRing), the values ahead of the output
// position are read where they lie in X, each value is kept in the ring S
// (w2 + 2 positions of the group's lanes, ls values apart) before being
// overwritten, for the rim behind the window, and the core values of the
// window are kept in double precision in a second ring after it (winsize
// positions), so that each value is widened once; otherwise S holds a copy
// of all n positions of the previous pass. Only the running sums are
// carried from one position to the next: the values are read where they
// lie, so wide groups need no more registers than narrow ones.
template<typename V, int NV, bool IsRing, bool HasRim>
KELM_SIMD_INLINE void box_pass(float* X, std::size_t step, std::uint64_t n, bool bc, const box_window& bw, float* S) {
  kelm::test_abort();  // once per group of lines
  typedef simd::lanes<V> A;
  typedef typename A::F Fv;
  typedef simd::lanes<Fv> B;
  const int w = A::n;
  const std::size_t ls = static_cast<std::size_t>(NV) * w;
  const std::int64_t N = static_cast<std::int64_t>(n), w2 = bw.w2;
  const V zero = A::splat(0.0), frac = A::splat(bw.frac), size = A::splat(bw.size);
  const Fv fzero = B::splat(0.0f);
  const float* const src = IsRing ? X : S;
  const std::size_t src_step = IsRing ? step : ls;
  Fv first[NV], last[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    first[q] = bc ? B::load(src + q * w) : fzero;
    last[q] = bc ? B::load(src + (n - 1) * src_step + q * w) : fzero;
  }
  V sum[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) sum[q] = zero;
  // The ring of the window's core values in double precision: position i
  // in slot (i + w2) mod winsize, two floats per double.
  const std::size_t winsize = 2 * static_cast<std::size_t>(w2) + 1;
  float* const D = S + (static_cast<std::size_t>(w2) + 2) * ls;
  auto core_load = [&](std::size_t s, int q) __attribute__((always_inline)) -> V {
    V v;
    std::memcpy(&v, D + 2 * (s * ls + q * w), sizeof v);
    return v;
  };
  auto core_store = [&](std::size_t s, int q, const V& v) __attribute__((always_inline)) {
    std::memcpy(D + 2 * (s * ls + q * w), &v, sizeof v);
  };
  auto add_core = [&](std::int64_t i, int q, const V& v) __attribute__((always_inline)) {
    sum[q] += v;
    if (IsRing) core_store(static_cast<std::size_t>(i + w2), q, v);
  };
  // Window of position 0, summed from -w2 to w2. Without a ring, the
  // positions outside the line (as many as the window is wider than the
  // line) are summed in the closed form of the same additions.
  {
    if (IsRing) {
      for (std::int64_t i = -w2; i < 0; ++i)
        #pragma GCC unroll 16
        for (int q = 0; q < NV; ++q) add_core(i, q, A::to_double(first[q]));
    } else {
      for (int q = 0; q < NV; ++q) sum[q] = repeated_sum_lanes(sum[q], A::to_double(first[q]), static_cast<std::uint64_t>(w2));
    }
    const std::int64_t inside_end = std::min(w2, N - 1);
    for (std::int64_t i = 0; i <= inside_end; ++i)
      #pragma GCC unroll 16
      for (int q = 0; q < NV; ++q)
        add_core(i, q, A::to_double(B::load(src + static_cast<std::size_t>(i) * src_step + q * w)));
    if (IsRing) {
      for (std::int64_t i = std::max<std::int64_t>(N, 0); i <= w2; ++i)
        #pragma GCC unroll 16
        for (int q = 0; q < NV; ++q) add_core(i, q, A::to_double(last[q]));
    } else if (w2 >= N) {
      for (int q = 0; q < NV; ++q)
        sum[q] = repeated_sum_lanes(sum[q], A::to_double(last[q]), static_cast<std::uint64_t>(w2 - N + 1));
    }
  }
  std::size_t core = 0;  // slot of position x - w2, where x + w2 + 1 goes
  // Ring slots: the output position's (where its value is kept) and the
  // next one, which holds the position w2 + 1 behind it.
  const std::size_t slots = static_cast<std::size_t>(w2) + 2;
  std::size_t slot = 0;
  auto next_slot = [&](std::size_t s) __attribute__((always_inline)) { return s + 1 == slots ? 0 : s + 1; };
  // The value of the previous pass at position i, behind the output position
  // (its ring slot s) or ahead of it.
  auto behind = [&](std::int64_t i, std::size_t s, int q) __attribute__((always_inline)) -> Fv {
    if (i < 0) return first[q];
    return IsRing ? B::load(S + s * ls + q * w) : B::load(S + static_cast<std::size_t>(i) * ls + q * w);
  };
  auto ahead = [&](std::int64_t i, int q) __attribute__((always_inline)) -> Fv {
    if (i >= N) return last[q];
    return B::load(src + static_cast<std::size_t>(i) * src_step + q * w);
  };
  const bool is_wide = ls > 32;
  const std::int64_t reach = w2 + 1 + 6;
  // The mean of pack q with rim values pv and nx. Without rim weight (odd
  // integer sizes) the rim adds 0 * (pv + nx): the sum is never -0, so that
  // leaves it as it is unless pv + nx is infinite or NaN, where it makes the
  // mean NaN; pv + nx - (pv + nx) is +0 or NaN, and its bits or-ed into
  // the mean do the same with fewer conversions.
  auto mean = [&](float* dst, int q, const Fv& pv, const Fv& nx) __attribute__((always_inline)) {
    if (HasRim) {
      A::store(dst, (sum[q] + frac * A::to_double(pv + nx)) / size);
    } else {
      const Fv r = pv + nx;
      B::store(dst, simd::or_bits(A::to_float(sum[q] / size), r - r));
    }
  };
  // Output position x: its value kept in the ring before the mean is
  // stored over it; s_prev is the ring slot of position x - w2 - 1.
  auto enter = [&](std::int64_t x, std::size_t& s_prev) __attribute__((always_inline)) -> float* {
    float* const p = X + static_cast<std::size_t>(x) * step;
    if (is_wide && x + reach < N) simd::prefetch(X + static_cast<std::size_t>(x + reach) * step, ls * sizeof(float));
    if (IsRing) std::memcpy(S + slot * ls, p, ls * sizeof(float));
    s_prev = next_slot(slot);
    return p;
  };
  // The window of pack q moves on by one: position x - w2 leaves it (from
  // the ring of core values, or read at i = x - w2 from the copy) and nd,
  // position x + w2 + 1 widened, joins it.
  auto slide = [&](int q, std::int64_t i, const V& nd) __attribute__((always_inline)) {
    if (IsRing) {
      sum[q] -= core_load(core, q);
      core_store(core, q, nd);
    } else {
      sum[q] -= A::to_double(behind(i, 0, q));
    }
    sum[q] += nd;
  };
  auto leave = [&]() __attribute__((always_inline)) {
    slot = next_slot(slot);
    if (IsRing) core = core + 1 == winsize ? 0 : core + 1;
  };
  // The mean from the sum and the rim values (added in single precision,
  // as floats), then the window moves on. Positions whose reads all lie
  // inside the line run without the boundary tests.
  const std::int64_t inner_begin = std::min(w2 + 1, N - 1), inner_end = std::max(inner_begin, N - 1 - w2);
  for (std::int64_t x = 0; x + 1 < N; ++x) {
    if (x == inner_begin) {
      for (; x < inner_end; ++x) {
        std::size_t s_prev;
        float* const p = enter(x, s_prev);
        const float* const pv = IsRing ? S + s_prev * ls : S + static_cast<std::size_t>(x - w2 - 1) * ls;
        const float* const nv = src + static_cast<std::size_t>(x + w2 + 1) * src_step;
        #pragma GCC unroll 16
        for (int q = 0; q < NV; ++q) {
          const Fv nx = B::load(nv + q * w);
          mean(p + q * w, q, B::load(pv + q * w), nx);
          slide(q, x - w2, A::to_double(nx));
        }
        leave();
      }
      if (x + 1 >= N) break;
    }
    std::size_t s_prev;
    float* const p = enter(x, s_prev);
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      const Fv nx = ahead(x + w2 + 1, q);
      mean(p + q * w, q, behind(x - w2 - 1, s_prev, q), nx);
      slide(q, x - w2, A::to_double(nx));
    }
    leave();
  }
  // The last position: no window after it.
  float* const p = X + (n - 1) * step;
  const std::size_t s_prev = next_slot(slot);
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q)
    mean(p + q * w, q, behind(N - 2 - w2, s_prev, q), ahead(N + w2, q));
}

// First (order 1) or second (order 2) difference, in place, on NV packs of
// V (float) lanes.
template<typename V, int NV>
KELM_SIMD_INLINE void box_difference(float* X, std::size_t step, std::uint64_t n, int order, bool bc) {
  typedef simd::lanes<V> A;
  const int w = A::n;
  const V zero = A::splat(0.0f), two = A::splat(2.0f), half = A::splat(0.5f);
  V p[NV], c[NV], nx[NV], last[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    const V x0 = A::load(X + q * w);
    last[q] = bc ? A::load(X + (n - 1) * step + q * w) : zero;
    p[q] = bc ? x0 : zero;
    c[q] = x0;
    nx[q] = n > 1 ? A::load(X + step + q * w) : last[q];
  }
  auto out = [&](int q) __attribute__((always_inline)) { return order == 1 ? (nx[q] - p[q]) * half : nx[q] - two * c[q] + p[q]; };
  const bool is_wide = NV * w > 32;
  for (std::uint64_t x = 0; x + 1 < n; ++x) {
    float* const ptr = X + x * step;
    if (is_wide && x + 6 < n) simd::prefetch(ptr + 6 * step, NV * w * sizeof(float));
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      A::store(ptr + q * w, out(q));
      p[q] = c[q];
      c[q] = nx[q];
      nx[q] = x + 2 < n ? A::load(ptr + 2 * step + q * w) : last[q];
    }
  }
  float* const ptr = X + (n - 1) * step;
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) A::store(ptr + q * w, out(q));
}

// Windows of half-width below ring_slots keep the values they still need
// in rings of w2 + 2 positions and of winsize positions in double precision
// (two floats each); wider ones copy the whole line group.
const std::uint64_t ring_slots = 64;

// Full filter on NV packs: S is scratch room for n positions of the group
// (or ring_slots, whichever is fewer).
template<typename Vd, typename Vf, int NVd, int NVf>
KELM_SIMD_INLINE void box_group(float* X, std::size_t step, std::uint64_t n, int order, bool bc, unsigned int nb_iter,
                      float boxsize, float* S) {
  const std::size_t ls = static_cast<std::size_t>(NVd) * simd::lanes<Vd>::n;
  // Wide groups lie far apart in the image: their next positions are asked
  // for ahead.
  const bool is_wide = ls > 32;
  const std::uint64_t ahead = 6;
  if (boxsize > 1 && nb_iter) {
    const box_window bw(boxsize);
    const bool has_rim = bw.frac != 0;
    if (static_cast<std::uint64_t>(bw.w2) < ring_slots) {
      for (unsigned int it = 0; it < nb_iter; ++it)
        if (has_rim) box_pass<Vd, NVd, true, true>(X, step, n, bc, bw, S);
        else box_pass<Vd, NVd, true, false>(X, step, n, bc, bw, S);
    } else {
      for (unsigned int it = 0; it < nb_iter; ++it) {
        for (std::uint64_t m = 0; m < n; ++m) {
          if (is_wide && m + ahead < n) simd::prefetch(X + (m + ahead) * step, ls * sizeof(float));
          std::memcpy(S + m * ls, X + m * step, ls * sizeof(float));
        }
        if (has_rim) box_pass<Vd, NVd, false, true>(X, step, n, bc, bw, S);
        else box_pass<Vd, NVd, false, false>(X, step, n, bc, bw, S);
      }
    }
  }
  if (order == 1 || order == 2) box_difference<Vf, NVf>(X, step, n, order, bc);
}

// Positions of the scratch room of box_group for lines of n values (the
// window is checked first).
inline unsigned int scratch_positions(std::uint64_t n, unsigned int nb_iter, float boxsize) {
  if (boxsize > 1 && nb_iter) {
    const box_window bw(boxsize);
    if (static_cast<std::uint64_t>(bw.w2) < ring_slots) return static_cast<unsigned int>(bw.w2 + 2 + 2 * (2 * bw.w2 + 1));
  }
  return static_cast<unsigned int>(n);
}

// Lines side by side in the groups of the line walk: box_lanes of them, or
// wide groups of box_wide.
const unsigned int box_lanes = 16, box_wide = wide_lanes / 4;

// The whole filter of one group of lines, in each form and group width
// (lanes: box_lanes or box_wide), S the scratch room of scratch_positions.
#if KELM_SIMD_HAS_AVX2
void box_group_avx2_narrow(float* X, std::size_t step, std::uint64_t n, int order, bool bc, unsigned int nb_iter, float boxsize,
                           float* S);
void box_group_avx2_wide(float* X, std::size_t step, std::uint64_t n, int order, bool bc, unsigned int nb_iter, float boxsize,
                         float* S);
#endif
void box_group_base_narrow(float* X, std::size_t step, std::uint64_t n, int order, bool bc, unsigned int nb_iter, float boxsize,
                           float* S);
void box_group_base_wide(float* X, std::size_t step, std::uint64_t n, int order, bool bc, unsigned int nb_iter, float boxsize,
                         float* S);

}  // namespace box_kernels
}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
