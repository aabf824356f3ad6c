// Dilation and erosion of Kelm<float> by a kernel image, binary or real:
// for every output row, the image rows that the kernel's rows meet (clamped
// to the image, or a row of zeros with zero borders); the columns where
// every tap of a kernel row lies inside the row run in vector lanes, the
// border columns one by one. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace morphology_kernel_detail {

// One output row: the image rows met by the kernel rows (rows[r] against
// krows[r], in kernel order), the tap placement along x and the columns
// x0 to x1 - 1 where every tap lies inside the row. Tap i of a kernel row
// meets column x + first + i (erosion) or x + first - i (dilation).
struct row_task {
  const float* const* rows;
  const float* const* krows;
  std::size_t nrows;
  std::int64_t w, kw, first, x0, x1;
  bool is_neumann;
  float* out;
};

// The running value moves only to a strictly greater (dilation) or smaller
// (erosion) candidate, so a NaN never takes its place.
template<bool is_dilation, typename V> KELM_SIMD_INLINE V better(const V& candidate, const V& current) {
  if (is_dilation) return candidate > current ? candidate : current;
  return candidate < current ? candidate : current;
}

// Image value v at a tap of kernel value k: v itself in binary mode, v + k
// (dilation) or v - k (erosion) in real mode.
template<bool is_dilation, bool is_real, typename V, typename K>
KELM_SIMD_INLINE V candidate(const V& v, const K& k) {
  if (!is_real) return v;
  return is_dilation ? v + k : v - k;
}

template<bool is_dilation> constexpr float start_value() { return is_dilation ? -FLT_MAX : FLT_MAX; }

// Calls f(row, xx, k) for every tap of output column x, in kernel order:
// the image row, the column the tap meets in it (possibly outside the row)
// and the kernel value. Binary mode tests each kernel value and passes over
// the zeros.
template<bool is_dilation, bool is_real, typename F>
KELM_SIMD_INLINE void for_each_tap(const row_task& t, const std::int64_t x, F&& f) {
  const std::int64_t step = is_dilation ? -1 : 1, column0 = x + t.first;
  for (std::size_t r = 0; r < t.nrows; ++r) {
    const float* const row = t.rows[r];
    const float* const kr = t.krows[r];
    for (std::int64_t i = 0; i < t.kw; ++i) {
      const float k = kr[i];
      if (!is_real && k == 0) continue;
      f(row, column0 + step * i, k);
    }
  }
}

// Columns x0 to x1 - 1: four vectors of V at a time, then one, then single
// values.
template<bool is_dilation, bool is_real, typename V>
KELM_SIMD_INLINE void interior_columns(const row_task& t) {
  typedef simd::lanes<V> A;
  const int n = A::n;
  const V start = A::splat(start_value<is_dilation>());
  std::int64_t x = t.x0;
  for (; x + 4 * n <= t.x1; x += 4 * n) {
    V a0 = start, a1 = start, a2 = start, a3 = start;
    for_each_tap<is_dilation, is_real>(
        t, x, [&](const float* const row, const std::int64_t xx, const float k) __attribute__((always_inline)) {
          const V vk = A::splat(k);
          const float* const q = row + xx;
          a0 = better<is_dilation>(candidate<is_dilation, is_real>(A::load(q), vk), a0);
          a1 = better<is_dilation>(candidate<is_dilation, is_real>(A::load(q + n), vk), a1);
          a2 = better<is_dilation>(candidate<is_dilation, is_real>(A::load(q + 2 * n), vk), a2);
          a3 = better<is_dilation>(candidate<is_dilation, is_real>(A::load(q + 3 * n), vk), a3);
        });
    A::store(t.out + x, a0);
    A::store(t.out + x + n, a1);
    A::store(t.out + x + 2 * n, a2);
    A::store(t.out + x + 3 * n, a3);
  }
  for (; x + n <= t.x1; x += n) {
    V a = start;
    for_each_tap<is_dilation, is_real>(
        t, x, [&](const float* const row, const std::int64_t xx, const float k) __attribute__((always_inline)) {
          a = better<is_dilation>(candidate<is_dilation, is_real>(A::load(row + xx), A::splat(k)), a);
        });
    A::store(t.out + x, a);
  }
  for (; x < t.x1; ++x) {
    float a = start_value<is_dilation>();
    for_each_tap<is_dilation, is_real>(
        t, x, [&](const float* const row, const std::int64_t xx, const float k) __attribute__((always_inline)) {
          a = better<is_dilation>(candidate<is_dilation, is_real>(row[xx], k), a);
        });
    t.out[x] = a;
  }
}

