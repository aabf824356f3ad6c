// Box morphology members of Kelm<float>: window placement per axis around
// the line kernel of kelm/filters/morphology_box.cpp. Included only by
// instantiation units.
#pragma once

#include "kelm/core/image.h"
#include "kelm/filters/morphology_box.h"

namespace kelm_library {

namespace kelm {
namespace filters_detail {

// Dilation: s/2 values before the centre, s - s/2 - 1 after it; erosion
// the mirror image.
template<typename T>
void box_morphology(Kelm<T>& img, unsigned int sx, unsigned int sy, unsigned int sz, bool is_dilation) {
  if (img.is_empty() || (sx == 1 && sy == 1 && sz == 1)) return;
  const unsigned int sizes[3] = { sx, sy, sz }, lengths[3] = { img.width, img.height, img.depth };
  std::uint64_t before[3] = { 0, 0, 0 }, after[3] = { 0, 0, 0 };
  for (int k = 0; k < 3; ++k) {
    const std::uint64_t s = sizes[k];
    if (s < 2 || lengths[k] < 2) continue;
    const std::uint64_t half = s / 2, other = s - s / 2 - 1;
    before[k] = is_dilation ? half : other;
    after[k] = is_dilation ? other : half;
  }
  box_extremum_rows_columns(img, before[0], after[0], before[1], after[1], is_dilation);
  if (before[2] || after[2]) box_extremum_lines(img, 'z', before[2], after[2], is_dilation);
}

}  // namespace filters_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::dilate(unsigned int size_x, unsigned int size_y, unsigned int size_z) {
  kelm::filters_detail::box_morphology(*this, size_x, size_y, size_z, true);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::erode(unsigned int size_x, unsigned int size_y, unsigned int size_z) {
  kelm::filters_detail::box_morphology(*this, size_x, size_y, size_z, false);
  return *this;
}

}  // namespace kelm_library
