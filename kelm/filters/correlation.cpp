// Correlation of an image channel with a kernel channel: for every output
// row, the list of image rows that the kernel's rows meet (clamped to the
// image, or left out when outside with zero borders); the columns where the
// whole kernel row fits run in vector lanes, the border columns one by one.
#include "kelm/filters/correlation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/simd.h"

// Slides a small kernel over one image channel and writes a sum of products per pixel, optionally
// normalised. For each output row, correlate_channel builds two parallel lists, image row pointers
// and the kernel rows they meet, with the y and z borders already settled, so the column loops
// only deal with x. The lists go to interior_row, which picks the plain or the energy-summing form
// of interior_columns, then to a scalar loop for the columns near the left and right edges. Both
// take the taps in the same order, and together they must write each column of the row.
KELM_SIMD_KERNELS

namespace kelm_library {
namespace kelm {
namespace filters_detail {

namespace {

// A flat zero neighbourhood or kernel gives M = 0, and the result is 0 instead of a division by
// zero. With s = 6, e = 4 and kernel_energy = 9, M is 36 and the result 6 / 6 = 1.
KELM_SIMD_INLINE float normalized(float s, float e, float kernel_energy) {
  const float M = e * kernel_energy;
  return M != 0 ? s / std::sqrt(M) : 0.0f;
}

// Columns x0 to x1 - 1 (x0 >= m1x), where every tap of every row lies
// inside the row: four vectors of V at a time, then one, then single
// values, every value summed in the same order.
template<bool is_normalized, typename V>
KELM_SIMD_INLINE void interior_columns(const float* const* rows, const float* const* krows, std::size_t nrows,
                                       unsigned int kw, std::int64_t m1x, std::int64_t x0, std::int64_t x1,
                                       float kernel_energy, float* out) {
  typedef simd::lanes<V> A;
  const int w = A::n;
  std::int64_t x = x0;
  for (; x + 4 * w <= x1; x += 4 * w) {
    V s0 = A::splat(0), s1 = s0, s2 = s0, s3 = s0, e0 = s0, e1 = s0, e2 = s0, e3 = s0;
    for (std::size_t r = 0; r < nrows; ++r) {
      // p is the image column under tap 0 for output column x. Lanes are neighbouring output
      // columns, so lane j of tap i reads p[i + j]; this stays inside the row only because x1
      // stops where the last tap still fits.
      const float* const p = rows[r] + (x - m1x);
      const float* const kr = krows[r];
      for (unsigned int i = 0; i < kw; ++i) {
        const V k = A::splat(kr[i]);
        const V v0 = A::load(p + i), v1 = A::load(p + i + w), v2 = A::load(p + i + 2 * w), v3 = A::load(p + i + 3 * w);
        s0 += k * v0; s1 += k * v1; s2 += k * v2; s3 += k * v3;
        // The energy takes in each tap's image value, even where the kernel value is 0.
        if (is_normalized) { e0 += v0 * v0; e1 += v1 * v1; e2 += v2 * v2; e3 += v3 * v3; }
      }
    }
    if (!is_normalized) {
      A::store(out + x, s0); A::store(out + x + w, s1); A::store(out + x + 2 * w, s2); A::store(out + x + 3 * w, s3);
    } else {
      // Room for four vectors of at most 8 lanes; a wider V needs larger arrays here and in the
      // single-vector loop.
      float s[4 * 8], e[4 * 8];
      A::store(s, s0); A::store(s + w, s1); A::store(s + 2 * w, s2); A::store(s + 3 * w, s3);
      A::store(e, e0); A::store(e + w, e1); A::store(e + 2 * w, e2); A::store(e + 3 * w, e3);
      for (int j = 0; j < 4 * w; ++j) out[x + j] = normalized(s[j], e[j], kernel_energy);
    }
  }
  for (; x + w <= x1; x += w) {
    V s0 = A::splat(0), e0 = s0;
    for (std::size_t r = 0; r < nrows; ++r) {
      const float* const p = rows[r] + (x - m1x);
      const float* const kr = krows[r];
      for (unsigned int i = 0; i < kw; ++i) {
        const V v0 = A::load(p + i);
        s0 += A::splat(kr[i]) * v0;
        if (is_normalized) e0 += v0 * v0;
      }
    }
    if (!is_normalized) {
      A::store(out + x, s0);
    } else {
      float s[8], e[8];
      A::store(s, s0); A::store(e, e0);
      for (int j = 0; j < w; ++j) out[x + j] = normalized(s[j], e[j], kernel_energy);
    }
  }
  // Fewer than w columns are left. Another vector would write past x1 and could read beyond the
  // row.
  for (; x < x1; ++x) {
    float s = 0, e = 0;
    for (std::size_t r = 0; r < nrows; ++r) {
      const float* const p = rows[r] + (x - m1x);
      const float* const kr = krows[r];
      for (unsigned int i = 0; i < kw; ++i) {
        const float v = p[i];
        s += kr[i] * v;
        if (is_normalized) e += v * v;
      }
    }
    out[x] = is_normalized ? normalized(s, e, kernel_energy) : s;
  }
}

template<typename V>
KELM_SIMD_INLINE void interior_row_body(const float* const* rows, const float* const* krows, std::size_t nrows,
                                        unsigned int kw, std::int64_t m1x, std::int64_t x0, std::int64_t x1,
                                        bool is_normalized, float kernel_energy, float* out) {
  // The run-time flag becomes a template argument here, so the tap loops carry no test for it.
  if (is_normalized) interior_columns<true, V>(rows, krows, nrows, kw, m1x, x0, x1, kernel_energy, out);
  else interior_columns<false, V>(rows, krows, nrows, kw, m1x, x0, x1, kernel_energy, out);
}

KELM_SIMD_DISPATCH(interior_row,
                   (const float* const* rows, const float* const* krows, std::size_t nrows, unsigned int kw,
                    std::int64_t m1x, std::int64_t x0, std::int64_t x1, bool is_normalized, float kernel_energy,
                    float* out),
                   (rows, krows, nrows, kw, m1x, x0, x1, is_normalized, kernel_energy, out))

}  // namespace

// out must not overlap img, since later rows still read image rows whose outputs are already
// written. An abort throws midway and leaves out partly filled.
void correlate_channel(const float* img, const float* kernel, const correlation_geometry& g,
                       bool boundary_conditions, bool is_normalized, float kernel_energy, float* out,
                       const std::atomic<bool>& abort_flag) {
  const std::int64_t w = g.w, h = g.h, d = g.d, kw = g.kw, kh = g.kh, kd = g.kd;
  // Taps after the centre. With w = 10, kw = 5 and m1x = 2, m2x is 2, so columns 2 to 7 are
  // interior and 0, 1, 8 and 9 are border. With w = 3, x1 equals x0 and all columns are border.
  const std::int64_t m1x = g.m1x, m1y = g.m1y, m1z = g.m1z, m2x = kw - 1 - m1x;
  // Columns where the whole kernel row fits.
  const std::int64_t x0 = std::min(m1x, w), x1 = std::max(x0, w - m2x);
  std::vector<const float*> rows, krows;
  // One entry per kernel row is the most a pixel row can need, so the lists never grow inside the
  // loops.
  rows.reserve(static_cast<std::size_t>(kh * kd));
  krows.reserve(rows.capacity());
  for (std::int64_t z = 0; z < d; ++z)
    for (std::int64_t y = 0; y < h; ++y) {
      if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
      rows.clear();
      krows.clear();
      for (std::int64_t l = 0; l < kd; ++l) {
        std::int64_t zz = z + l - m1z;
        if (zz < 0 || zz >= d) {
          if (!boundary_conditions) continue;
          zz = zz < 0 ? 0 : d - 1;
        }
        for (std::int64_t j = 0; j < kh; ++j) {
          std::int64_t yy = y + j - m1y;
          if (yy < 0 || yy >= h) {
            if (!boundary_conditions) continue;
            yy = yy < 0 ? 0 : h - 1;
          }
          const float* const row = img + (zz * h + yy) * w;
          // The two lists must stay in step. For y = 0, kh = 3, m1y = 1 and h > 1, nearest borders
          // pair image rows 0, 0, 1 with kernel rows 0, 1, 2; zero borders keep only rows 0, 1
          // with kernel rows 1, 2.
          rows.push_back(row);
          krows.push_back(kernel + (l * kh + j) * kw);
        }
      }
      float* const o = out + (z * h + y) * w;
      const std::size_t nrows = rows.size();
      interior_row(rows.data(), krows.data(), nrows, g.kw, m1x, x0, x1, is_normalized, kernel_energy, o);
      // Border columns, every tap tested.
      for (std::int64_t x = 0; x < w; ++x) {
        // Jumps over the interior already written. The next test is needed because x1 may equal w,
        // and o[w] belongs to the next row.
        if (x == x0) x = x1;
        if (x >= w) break;
        float s = 0, e = 0;
        for (std::size_t r = 0; r < nrows; ++r) {
          const float* const row = rows[r];
          const float* const kr = krows[r];
          for (std::int64_t i = 0; i < kw; ++i) {
            std::int64_t xx = x + i - m1x;
            if (xx < 0 || xx >= w) {
              if (!boundary_conditions) continue;
              xx = xx < 0 ? 0 : w - 1;
            }
            const float v = row[xx];
            s += kr[i] * v;
            if (is_normalized) e += v * v;
          }
        }
        o[x] = is_normalized ? normalized(s, e, kernel_energy) : s;
      }
    }
}

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
