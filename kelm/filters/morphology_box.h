// Line kernels of the box morphology: running maxima (dilation) or minima
// (erosion) over a window clipped to the line. Defined in morphology_box.cpp.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// Every line of img along axis ('x', 'y' or 'z'): each value becomes the
// extremum of the line's values from before positions ahead of it to after
// positions past it, the window clipped to the line.
void box_extremum_lines(Kelm<float>& img, char axis, std::uint64_t before, std::uint64_t after, bool is_max);

// The same along x, then along y (a window of no values before or after
// the centre leaves its axis alone): the results of the two passes, with
// the image read and written once when both windows are short.
void box_extremum_rows_columns(Kelm<float>& img, std::uint64_t before_x, std::uint64_t after_x,
                               std::uint64_t before_y, std::uint64_t after_y, bool is_max);

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
