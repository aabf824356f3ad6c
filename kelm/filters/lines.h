// Walks every line of an image along one axis, L lines side by side, so that
// one-dimensional filters run their lines in vector lanes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// Layout of the lines of an image along an axis: n positions per line;
// along y, z and c the lines of one block lie side by side (inner of them,
// one position apart from the next by inner values), and blocks follow one
// another; along x every row is a line.
struct line_layout {
  bool is_x;
  std::uint64_t n, inner, blocks;
};

inline line_layout layout_of(unsigned int w, unsigned int h, unsigned int d, unsigned int s, char axis) {
  line_layout l;
  const std::uint64_t W = w, H = h, D = d, S = s;
  l.is_x = false;
  switch (axis) {
    case 'x': l.is_x = true; l.n = W; l.inner = 1; l.blocks = H * D * S; break;
    case 'y': l.n = H; l.inner = W; l.blocks = D * S; break;
    case 'z': l.n = D; l.inner = W * H; l.blocks = S; break;
    default: l.n = S; l.inner = W * H * D; l.blocks = 1; break;
  }
  return l;
}

// Copies L rows of n values (row j at rows + j*row_step, count of them
// valid, the others read as 0) into lanes[m*L + j], and back, in blocks of
// the vector width of V.
template<unsigned int L, typename V>
KELM_SIMD_INLINE void rows_to_lanes(const float* rows, std::uint64_t row_step, unsigned int count, std::uint64_t n,
                                    float* lanes) {
  const unsigned int B = simd::lanes<V>::n;
  std::uint64_t m = 0;
  if (count == L) {
    for (; m + B <= n; m += B)
      for (unsigned int jb = 0; jb < L; jb += B)
        simd::transpose<V>(rows + jb * row_step + m, row_step, lanes + m * L + jb, L);
  }
  for (; m < n; ++m)
    for (unsigned int j = 0; j < L; ++j) lanes[m * L + j] = j < count ? rows[j * row_step + m] : 0.0f;
}

template<unsigned int L, typename V>
KELM_SIMD_INLINE void lanes_to_rows(const float* lanes, std::uint64_t n, float* rows, std::uint64_t row_step,
                                    unsigned int count) {
  const unsigned int B = simd::lanes<V>::n;
  std::uint64_t m = 0;
  if (count == L) {
    for (; m + B <= n; m += B)
      for (unsigned int jb = 0; jb < L; jb += B)
        simd::transpose<V>(lanes + m * L + jb, L, rows + jb * row_step + m, row_step);
  }
  for (; m < n; ++m)
    for (unsigned int j = 0; j < count; ++j) rows[j * row_step + m] = lanes[m * L + j];
}

// Lines along y, z and c are filtered where they lie, wide_lanes of them
// (or fewer, as the filter asks) side by side, so that each position of a
// group is a long run of memory.
const unsigned int wide_lanes = 256;

template<unsigned int L> using lane_count = std::integral_constant<unsigned int, L>;

// Calls f(lane_count<N>(), lanes, step, n) for groups of N lines of img
// along axis (one of 'x', 'y', 'z', 'c'): lane j of position m is
// lanes[m*step + j]; f filters the N lanes in place (lanes past the
// image's lines hold zeros and are thrown away). Lines along x are
// transposed into a buffer, L at a time, and back; along the other axes
// groups of Wide lines (at most wide_lanes) are filtered in the image and
// the rest, L at a time, in a buffer. The abort flag is polled between
// groups.
template<unsigned int L, typename V, unsigned int Wide = wide_lanes, typename F>
KELM_SIMD_INLINE void for_each_line_group(Kelm<float>& img, char axis, F&& f) {
  static_assert(Wide <= wide_lanes && Wide % L == 0, "wide groups are whole groups of L lanes");
  const line_layout l = layout_of(img.width, img.height, img.depth, img.spectrum, axis);
  float* const data = img.data;
  Kelm<float> buffer(L, static_cast<unsigned int>(l.n), 1, 1);
  float* const buf = buffer.data;
  Abort_poll poll;
  if (l.is_x) {
    for (std::uint64_t r = 0; r < l.blocks; r += L) {
      const unsigned int count = static_cast<unsigned int>(std::min<std::uint64_t>(L, l.blocks - r));
      float* const rows = data + r * l.n;
      rows_to_lanes<L, V>(rows, l.n, count, l.n, buf);
      f(lane_count<L>(), buf, static_cast<std::size_t>(L), l.n);
      lanes_to_rows<L, V>(buf, l.n, rows, l.n, count);
      poll(L * l.n);
    }
    return;
  }
  for (std::uint64_t b = 0; b < l.blocks; ++b) {
    float* const block = data + b * l.n * l.inner;
    std::uint64_t i = 0;
    for (; i + Wide <= l.inner; i += Wide) {
      f(lane_count<Wide>(), block + i, static_cast<std::size_t>(l.inner), l.n);
      poll(Wide * l.n);
    }
    for (; i < l.inner; i += L) {
      poll(L * l.n);
      const unsigned int count = static_cast<unsigned int>(std::min<std::uint64_t>(L, l.inner - i));
      for (std::uint64_t m = 0; m < l.n; ++m) {
        float* const dst = buf + m * L;
        std::memcpy(dst, block + m * l.inner + i, count * sizeof(float));
        if (count < L) std::fill(dst + count, dst + L, 0.0f);
      }
      f(lane_count<L>(), buf, static_cast<std::size_t>(L), l.n);
      for (std::uint64_t m = 0; m < l.n; ++m) std::memcpy(block + m * l.inner + i, buf + m * L, count * sizeof(float));
    }
  }
}

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
