// Bilinear reading worked in double precision, for the transforms that
// sample a plane at fractional positions: the position folded into the
// image by hand for the clamped (1), periodic (2) and mirror (3) boundary
// conditions, then the four neighbours weighted.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/image.h"

namespace bilinear_reference {

inline double fold(double v, unsigned int size, unsigned int bc) {
  const double n = size;
  if (bc == 2) v -= n * std::floor(v / n);
  if (bc == 3) {
    v -= 2 * n * std::floor(v / (2 * n));
    if (v >= n) v = 2 * n - v - 1;
  }
  return std::min(std::max(v, 0.0), n - 1);
}

inline double at(const kelm_library::Kelm<float>& img, double X, double Y, unsigned int z, unsigned int c,
                 unsigned int bc) {
  X = fold(X, img.width, bc);
  Y = fold(Y, img.height, bc);
  const unsigned int x0 = static_cast<unsigned int>(X), y0 = static_cast<unsigned int>(Y);
  const unsigned int x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
  const double fx = X - x0, fy = Y - y0;
  const auto v = [&](unsigned int x, unsigned int y) { return static_cast<double>(img(x, y, z, c)); };
  return (1 - fy) * ((1 - fx) * v(x0, y0) + fx * v(x1, y0)) + fy * ((1 - fx) * v(x0, y1) + fx * v(x1, y1));
}

}  // namespace bilinear_reference
