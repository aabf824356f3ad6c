// The field functions of the generators over images: the value of channel 0
// at the truncated position (no bounds check: used only on the image's own
// pixel grid), or its bilinear or trilinear interpolation with the position
// clamped into the image.
#pragma once

#include "kelm/core/convert.h"
#include "kelm/core/image.h"

namespace kelm_library {

struct pixel_functor2d {
  const Kelm<float>& img;
  explicit pixel_functor2d(const Kelm<float>& image) : img(image) {}
  float operator()(float x, float y) const {
    return img(kelm::cast<int>(x), kelm::cast<int>(y));
  }
};

struct linear_pixel_functor2d {
  const Kelm<float>& img;
  explicit linear_pixel_functor2d(const Kelm<float>& image) : img(image) {}
  float operator()(float x, float y) const {
    const float mx = img.width ? img.width - 1.0f : 0.0f, my = img.height ? img.height - 1.0f : 0.0f;
    const float fx = x <= 0 ? 0 : x >= mx ? mx : x, fy = y <= 0 ? 0 : y >= my ? my : y;
    const unsigned int ix = kelm::cast<unsigned int>(fx), iy = kelm::cast<unsigned int>(fy);
    const float tx = fx - ix, ty = fy - iy;
    const unsigned int kx = tx > 0 ? ix + 1 : ix, ky = ty > 0 ? iy + 1 : iy;
    const float Icc = img(ix, iy), Inc = img(kx, iy), Icn = img(ix, ky), Inn = img(kx, ky);
    return Icc + tx * (Inc - Icc + ty * (Icc + Inn - Icn - Inc)) + ty * (Icn - Icc);
  }
};

struct pixel_functor3d {
  const Kelm<float>& img;
  explicit pixel_functor3d(const Kelm<float>& image) : img(image) {}
  float operator()(float x, float y, float z) const {
    return img(kelm::cast<int>(x), kelm::cast<int>(y), kelm::cast<int>(z));
  }
};

struct linear_pixel_functor3d {
  const Kelm<float>& img;
  explicit linear_pixel_functor3d(const Kelm<float>& image) : img(image) {}
  float operator()(float x, float y, float z) const { return img.linear_atXYZ_clamped(x, y, z, 0); }
};

}  // namespace kelm_library
