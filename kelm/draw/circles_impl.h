// Circles and ellipses: the outlined circle point by point and the filled
// circle one span per row, both by the integer midpoint algorithm, and the
// ellipse of real radii turned by an angle, rasterised row by row from its
// conic (one square root per row). Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/span_batch.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// One pixel of slice 0 in every channel, when it lies in the image.
template<typename tc>
inline void plot_point(Kelm<float>& img, std::int64_t x, std::int64_t y, const tc* color, const opacity_mix& mix) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  const uint64 whd = static_cast<uint64>(img.width) * img.height * img.depth;
  float* p = img.data + x + static_cast<std::int64_t>(img.width) * y;
  for (unsigned int c = 0; c < img.spectrum; ++c, p += whd) *p = mix(*p, static_cast<float>(color[c]));
}

// Is the circle's box wholly left of, above or below the image? (A box
// wholly right of column 0 in negative x is drawn point by point.)
inline bool is_circle_cut_away(const Kelm<float>& img, std::int64_t x0, std::int64_t y0, std::int64_t r) {
  return r < 0 || x0 - r >= img.width || y0 + r < 0 || y0 - r >= img.height;
}

}  // namespace draw_detail
}  // namespace kelm

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_circle(int x0, int y0, int radius, const tc* color, float opacity, unsigned int pattern) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_circle");
  const std::int64_t X = x0, Y = y0, r = radius;
  if (is_circle_cut_away(*this, X, Y, r)) return *this;
  const opacity_mix mix(opacity);
  if (!r) {
    plot_point(*this, X, Y, color, mix);
    return *this;
  }
  plot_point(*this, X - r, Y, color, mix);
  plot_point(*this, X + r, Y, color, mix);
  plot_point(*this, X, Y - r, color, mix);
  plot_point(*this, X, Y + r, color, mix);
  if (r == 1) return *this;
  // Once x exceeds the distance from the centre to the farthest row (or
  // column), every later point lies outside: the walk ends there.
  const std::int64_t w = width, h = height;
  const std::int64_t far_row = std::max(Y < 0 ? -Y : Y, (h - 1 - Y) < 0 ? Y - h + 1 : h - 1 - Y),
                     far_column = std::max(X < 0 ? -X : X, (w - 1 - X) < 0 ? X - w + 1 : w - 1 - X);
  const std::int64_t far = std::min(far_row, far_column);
  Abort_poll poll;
  for (std::int64_t f = 1 - r, ddFx = 0, ddFy = -2 * r, x = 0, y = r; x < y && x <= far;) {
    poll(4 * static_cast<uint64>(width));
    if (f >= 0) {
      ddFy += 2;
      f += ddFy;
      --y;
    }
    ++x;
    ddFx += 2;
    f += ddFx + 1;
    if (x != y + 1) {
      plot_point(*this, X - y, Y - x, color, mix);
      plot_point(*this, X - y, Y + x, color, mix);
      plot_point(*this, X + y, Y - x, color, mix);
      plot_point(*this, X + y, Y + x, color, mix);
      if (x != y) {
        plot_point(*this, X - x, Y - y, color, mix);
        plot_point(*this, X + x, Y + y, color, mix);
        plot_point(*this, X + x, Y - y, color, mix);
        plot_point(*this, X - x, Y + y, color, mix);
      }
    }
  }
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_circle(int x0, int y0, int radius, const tc* color, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_circle");
  const opacity_mix mix(opacity);
  const std::int64_t X = x0, Y = y0, r = radius, h = height;
  if (is_circle_cut_away(*this, X, Y, r)) return *this;
  span_batch<tc> spans(*this, color, opacity, 1.0f, mix.nopacity, mix.copacity);
  const auto span = [&](std::int64_t half, std::int64_t y) {
    if (y >= 0 && y < h) spans.add(X - half, X + half, y);
  };
  span(r, Y);
  // Every later span lies on a row at least x away from the centre's: the
  // walk ends once x exceeds the distance to the farthest row.
  const std::int64_t far = std::max(Y < 0 ? -Y : Y, (h - 1 - Y) < 0 ? Y - h + 1 : h - 1 - Y);
  Abort_poll poll;
  for (std::int64_t f = 1 - r, ddFx = 0, ddFy = -2 * r, x = 0, y = r; x < y && x <= far;) {
    poll(4 * static_cast<uint64>(width));
    if (f >= 0) {
      span(x, Y - y);
      span(x, Y + y);
      ddFy += 2;
      f += ddFy;
      --y;
    }
    const bool is_apart = y != x;
    ++x;
    ddFx += 2;
    f += ddFx + 1;
    if (is_apart) {
      span(y, Y - x);
      span(y, Y + x);
    }
  }
  spans.draw();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_ellipse(int x0, int y0, float r1, float r2, float angle, const float* color, float opacity,
                               unsigned int pattern) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_ellipse");
  if (r1 <= 0 || r2 <= 0) return draw_point(x0, y0, 0, color, opacity);
  // A whole radius within the int range is a circle.
  if (r1 == r2 && r1 == std::floor(r1) && r1 <= 2147483647.0f) {
    const int radius = kelm::cast<int>(r1);
    return pattern ? draw_circle(x0, y0, radius, color, opacity, pattern) : draw_circle(x0, y0, radius, color, opacity);
  }
  const float ra = std::fabs(r1) - 0.5f, rb = std::fabs(r2) - 0.5f;
  const float theta = static_cast<float>(angle * 3.141592653589793 / 180);
  const float u = std::cos(theta), v = std::sin(theta);
  const float m = ra > rb ? ra : rb;
  const double q1 = m / (ra > 0 ? static_cast<double>(ra) : 1e-6), q2 = m / (rb > 0 ? static_cast<double>(rb) : 1e-6);
  const float l1 = static_cast<float>(q1 * q1), l2 = static_cast<float>(q2 * q2);
  const float ca = l1 * u * u + l2 * v * v, cb = (l1 - l2) * (u * v), cc = l1 * v * v + l2 * u * u;
  // Positions truncated as 32-bit integers (not a number and out of range:
  // the most negative one), then worked in 64 bits.
  const std::int64_t yb = kelm::cast<int>(std::floor(std::sqrt(ca * m * m / (ca * cc - cb * cb)) + 0.5f));
  const std::int64_t Y = y0, h = height;
  const std::int64_t ytop = Y - yb - 1, ybot = Y + yb + 1;
  const std::int64_t ymin = ytop > 0 ? ytop : 0, ymax = ybot < h - 1 ? ybot : h - 1;
  if (ymin > ymax) return *this;
  const opacity_mix mix(opacity);
  span_batch<float> spans(*this, color, opacity, 1.0f, mix.nopacity, mix.copacity);
  const auto span = [&](std::int64_t a, std::int64_t b, std::int64_t y) { spans.add(a, b, y); };
  const float fx0 = static_cast<float>(x0);
  std::int64_t oxmin = 0, oxmax = 0;
  Abort_poll poll;
  for (std::int64_t y = ymin; y <= ymax; ++y) {
    poll(4 * static_cast<uint64>(width));
    const float Yf = y < Y ? static_cast<float>(y - Y) + 0.5f : static_cast<float>(y - Y) - 0.5f;
    const float d = cb * cb * Yf * Yf - (cc * Yf * Yf - m * m) * ca;
    const float s = d > 0 ? std::sqrt(d) / ca : 0, t = Yf * cb / ca;
    const std::int64_t xmin = kelm::cast<int>(std::floor(((fx0 - 0.5f) - t) - s + 0.5f)),
                       xmax = kelm::cast<int>(std::floor(((fx0 + 0.5f) - t) + s + 0.5f));
    if (!pattern) {
      span(xmin, xmax, y);
    } else if (y == ymin) {
      if (Y - yb >= 0) {
        span(xmin, xmax, y);
      } else {
        plot_point(*this, xmin, y, color, mix);
        plot_point(*this, xmax, y, color, mix);
      }
    } else {
      if (xmin < oxmin) span(xmin, oxmin - 1, y);
      else span(oxmin + (oxmin != xmin ? 1 : 0), xmin, y);
      if (xmax < oxmax) span(xmax, oxmax - 1, y);
      else span(oxmax + (oxmax != xmax ? 1 : 0), xmax, y);
      if (y == ybot) span(xmin + 1, xmax - 1, y);
    }
    oxmin = xmin;
    oxmax = xmax;
  }
  spans.draw();
  return *this;
}

}  // namespace kelm_library
