// The Gaussian blur front ends of Kelm<float>: one recursive filter pass per
// axis. Included only by instantiation units.
#pragma once

#include "kelm/core/image.h"
#include "kelm/filters/arguments.h"

namespace kelm_library {

namespace kelm {
namespace filters_detail {

// Blurs an image in place by running a one-dimensional recursive filter along one axis after
// another, each pass working on the previous pass's output. The blur() overloads differ in which
// axes they cover and how the deviation is given; blur_axis picks the filter and leaves an axis of
// fewer than two values untouched.
template<typename T>
void blur_axis(Kelm<T>& img, float sigma, char axis, bool boundary_conditions, bool is_gaussian) {
  if (axis_size(img, axis) < 2) return;
  if (is_gaussian) img.vanvliet(sigma, 0, axis, boundary_conditions);
  else img.deriche(sigma, 0, axis, boundary_conditions);
}

}  // namespace filters_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::blur(float sigma_x, float sigma_y, float sigma_z, float sigma_c, bool boundary_conditions,
                       bool is_gaussian) {
  using kelm::filters_detail::blur_axis;
  if (is_empty()) return *this;
  blur_axis(*this, sigma_x, 'x', boundary_conditions, is_gaussian);
  blur_axis(*this, sigma_y, 'y', boundary_conditions, is_gaussian);
  blur_axis(*this, sigma_z, 'z', boundary_conditions, is_gaussian);
  blur_axis(*this, sigma_c, 'c', boundary_conditions, is_gaussian);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::blur(float sigma_x, float sigma_y, float sigma_z, bool boundary_conditions, bool is_gaussian) {
  using kelm::filters_detail::blur_axis;
  if (is_empty()) return *this;
  blur_axis(*this, sigma_x, 'x', boundary_conditions, is_gaussian);
  blur_axis(*this, sigma_y, 'y', boundary_conditions, is_gaussian);
  blur_axis(*this, sigma_z, 'z', boundary_conditions, is_gaussian);
  // Channels are not mixed, unlike in the overload with sigma_c.
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::blur(float sigma, bool boundary_conditions, bool is_gaussian) {
  // Resolved once, before the per-axis passes, so a negative sigma gives all axes the same width:
  // -5 on a 200 x 100 image means 10 for both, where passing it on would give 10 and 5.
  const float s = kelm::filters_detail::percentage_of(sigma, kelm::filters_detail::max_whd(*this));
  return blur(s, s, s, boundary_conditions, is_gaussian);
}

template<typename T>
Kelm<T> Kelm<T>::get_blur(float sigma, bool boundary_conditions, bool is_gaussian) const {
  // The blur writes in place, so it runs on a copy.
  Kelm<T> res(*this, false);
  res.blur(sigma, boundary_conditions, is_gaussian);
  return res;
}

}  // namespace kelm_library
