// The box filter along lines: a window of any real size split into an odd
// core of full weight and two rim values of fractional weight, a running sum
// in double precision, nb_iter passes, then the first or second difference.
// Lines run in vector lanes, each lane computing what the one-line filter
// computes; a window wider than its line adds the values beyond the ends in
// closed form, to the same bits. This unit walks the lines; the kernels of
// each form are compiled apart (box_filter_avx2.cpp, box_filter_base.cpp).
#include "kelm/filters/box_filter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kelm/filters/box_filter_kernels.h"
#include "kelm/filters/lines.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// Inside one binade every addition rounds on the same spacing u, so it adds
// the same multiple of u (c/u rounded), unless c/u lies halfway between two
// integers: then an addition that rounds on that spacing gives an even
// multiple of u, and from an even one the step is the same every time. So
// once an addition has landed in the binade it started in, the additions
// that stay inside that binade are taken at once.
double repeated_sum(double s, double c, std::uint64_t m) {
  if (!m) return s;
  // A zero, an infinity or NaN: one addition gives the value that all the
  // next ones keep.
  if (c == 0 || !std::isfinite(c) || !std::isfinite(s)) return s + c;
  if (c < 0) {
    // Rounding to nearest is symmetric, but an exact cancellation gives +0.
    const double r = -repeated_sum(-s, -c, m);
    return r == 0 ? 0.0 : r;
  }
  // Significands of a binade, as integers: 2^52 to 2^53 - 1.
  const std::int64_t low = std::int64_t(1) << 52, high = std::int64_t(1) << 53;
  double prev = s;
  s += c;
  --m;
  while (m) {
    if (!std::isfinite(s)) return s;
    const int e = std::ilogb(s);
    if (s != 0 && prev != 0 && e >= DBL_MIN_EXP - 1 && std::ilogb(prev) == e && (prev < 0) == (s < 0)) {
      const double u = std::ldexp(1.0, e - 52);
      const double t = s + c;
      if (t == s) return s;  // c is at most half the spacing: the sum stays
      if (std::ilogb(t) == e && (t < 0) == (s < 0)) {
        // s and the step in units of u (exact: t - s is a multiple of u).
        const std::int64_t S = kelm::cast_saturate<std::int64_t>(std::fabs(s) / u),
                           D = kelm::cast_saturate<std::int64_t>((t - s) / u);
        // Additions whose exact results stay inside the binade, with a
        // margin of one spacing: up to 2^53 - 2 on the way up, down to
        // 2^52 + 1 on the way down toward zero.
        const std::int64_t room = s > 0 ? (high - 2 - S) / D : (S - low - 1) / D;
        if (room > 0) {
          const std::int64_t k = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(room), m));
          s = s > 0 ? static_cast<double>(S + k * D) * u : -static_cast<double>(S - k * D) * u;
          m -= static_cast<std::uint64_t>(k);
          if (!m) break;
        }
      }
    }
    prev = s;
    s += c;
    --m;
  }
  return s;
}


namespace {

using namespace box_kernels;

typedef void group_kernel(float*, std::size_t, std::uint64_t, int, bool, unsigned int, float, float*);

// Every group of lines along axis, narrow ones and wide ones to the kernel
// of their width.
template<typename V>
KELM_SIMD_INLINE void box_filter_lines_body(Kelm<float>& img, char axis, int order, bool bc, unsigned int nb_iter,
                                            float boxsize, group_kernel* narrow, group_kernel* wide) {
  const line_layout l = layout_of(img.width, img.height, img.depth, img.spectrum, axis);
  const unsigned int L = box_lanes;
  Kelm<float> buf(std::max(L, wide_lanes), scratch_positions(l.n, nb_iter, boxsize), 1, 1);
  float* const S = buf.data;
  // Quarter-width wide groups: their state and the ring stay near the
  // processor.
  for_each_line_group<L, V, box_wide>(
      img, axis, [&](auto lanes, float* X, std::size_t step, std::uint64_t n) __attribute__((always_inline)) {
        (decltype(lanes)::value == L ? narrow : wide)(X, step, n, order, bc, nb_iter, boxsize, S);
      });
}

#if KELM_SIMD_HAS_AVX2
KELM_SIMD_AVX2 KELM_SIMD_UNROLL void box_filter_lines_avx2(Kelm<float>& img, char axis, int order, bool bc,
                                                          unsigned int nb_iter, float boxsize) {
  box_filter_lines_body<simd::vfloat>(img, axis, order, bc, nb_iter, boxsize, box_group_avx2_narrow,
                                      box_group_avx2_wide);
}
#endif

KELM_SIMD_UNROLL void box_filter_lines_base(Kelm<float>& img, char axis, int order, bool bc, unsigned int nb_iter,
                                            float boxsize) {
  box_filter_lines_body<simd::vfloat4>(img, axis, order, bc, nb_iter, boxsize, box_group_base_narrow,
                                       box_group_base_wide);
}

}  // namespace

void box_filter_line(float* data, std::uint64_t n, std::uint64_t stride, int order, bool boundary_conditions,
                     unsigned int nb_iter, float boxsize) {
  if (!n) return;
  Kelm<float> S(scratch_positions(n, nb_iter, boxsize), 1, 1, 1);
  box_group<double, float, 1, 1>(data, static_cast<std::size_t>(stride), n, order, boundary_conditions, nb_iter,
                                 boxsize, S.data);
}

void box_filter_lines(Kelm<float>& img, char axis, int order, bool boundary_conditions, unsigned int nb_iter,
                      float boxsize) {
#if KELM_SIMD_HAS_AVX2
  if (simd::has_avx2()) return box_filter_lines_avx2(img, axis, order, boundary_conditions, nb_iter, boxsize);
#endif
  box_filter_lines_base(img, axis, order, boundary_conditions, nb_iter, boxsize);
}

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