// The other columns, every tap's column tested: outside the row it reads
// 0, or the nearest end of the row with nearest-edge borders.
template<bool is_dilation, bool is_real>
inline void border_columns(const row_task& t) {
  const std::int64_t w = t.w;
  for (std::int64_t x = 0; x < w; ++x) {
    if (x == t.x0) x = t.x1;
    if (x >= w) break;
    float a = start_value<is_dilation>();
    for_each_tap<is_dilation, is_real>(t, x, [&](const float* const row, const std::int64_t xx, const float k) {
      const float v = xx >= 0 && xx < w ? row[xx] : !t.is_neumann ? 0.0f : row[xx < 0 ? 0 : w - 1];
      a = better<is_dilation>(candidate<is_dilation, is_real>(v, k), a);
    });
    t.out[x] = a;
  }
}

template<typename V> KELM_SIMD_INLINE void interior_row_body(const row_task& t, bool is_dilation, bool is_real) {
  if (is_dilation) {
    if (is_real) interior_columns<true, true, V>(t);
    else interior_columns<true, false, V>(t);
  } else {
    if (is_real) interior_columns<false, true, V>(t);
    else interior_columns<false, false, V>(t);
  }
}

KELM_SIMD_DISPATCH_INLINE_UNROLLED(void, interior_row, (const row_task& t, bool is_dilation, bool is_real),
                                   (t, is_dilation, is_real))

inline void border_row(const row_task& t, bool is_dilation, bool is_real) {
  if (is_dilation) {
    if (is_real) border_columns<true, true>(t);
    else border_columns<true, false>(t);
  } else {
    if (is_real) border_columns<false, true>(t);
    else border_columns<false, false>(t);
  }
}

// Taps before the centre along an axis of kernel extent k.
inline std::int64_t taps_before(const unsigned int k) { return static_cast<std::int64_t>(k - k / 2 - 1); }

// The image row or slice index met by kernel index i at output index p
// along an axis of size n: outside the image, the nearest one with
// nearest-edge borders, -1 (the row of zeros) without.
inline std::int64_t met_index(const std::int64_t p, const std::int64_t m1, const std::int64_t i, const std::int64_t n,
                              const bool is_dilation, const bool is_neumann) {
  const std::int64_t q = is_dilation ? p + m1 - i : p + i - m1;
  if (q >= 0 && q < n) return q;
  if (!is_neumann) return -1;
  return q < 0 ? 0 : n - 1;
}

