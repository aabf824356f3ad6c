// Line kernel of the box morphology: running maxima (dilation) or minima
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

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
