// The span filler, the integer triangle filler built on it and the flat
// triangle. The filler walks the long edge and the two short edges row by
// row with integer edge steppers and fixes, once per triangle, which of them
// starts each row's span. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/span_batch.h"
#include "kelm/draw/triangle_walk.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// One row segment x0..x1 (cut to the image) of row y, slice 0, every
// channel: the drawn value by the brightness rule, then replaced or blended.
template<typename tc>
void fill_span(Kelm<float>& img, std::int64_t x0, std::int64_t x1, std::int64_t y, const tc* color, float opacity,
               float brightness, float nopacity, float copacity, uint64 whd) {
  const float maxval = color_maxval<tc>();
  const std::int64_t last = static_cast<std::int64_t>(img.width) - 1;
  const std::int64_t nx0 = x0 > 0 ? x0 : 0, nx1 = x1 < last ? x1 : last;
  if (nx1 < nx0) return;
  float* ptr = img.data + nx0 + static_cast<std::int64_t>(img.width) * y;
  for (unsigned int c = 0; c < img.spectrum; ++c, ptr += whd) {
    const float col = static_cast<float>(color[c]);
    const float drawn = brightness == 1 ? col : brightness < 1 ? col * brightness
                                                               : col * (2 - brightness) + maxval * (brightness - 1);
    fill_run(ptr, nx1 - nx0 + 1, opacity >= 1, drawn, copacity, drawn * nopacity);
  }
}

}  // namespace draw_detail
}  // namespace kelm

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::_draw_scanline(int x0, int x1, int y, const tc* color, float opacity, float brightness,
                                 float nopacity, float copacity, unsigned long whd) {
  kelm::draw_detail::fill_span(*this, x0, x1, y, color, opacity, brightness, nopacity, copacity, whd);
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::fill_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, float opacity,
                                float brightness) {
  using namespace kelm::draw_detail;
  const float nb = brightness < 0 ? 0 : brightness > 2 ? 2 : brightness;
  const opacity_mix mix(opacity);
  std::int64_t X0 = x0, Y0 = y0, X1 = x1, Y1 = y1, X2 = x2, Y2 = y2;
  if (Y0 > Y1) std::swap(X0, X1), std::swap(Y0, Y1);
  if (Y0 > Y2) std::swap(X0, X2), std::swap(Y0, Y2);
  if (Y1 > Y2) std::swap(X1, X2), std::swap(Y1, Y2);
  const std::int64_t h = height;
  if (Y2 < 0 || Y0 >= h) return *this;
  // P1 left of the long edge: each span runs from the short walker to the
  // long one; otherwise (collinear vertices too) from the long one.
  const bool is_short_first = static_cast<__int128>(X1 - X0) * (Y2 - Y0) < static_cast<__int128>(X2 - X0) * (Y1 - Y0);
  edge_stepper lw, sw;
  lw.set(X0, X2, Y2 - Y0);
  lw.v = Y0 >= 0 ? X0 : X0 - Y0 * (X2 - X0) / (Y2 - Y0);
  if (Y0 != Y1 && Y1 > 0) sw.set(X0, X1, Y1 - Y0);
  else sw.set(X1, X2, Y2 - Y1);
  sw.v = Y1 < 0 ? X1 - Y1 * (X2 - X1) / (Y2 - Y1)
         : Y0 >= 0 ? (Y0 == Y1 ? X1 : X0)
                   : X0 - Y0 * (X1 - X0) / (Y1 - Y0);
  span_batch<tc> spans(*this, color, opacity, nb, mix.nopacity, mix.copacity);
  Abort_poll poll;
  for (std::int64_t y = Y0 > 0 ? Y0 : 0, ye = Y2 < h - 1 ? Y2 : h - 1; y <= ye; ++y) {
    poll(width);
    if (is_short_first) spans.add(sw.v, lw.v, y);
    else spans.add(lw.v, sw.v, y);
    lw.advance();
    if (y + 1 == Y1) {
      sw.set(X1, X2, Y2 - Y1);
      sw.v = X1;
    } else {
      sw.advance();
    }
  }
  spans.draw();
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, float opacity) {
  if (is_empty()) return *this;
  kelm::draw_detail::check_color(*this, color, "draw_triangle");
  return fill_triangle(x0, y0, x1, y1, x2, y2, color, opacity, 1);
}

}  // namespace kelm_library