// One result channel from an image channel (w x h x d values) and a kernel
// channel. The abort flag is read for every row.
inline void morphology_channel(const float* const img, const unsigned int width, const unsigned int height,
                               const unsigned int depth, const float* const kernel, const unsigned int kwidth,
                               const unsigned int kheight, const unsigned int kdepth, const bool is_dilation,
                               const bool is_neumann, const bool is_real, const float* const zeros,
                               std::vector<const float*>& rows, std::vector<const float*>& krows, float* const out,
                               const std::atomic<bool>& abort_flag) {
  const std::int64_t w = width, h = height, d = depth, kw = kwidth, kh = kheight, kd = kdepth;
  const std::int64_t m1x = taps_before(kwidth), m1y = taps_before(kheight), m1z = taps_before(kdepth);
  const std::int64_t m2x = kw - 1 - m1x;
  // Dilation: taps from x - m2x to x + m1x; erosion: from x - m1x to x + m2x.
  const std::int64_t before = is_dilation ? m2x : m1x, after = is_dilation ? m1x : m2x;
  row_task t;
  t.w = w;
  t.kw = kw;
  t.first = is_dilation ? m1x : -m1x;
  t.x0 = std::min(before, w);
  t.x1 = std::max(t.x0, w - after);
  t.is_neumann = is_neumann;
  for (std::int64_t z = 0; z < d; ++z)
    for (std::int64_t y = 0; y < h; ++y) {
      if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
      rows.clear();
      krows.clear();
      for (std::int64_t l = 0; l < kd; ++l) {
        const std::int64_t zz = met_index(z, m1z, l, d, is_dilation, is_neumann);
        for (std::int64_t j = 0; j < kh; ++j) {
          const std::int64_t yy = zz < 0 ? -1 : met_index(y, m1y, j, h, is_dilation, is_neumann);
          rows.push_back(yy < 0 ? zeros : img + (zz * h + yy) * w);
          krows.push_back(kernel + (l * kh + j) * kw);
        }
      }
      t.rows = rows.data();
      t.krows = krows.data();
      t.nrows = rows.size();
      t.out = out + (z * h + y) * w;
      interior_row(t, is_dilation, is_real);
      border_row(t, is_dilation, is_real);
    }
}

template<typename T>
Kelm<T> morphology(const Kelm<T>& img, const Kelm<T>& kernel, const bool boundary_conditions, const bool is_real,
                   const bool is_dilation) {
  if (img.is_empty() || kernel.is_empty()) return Kelm<T>(img);
  if (!is_real && std::all_of(kernel.data, kernel.data + kernel.size(), [](const T v) { return v == 0; })) {
    if (is_dilation) return Kelm<T>(img);
    return Kelm<T>(img.width, img.height, img.depth, img.spectrum, T(0));
  }
  const unsigned int S = std::max(img.spectrum, kernel.spectrum);
  Kelm<T> res(img.width, img.height, img.depth, S);
  const std::atomic<bool>& abort_flag = kelm::abort_flag();
  // Rows outside the image with zero borders.
  const Kelm<T> zeros = boundary_conditions ? Kelm<T>() : Kelm<T>(img.width, 1, 1, 1, T(0));
  std::vector<const float*> rows, krows;
  rows.reserve(static_cast<std::size_t>(kernel.height) * kernel.depth);
  krows.reserve(rows.capacity());
  for (unsigned int c = 0; c < S; ++c) {
    if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
    morphology_channel(img.data + img.offset(0, 0, 0, c % img.spectrum), img.width, img.height, img.depth,
                       kernel.data + kernel.offset(0, 0, 0, c % kernel.spectrum), kernel.width, kernel.height,
                       kernel.depth, is_dilation, boundary_conditions, is_real, zeros.data, rows, krows,
                       res.data + res.offset(0, 0, 0, c), abort_flag);
  }
  if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
  return res;
}

}  // namespace morphology_kernel_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_dilate(const Kelm<T>& kernel, const bool boundary_conditions, const bool is_real) const {
  return kelm::morphology_kernel_detail::morphology(*this, kernel, boundary_conditions, is_real, true);
}

template<typename T>
Kelm<T> Kelm<T>::get_erode(const Kelm<T>& kernel, const bool boundary_conditions, const bool is_real) const {
  return kelm::morphology_kernel_detail::morphology(*this, kernel, boundary_conditions, is_real, false);
}

template<typename T>
Kelm<T>& Kelm<T>::dilate(const Kelm<T>& kernel, const bool boundary_conditions, const bool is_real) {
  if (is_empty() || kernel.is_empty()) return *this;
  return get_dilate(kernel, boundary_conditions, is_real).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::erode(const Kelm<T>& kernel, const bool boundary_conditions, const bool is_real) {
  if (is_empty() || kernel.is_empty()) return *this;
  return get_erode(kernel, boundary_conditions, is_real).move_to(*this);
}

}  // namespace kelm_library
