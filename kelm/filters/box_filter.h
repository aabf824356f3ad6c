// Line kernel of the box filter: running means over a window of real size,
// repeated, then an optional first or second difference. Defined in
// box_filter.cpp.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// The sum s + c + c + ... with c added m times, rounded to nearest after
// each addition as a loop would do it, in a time that grows with the number
// of binades the sum goes through instead of with m: the window of a box
// far wider than its line sums the values beyond the line's ends this way.
double repeated_sum(double s, double c, std::uint64_t m);

// One line of n values, stride apart.
void box_filter_line(float* data, std::uint64_t n, std::uint64_t stride, int order, bool boundary_conditions,
                     unsigned int nb_iter, float boxsize);

// Every line of img along axis ('x', 'y', 'z' or 'c').
void box_filter_lines(Kelm<float>& img, char axis, int order, bool boundary_conditions, unsigned int nb_iter,
                      float boxsize);

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
