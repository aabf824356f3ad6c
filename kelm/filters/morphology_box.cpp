// Box dilation and erosion along lines. The line is continued by its end
// values (the same as clipping the window to it); short windows take the
// extremum directly in memory order, long ones come from the van Herk -
// Gil - Werman block scans over lines in vector lanes, so that the cost per
// value does not grow with the window.
#include "kelm/filters/morphology_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kelm/filters/lines.h"

KELM_SIMD_KERNELS

namespace kelm_library {
namespace kelm {
namespace filters_detail {

namespace {

const unsigned int morph_lanes = 32;

template<bool is_max, typename V> KELM_SIMD_INLINE V extremum(const V& a, const V& b) {
  return is_max ? (b > a ? b : a) : (b < a ? b : a);
}

// LL lanes of n positions at X (step apart); pad, g and h hold n + b + a
// positions of LL values.
template<bool is_max, typename V, unsigned int LL>
KELM_SIMD_INLINE void extremum_group(float* X, std::size_t step, std::uint64_t n, std::uint64_t b, std::uint64_t a,
                                     float* pad, float* g, float* h) {
  typedef simd::lanes<V> A;
  const int w = A::n, packs = LL / A::n;
  const std::size_t L = LL;
  const std::uint64_t P = n + b + a, s = b + a + 1;
  auto copy_lanes = [&](float* dst, const float* src) __attribute__((always_inline)) {
    #pragma GCC unroll 16
    for (int q = 0; q < packs; ++q) A::store(dst + w * q, A::load(src + w * q));
  };
  for (std::uint64_t i = 0; i < b; ++i) copy_lanes(pad + i * L, X);
  // Wide groups lie far apart in the image: their next positions are asked
  // for ahead.
  const bool is_wide = LL > 32;
  const std::uint64_t ahead = 6;
  for (std::uint64_t m = 0; m < n; ++m) {
    if (is_wide && m + ahead < n) simd::prefetch(X + (m + ahead) * step, L * sizeof(float));
    copy_lanes(pad + (b + m) * L, X + m * step);
  }
  for (std::uint64_t i = b + n; i < P; ++i) copy_lanes(pad + i * L, X + (n - 1) * step);
  if (s <= 5) {
    for (std::uint64_t m = 0; m < n; ++m) {
      if (is_wide && m + ahead < n) simd::prefetch(X + (m + ahead) * step, L * sizeof(float));
#pragma GCC unroll 16
      for (int q = 0; q < packs; ++q) {
        const float* const p = pad + m * L + w * q;
        V acc = A::load(p);
        for (std::uint64_t k = 1; k < s; ++k) acc = extremum<is_max>(acc, A::load(p + k * L));
        A::store(X + m * step + w * q, acc);
      }
    }
    return;
  }
  // Running extrema from the start of each block of s positions (g) and
  // from its end (h): a window of s positions covers the end of one block
  // and the start of the next.
  for (std::uint64_t i = 0, r = 0; i < P; ++i, ++r) {
    if (r == s) r = 0;
    #pragma GCC unroll 16
    for (int q = 0; q < packs; ++q) {
      const V v = A::load(pad + i * L + w * q);
      A::store(g + i * L + w * q, r ? extremum<is_max>(A::load(g + (i - 1) * L + w * q), v) : v);
    }
  }
  for (std::uint64_t i = P; i-- > 0;) {
    const bool block_end = i == P - 1 || (i + 1) % s == 0;
    #pragma GCC unroll 16
    for (int q = 0; q < packs; ++q) {
      const V v = A::load(pad + i * L + w * q);
      A::store(h + i * L + w * q, block_end ? v : extremum<is_max>(A::load(h + (i + 1) * L + w * q), v));
    }
  }
  for (std::uint64_t m = 0; m < n; ++m) {
    if (is_wide && m + ahead < n) simd::prefetch(X + (m + ahead) * step, L * sizeof(float));
#pragma GCC unroll 16
    for (int q = 0; q < packs; ++q)
      A::store(X + m * step + w * q,
               extremum<is_max>(A::load(h + m * L + w * q), A::load(g + (m + s - 1) * L + w * q)));
  }
}

// Windows up to this many values take their extremum directly, along rows
// in memory order; longer ones go through the block scans.
const std::uint64_t direct_window = 16;

// Along x: each row continued by its end values in a buffer of w + b + a
// values, then the extremum of every s consecutive ones.
template<bool is_max, typename V>
KELM_SIMD_INLINE void extremum_rows_x(Kelm<float>& img, std::uint64_t b, std::uint64_t a) {
  typedef simd::lanes<V> A;
  const std::uint64_t W = img.width, rows = static_cast<std::uint64_t>(img.height) * img.depth * img.spectrum,
                      s = b + a + 1;
  Kelm<float> buffer(static_cast<unsigned int>(W), 3, 1, 1);
  float* const pad = buffer.data;
  Abort_poll poll;
  for (std::uint64_t r = 0; r < rows; ++r) {
    poll(W * s);
    float* const row = img.data + r * W;
    std::fill(pad, pad + b, row[0]);
    std::memcpy(pad + b, row, W * sizeof(float));
    std::fill(pad + b + W, pad + b + W + a, row[W - 1]);
    std::uint64_t x = 0;
    for (; x + A::n <= W; x += A::n) {
      V acc = A::load(pad + x);
      for (std::uint64_t k = 1; k < s; ++k) acc = extremum<is_max>(acc, A::load(pad + x + k));
      A::store(row + x, acc);
    }
    for (; x < W; ++x) {
      float v = pad[x];
      for (std::uint64_t k = 1; k < s; ++k) {
        const float u = pad[x + k];
        v = is_max ? (u > v ? u : v) : (u < v ? u : v);
      }
      row[x] = v;
    }
  }
}

// Along y and z: position m of a line is a run of inner values in memory;
// runs of up to chunk values of the s positions of the window are combined
// value by value. The originals of the b positions before m, already
// overwritten, are kept in a ring.
template<bool is_max, typename V>
KELM_SIMD_INLINE void extremum_rows(Kelm<float>& img, const line_layout& l, std::uint64_t b, std::uint64_t a) {
  typedef simd::lanes<V> A;
  const std::uint64_t chunk = 1024, n = l.n, slots = b + 1;
  Kelm<float> buffer(static_cast<unsigned int>(chunk), static_cast<unsigned int>(slots), 1, 1);
  std::vector<const float*> sources(static_cast<std::size_t>(b + a + 1));
  Abort_poll poll;
  for (std::uint64_t blk = 0; blk < l.blocks; ++blk) {
    float* const block = img.data + blk * n * l.inner;
    for (std::uint64_t i = 0; i < l.inner; i += chunk) {
      const std::uint64_t count = std::min(chunk, l.inner - i);
      for (std::uint64_t m = 0; m < n; ++m) {
        poll(count * (b + a + 1));
        float* const out = block + m * l.inner + i;
        std::size_t ns = 0;
        for (std::int64_t k = -static_cast<std::int64_t>(b); k <= static_cast<std::int64_t>(a); ++k) {
          std::int64_t j = static_cast<std::int64_t>(m) + k;
          j = j < 0 ? 0 : j >= static_cast<std::int64_t>(n) ? static_cast<std::int64_t>(n) - 1 : j;
          const std::uint64_t u = static_cast<std::uint64_t>(j);
          sources[ns++] = u < m ? buffer.data + (u % slots) * chunk : block + u * l.inner + i;
        }
        std::memcpy(buffer.data + (m % slots) * chunk, out, count * sizeof(float));
        // The saved copy of position m stands in for it from now on.
        for (std::size_t k = 0; k < ns; ++k)
          if (sources[k] == out) sources[k] = buffer.data + (m % slots) * chunk;
        std::uint64_t x = 0;
        for (; x + A::n <= count; x += A::n) {
          V acc = A::load(sources[0] + x);
          for (std::size_t k = 1; k < ns; ++k) acc = extremum<is_max>(acc, A::load(sources[k] + x));
          A::store(out + x, acc);
        }
        for (; x < count; ++x) {
          float v = sources[0][x];
          for (std::size_t k = 1; k < ns; ++k) {
            const float u = sources[k][x];
            v = is_max ? (u > v ? u : v) : (u < v ? u : v);
          }
          out[x] = v;
        }
      }
    }
  }
}

// One row of W extrema over 'count' taps: out[x] is the extremum of
// tap(k)[x] for k = 0 .. count - 1, taken in that order, four vectors at a
// time. The taps must not overlap out.
template<bool is_max, typename V, typename Tap>
KELM_SIMD_INLINE void extremum_row(float* out, std::uint64_t W, std::uint64_t count, Tap tap) {
  typedef simd::lanes<V> A;
  const int n = A::n;
  std::uint64_t x = 0;
  for (; x + 4 * n <= W; x += 4 * n) {
    const float* const q0 = tap(0) + x;
    V a0 = A::load(q0), a1 = A::load(q0 + n), a2 = A::load(q0 + 2 * n), a3 = A::load(q0 + 3 * n);
    for (std::uint64_t k = 1; k < count; ++k) {
      const float* const q = tap(k) + x;
      a0 = extremum<is_max>(a0, A::load(q));
      a1 = extremum<is_max>(a1, A::load(q + n));
      a2 = extremum<is_max>(a2, A::load(q + 2 * n));
      a3 = extremum<is_max>(a3, A::load(q + 3 * n));
    }
    A::store(out + x, a0);
    A::store(out + x + n, a1);
    A::store(out + x + 2 * n, a2);
    A::store(out + x + 3 * n, a3);
  }
  for (; x + n <= W; x += n) {
    V acc = A::load(tap(0) + x);
    for (std::uint64_t k = 1; k < count; ++k) acc = extremum<is_max>(acc, A::load(tap(k) + x));
    A::store(out + x, acc);
  }
  for (; x < W; ++x) {
    float v = tap(0)[x];
    for (std::uint64_t k = 1; k < count; ++k) {
      const float u = tap(k)[x];
      v = is_max ? (u > v ? u : v) : (u < v ? u : v);
    }
    out[x] = v;
  }
}

// Along x then y in one pass over each plane, both windows short: the
// rows filtered along x go into a ring of as many rows as the window along
// y, each as extremum_rows_x computes it, and each output row is then
// combined from the ring as extremum_rows combines the image's rows. Rows
// are read before any row they reach is written, so the image is read and
// written once instead of twice.
template<bool is_max, typename V>
KELM_SIMD_INLINE void extremum_planes(Kelm<float>& img, std::uint64_t bx, std::uint64_t ax, std::uint64_t by,
                                      std::uint64_t ay) {
  const std::uint64_t W = img.width, H = img.height, planes = static_cast<std::uint64_t>(img.depth) * img.spectrum,
                      sx = bx + ax + 1, slots = by + ay + 1;
  // The padded row (at most 3W values) and the ring.
  Kelm<float> buffer(static_cast<unsigned int>(W), static_cast<unsigned int>(3 + slots), 1, 1);
  float* const pad = buffer.data;
  float* const ring = buffer.data + 3 * W;
  std::vector<const float*> sources(static_cast<std::size_t>(slots));
  Abort_poll poll;
  for (std::uint64_t p = 0; p < planes; ++p) {
    float* const plane = img.data + p * W * H;
    std::uint64_t next = 0;
    for (std::uint64_t y = 0; y < H; ++y) {
      poll(W * (sx + slots));
      for (const std::uint64_t last = std::min(y + ay, H - 1); next <= last; ++next) {
        const float* const row = plane + next * W;
        float* const out = ring + (next % slots) * W;
        std::fill(pad, pad + bx, row[0]);
        std::memcpy(pad + bx, row, W * sizeof(float));
        std::fill(pad + bx + W, pad + bx + W + ax, row[W - 1]);
        extremum_row<is_max, V>(out, W, sx, [pad](std::uint64_t k) { return pad + k; });
      }
      std::size_t ns = 0;
      for (std::int64_t k = -static_cast<std::int64_t>(by); k <= static_cast<std::int64_t>(ay); ++k) {
        std::int64_t j = static_cast<std::int64_t>(y) + k;
        j = j < 0 ? 0 : j >= static_cast<std::int64_t>(H) ? static_cast<std::int64_t>(H) - 1 : j;
        sources[ns++] = ring + (static_cast<std::uint64_t>(j) % slots) * W;
      }
      const float* const* const taps = sources.data();
      extremum_row<is_max, V>(plane + y * W, W, ns, [taps](std::size_t k) { return taps[k]; });
    }
  }
}

template<typename V>
KELM_SIMD_INLINE void box_extremum_planes_body(Kelm<float>& img, std::uint64_t bx, std::uint64_t ax,
                                               std::uint64_t by, std::uint64_t ay, bool is_max) {
  if (is_max) extremum_planes<true, V>(img, bx, ax, by, ay);
  else extremum_planes<false, V>(img, bx, ax, by, ay);
}

template<typename V>
KELM_SIMD_INLINE void box_extremum_lines_body(Kelm<float>& img, char axis, std::uint64_t before,
                                              std::uint64_t after, bool is_max) {
  const line_layout l = layout_of(img.width, img.height, img.depth, img.spectrum, axis);
  if (l.n < 2) return;
  // Windows reaching further than the line's other end see nothing more.
  const std::uint64_t b = std::min(before, l.n - 1), a = std::min(after, l.n - 1);
  if (!b && !a) return;
  if (b + a + 1 <= direct_window) {
    if (l.is_x) {
      if (is_max) extremum_rows_x<true, V>(img, b, a);
      else extremum_rows_x<false, V>(img, b, a);
    } else {
      if (is_max) extremum_rows<true, V>(img, l, b, a);
      else extremum_rows<false, V>(img, l, b, a);
    }
    return;
  }
  const unsigned int L = morph_lanes;
  const std::uint64_t P = l.n + b + a;
  // n + b + a positions are at most 3n.
  const unsigned int N = static_cast<unsigned int>(l.n), LW = std::max(L, wide_lanes);
  Kelm<float> pad(LW, N, 3, 1), scans(LW, N, 6, 1);
  float* const g = scans.data;
  float* const h = scans.data + static_cast<std::uint64_t>(LW) * P;
  for_each_line_group<L, V>(
      img, axis, [&](auto lanes, float* X, std::size_t step, std::uint64_t n) __attribute__((always_inline)) {
        const unsigned int LL = decltype(lanes)::value;
        if (is_max) extremum_group<true, V, LL>(X, step, n, b, a, pad.data, g, h);
        else extremum_group<false, V, LL>(X, step, n, b, a, pad.data, g, h);
      });
}

KELM_SIMD_DISPATCH_INLINE(void, box_extremum_planes,
                          (Kelm<float>& img, std::uint64_t bx, std::uint64_t ax, std::uint64_t by, std::uint64_t ay,
                           bool is_max),
                          (img, bx, ax, by, ay, is_max))

}  // namespace

KELM_SIMD_DISPATCH(box_extremum_lines,
                   (Kelm<float>& img, char axis, std::uint64_t before, std::uint64_t after, bool is_max),
                   (img, axis, before, after, is_max))

void box_extremum_rows_columns(Kelm<float>& img, std::uint64_t before_x, std::uint64_t after_x,
                               std::uint64_t before_y, std::uint64_t after_y, bool is_max) {
  const std::uint64_t W = img.width, H = img.height;
  const std::uint64_t bx = W < 2 ? 0 : std::min(before_x, W - 1), ax = W < 2 ? 0 : std::min(after_x, W - 1),
                      by = H < 2 ? 0 : std::min(before_y, H - 1), ay = H < 2 ? 0 : std::min(after_y, H - 1);
  if ((bx || ax) && (by || ay) && bx + ax + 1 <= direct_window && by + ay + 1 <= direct_window) {
    box_extremum_planes(img, bx, ax, by, ay, is_max);
    return;
  }
  if (bx || ax) box_extremum_lines(img, 'x', bx, ax, is_max);
  if (by || ay) box_extremum_lines(img, 'y', by, ay, is_max);
}

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
