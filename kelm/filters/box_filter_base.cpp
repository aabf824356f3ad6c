// The base form of the box filter's kernels for groups of lines
// (kelm/filters/box_filter_kernels.h), in a unit of its own: each form
// inlines the whole filter for both group widths.
#include "kelm/filters/box_filter_kernels.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {
namespace box_kernels {

namespace {
typedef simd::vfloat4 V;
typedef simd::wide<V>::type Vd;
}  // namespace

KELM_SIMD_UNROLL void box_group_base_narrow(float* X, std::size_t step, std::uint64_t n, int order, bool bc,
                                            unsigned int nb_iter, float boxsize, float* S) {
  box_group<Vd, V, box_lanes / simd::lanes<Vd>::n, box_lanes / simd::lanes<V>::n>(X, step, n, order, bc, nb_iter, boxsize, S);
}

KELM_SIMD_UNROLL void box_group_base_wide(float* X, std::size_t step, std::uint64_t n, int order, bool bc,
                                          unsigned int nb_iter, float boxsize, float* S) {
  box_group<Vd, V, box_wide / simd::lanes<Vd>::n, box_wide / simd::lanes<V>::n>(X, step, n, order, bc, nb_iter, boxsize, S);
}

}  // namespace box_kernels
}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
