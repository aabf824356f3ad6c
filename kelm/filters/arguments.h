// Argument rules shared by the filters: axis letters, axis sizes and
// percentages.
#pragma once

#include <algorithm>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace filters_detail {

// Lower-case axis letter, any letter other than x, y and z taken as c.
inline char filter_axis(char axis) {
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  return a == 'x' || a == 'y' || a == 'z' ? a : 'c';
}

template<typename T>
unsigned int axis_size(const Kelm<T>& img, char axis) {
  switch (axis) {
    case 'x': return img.width;
    case 'y': return img.height;
    case 'z': return img.depth;
    default: return img.spectrum;
  }
}

// A negative size is a percentage of the reference.
inline float percentage_of(float value, unsigned int reference) {
  return value < 0 ? static_cast<float>(reference) * value / -100 : value;
}

// max(width, height, depth): the reference of whole-image sizes.
template<typename T>
unsigned int max_whd(const Kelm<T>& img) {
  return std::max(img.width, std::max(img.height, img.depth));
}

}  // namespace filters_detail
}  // namespace kelm

}  // namespace kelm_library
