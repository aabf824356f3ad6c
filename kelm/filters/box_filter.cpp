// The box filter along lines: a window of any real size split into an odd
// core of full weight and two rim values of fractional weight, a running sum
// in double precision, nb_iter passes, then the first or second difference.
// Lines run in vector lanes, each lane computing what the one-line filter
// computes.
#include "kelm/filters/box_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/filters/lines.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

namespace {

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

// One smoothing pass over NV packs of V (double) lanes, writing the means
// to X[m*step + j]. With a ring (IsRing), the values ahead of the output
// position are read where they lie in X and the w2 + 1 last ones before
// being overwritten are kept in the ring S (w2 + 1 positions of the
// group's lanes, lanes values apart); otherwise S holds a copy of all n
// positions of the previous pass.
template<typename V, int NV, bool IsRing>
KELM_SIMD_INLINE void box_pass(float* X, std::size_t step, std::uint64_t n, bool bc, const box_window& bw, float* S) {
  kelm::test_abort();  // once per group of lines, and inside a window far wider than the line
  typedef simd::lanes<V> A;
  const int w = A::n;
  const std::size_t ls = static_cast<std::size_t>(NV) * w;
  const std::int64_t N = static_cast<std::int64_t>(n), w2 = bw.w2;
  const V zero = A::splat(0.0), frac = A::splat(bw.frac), size = A::splat(bw.size);
  const float* const src = IsRing ? X : S;
  const std::size_t src_step = IsRing ? step : ls;
  V first[NV], last[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    first[q] = bc ? A::load(src + q * w) : zero;
    last[q] = bc ? A::load(src + (n - 1) * src_step + q * w) : zero;
  }
  // The values v(i) of the previous pass, continued by the boundary rule:
  // ahead of the output position or, behind it, from the ring.
  auto v = [&](std::int64_t i, int q) __attribute__((always_inline)) -> V {
    if (i < 0) return first[q];
    if (i >= N) return last[q];
    return A::load(src + static_cast<std::size_t>(i) * src_step + q * w);
  };
  const std::size_t slots = static_cast<std::size_t>(w2) + 1;
  std::size_t slot = 0;  // ring slot of the output position
  auto behind = [&](std::int64_t i, int q) __attribute__((always_inline)) -> V {
    if (!IsRing) return v(i, q);
    if (i < 0) return first[q];
    // Position x - w2 of output position x lies in the slot after x's.
    return A::load(S + (slot + 1 == slots ? 0 : slot + 1) * ls + q * w);
  };
  V sum[NV], prev[NV], next[NV];
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) sum[q] = zero;
  // Window of position 0, summed from -w2 to w2. A window far wider than
  // the line takes long: the abort flag is read every 2^20 values.
  {
    for (std::int64_t i = -w2; i < 0; ++i) {
      if (!(i & 0xFFFFF)) kelm::test_abort();
      #pragma GCC unroll 16
      for (int q = 0; q < NV; ++q) sum[q] += first[q];
    }
    const std::int64_t inside_end = std::min(w2, N - 1);
    for (std::int64_t i = 0; i <= inside_end; ++i)
      #pragma GCC unroll 16
      for (int q = 0; q < NV; ++q) sum[q] += v(i, q);
    for (std::int64_t i = std::max<std::int64_t>(N, 0); i <= w2; ++i) {
      if (!(i & 0xFFFFF)) kelm::test_abort();
      #pragma GCC unroll 16
      for (int q = 0; q < NV; ++q) sum[q] += last[q];
    }
  }
  #pragma GCC unroll 16
  for (int q = 0; q < NV; ++q) {
    prev[q] = v(-w2 - 1, q);
    next[q] = v(w2 + 1, q);
  }
  // Rim values are added in single precision, as floats.
  auto store_means = [&](float* dst) __attribute__((always_inline)) {
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q)
      A::store(dst + q * w, (sum[q] + frac * A::to_double(A::to_float(prev[q]) + A::to_float(next[q]))) / size);
  };
  const bool is_wide = ls > 32;
  const std::int64_t reach = IsRing ? w2 + 2 + 6 : 6;
  for (std::int64_t x = 0; x + 1 < N; ++x) {
    float* const p = X + static_cast<std::size_t>(x) * step;
    // With the ring the positions ahead are read from the image: the
    // farthest one read next is asked for.
    if (is_wide && x + reach < N) simd::prefetch(p + reach * step, ls * sizeof(float));
    if (IsRing) std::memcpy(S + slot * ls, p, ls * sizeof(float));
    store_means(p);
    #pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      prev[q] = behind(x - w2, q);
      sum[q] -= prev[q];
      sum[q] += next[q];
      next[q] = v(x + w2 + 2, q);
    }
    if (IsRing) slot = slot + 1 == slots ? 0 : slot + 1;
  }
  float* const p = X + (n - 1) * step;
  store_means(p);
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
// in a ring of w2 + 1 positions; wider ones copy the whole line group.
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
    if (static_cast<std::uint64_t>(bw.w2) < ring_slots) {
      for (unsigned int it = 0; it < nb_iter; ++it) box_pass<Vd, NVd, true>(X, step, n, bc, bw, S);
    } else {
      for (unsigned int it = 0; it < nb_iter; ++it) {
        for (std::uint64_t m = 0; m < n; ++m) {
          if (is_wide && m + ahead < n) simd::prefetch(X + (m + ahead) * step, ls * sizeof(float));
          std::memcpy(S + m * ls, X + m * step, ls * sizeof(float));
        }
        box_pass<Vd, NVd, false>(X, step, n, bc, bw, S);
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
    if (static_cast<std::uint64_t>(bw.w2) < ring_slots) return static_cast<unsigned int>(bw.w2 + 1);
  }
  return static_cast<unsigned int>(n);
}

const unsigned int box_lanes = 16;

template<typename V>
KELM_SIMD_INLINE void box_filter_lines_body(Kelm<float>& img, char axis, int order, bool bc, unsigned int nb_iter,
                                            float boxsize) {
  typedef typename simd::wide<V>::type Vd;
  const line_layout l = layout_of(img.width, img.height, img.depth, img.spectrum, axis);
  const unsigned int L = box_lanes;
  Kelm<float> buf(std::max(L, wide_lanes), scratch_positions(l.n, nb_iter, boxsize), 1, 1);
  float* const S = buf.data;
  // Quarter-width wide groups: their state and the ring stay near the
  // processor.
  for_each_line_group<L, V, wide_lanes / 4>(
      img, axis, [&](auto lanes, float* X, std::size_t step, std::uint64_t n) __attribute__((always_inline)) {
        const unsigned int N = decltype(lanes)::value;
        box_group<Vd, V, N / simd::lanes<Vd>::n, N / simd::lanes<V>::n>(X, step, n, order, bc, nb_iter, boxsize,
                                                                        S);
      });
}

}  // namespace

void box_filter_line(float* data, std::uint64_t n, std::uint64_t stride, int order, bool boundary_conditions,
                     unsigned int nb_iter, float boxsize) {
  if (!n) return;
  Kelm<float> S(scratch_positions(n, nb_iter, boxsize), 1, 1, 1);
  box_group<double, float, 1, 1>(data, static_cast<std::size_t>(stride), n, order, boundary_conditions, nb_iter,
                                 boxsize, S.data);
}

KELM_SIMD_DISPATCH(box_filter_lines,
                   (Kelm<float>& img, char axis, int order, bool boundary_conditions, unsigned int nb_iter,
                    float boxsize),
                   (img, axis, order, boundary_conditions, nb_iter, boxsize))

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
