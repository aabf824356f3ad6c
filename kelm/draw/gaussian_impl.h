// Gaussian spots: the coefficients of the quadratic form from the inverse of
// the tensor, then one single-precision exponential per pixel of the first
// slice. Included only by instantiation units.
#pragma once

#include <cmath>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"

namespace kelm_library {

template<typename T>
Kelm<double> Kelm<T>::operator/(double value) const {
  Kelm<double> res(*this);
  for (uint64 i = res.size(); i-- > 0;) res[i] /= value;
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_gaussian(float xc, float yc, const Kelm<T>& tensor, const T* color, float opacity) {
  if (is_empty()) return *this;
  if (tensor.width != 2 || tensor.height != 2 || tensor.depth != 1 || tensor.spectrum != 1)
    throw KelmArgumentException(KELM_INSTANCE "draw_gaussian(): Specified tensor (%u,%u,%u,%u,%p) is not a 2x2 "
                                              "matrix.",
                                KELM_INSTANCE_ARGS, tensor.width, tensor.height, tensor.depth, tensor.spectrum,
                                static_cast<const void*>(tensor.data));
  kelm::draw_detail::check_color(*this, color, "draw_gaussian");
  // M = -(T^-1)^2 / 2; its entry in column 0 of row 1 is never read.
  Kelm<T> invT(tensor, false);
  invT.invert(true);
  const Kelm<T> M((invT * invT) / -2.0);
  const float a = static_cast<float>(M(0, 0)), b = 2 * static_cast<float>(M(1, 0)), c = static_cast<float>(M(1, 1));
  const bool is_replace = opacity >= 1;
  const float nopacity = opacity < 0 ? -opacity : opacity, copacity = 1 - (opacity > 0 ? opacity : 0.0f);
  const uint64 plane = static_cast<uint64>(width) * height * depth;
  T* ptrd = data;
  float dy = -yc;
  kelm::Abort_poll poll;
  for (unsigned int y = 0; y < height; ++y, dy += 1) {
    poll(8 * static_cast<uint64>(width));  // an exponential a pixel
    const float ry = (c * dy) * dy;
    float dx = -xc;
    for (unsigned int x = 0; x < width; ++x, dx += 1, ++ptrd) {
      const float g = std::exp(((b * dx) * dy + (a * dx) * dx) + ry);
      T* p = ptrd;
      for (unsigned int k = 0; k < spectrum; ++k, p += plane)
        *p = is_replace ? color[k] * g : *p * copacity + color[k] * (g * nopacity);
    }
  }
  return *this;
}

}  // namespace kelm_library
