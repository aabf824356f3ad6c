// Definitions of the Kelm3d operation members of Kelm<T> for float images:
// they forward to kelm3d_ops.cpp, primitive_conversion.cpp and
// texture_mapping.cpp. Included only by instantiation units.
#pragma once

#include "kelm/core/list.h"
#include "kelm/object3d/kelm3d_ops.h"

namespace kelm_library {

// Connects the class members to the free functions that do the work on the buffer. In-place
// members pass themselves as a non-const float image and return themselves, so calls can be
// chained; this binding restricts them to T = float. The checks and exceptions belong to the
// functions called, and nothing is tested here.
template<typename T> Kelm<T>& Kelm<T>::shift_Kelm3d(float tx, float ty, float tz) {
  kelm::object3d_detail::shift_Kelm3d(*this, tx, ty, tz);
  return *this;
}

template<typename T> Kelm<T>& Kelm<T>::scale_Kelm3d(float sx, float sy, float sz) {
  kelm::object3d_detail::scale_Kelm3d(*this, sx, sy, sz);
  return *this;
}

template<typename T> Kelm<T>& Kelm<T>::rotate_Kelm3d(const Kelm<float>& rot) {
  kelm::object3d_detail::rotate_Kelm3d(*this, rot);
  return *this;
}

template<typename T> Kelm<T>& Kelm<T>::reverse_Kelm3d() {
  kelm::object3d_detail::reverse_Kelm3d(*this);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::color_Kelm3d(float red, float green, float blue, float opacity, bool set_colors,
                               bool set_opacities) {
  kelm::object3d_detail::color_Kelm3d(*this, red, green, blue, opacity, set_colors, set_opacities);
  return *this;
}

// Uses only the list; no image of its own takes part in the merge.
template<typename T> Kelm<T> Kelm<T>::append_Kelm3d(const KelmList<float>& objects) {
  return kelm::object3d_detail::append_Kelm3d(objects);
}

template<typename T> KelmList<T> Kelm<T>::get_split_Kelm3d() const {
  return kelm::object3d_detail::split_Kelm3d(*this);
}

template<typename T> Kelm<T>& Kelm<T>::convert_primitives_Kelm3d(unsigned int mode) {
  kelm::object3d_detail::convert_primitives_Kelm3d(*this, mode);
  return *this;
}

// The vertex image is passed as const, so changes can reach the caller only through the primitives
// and colors lists.
template<typename T>
const Kelm<T>& Kelm<T>::texturize_object3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                                           const Kelm<float>& texture, const Kelm<float>& coords) const {
  kelm::object3d_detail::texturize_object3d(*this, primitives, colors, texture, coords);
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_texturize_Kelm3d(const Kelm<float>& texture, const Kelm<float>& coords) const {
  return kelm::object3d_detail::texturize_Kelm3d(*this, texture, coords);
}

// The textured buffer is built completely before it replaces this one, so an exception during the
// mapping leaves the image as it was, and texture or coords may still be read from it until then.
template<typename T> Kelm<T>& Kelm<T>::texturize_Kelm3d(const Kelm<float>& texture, const Kelm<float>& coords) {
  return get_texturize_Kelm3d(texture, coords).move_to(*this);
}

}  // namespace kelm_library
