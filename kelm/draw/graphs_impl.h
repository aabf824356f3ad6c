// Graphs of value sequences: segments, a Catmull-Rom spline sampled at every
// column or shaded bars between successive values, and a marker on each
// value, all drawn through the points, boxes, lines and circles. Positions
// are worked in floating point and 64 bits, so a value that is not a number
// lands far outside the image instead of wrapping into it. Included only by
// instantiation units.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"

namespace kelm_library {

// Plots a sequence by turning each value into pixel positions and passing them to draw_line,
// draw_rectangle, draw_point and draw_circle; no pixel is written here directly. The scale is
// settled first, then one branch draws the curve or bars, and a last pass sets markers on top.
// Both passes share the row and line lambdas, so a marker takes its height from the same mapping
// as the curve under it.
template<typename T> template<typename t>
Kelm<T>& Kelm<T>::draw_graph(const Kelm<t>& data_values, const float* color, float opacity, unsigned int plot_type,
                             int vertex_type, double ymin, double ymax, unsigned int pattern) {
  using kelm::draw_detail::saturate_int;
  // At least two rows are needed because the scale below divides by height - 1.
  if (is_empty() || height < 2) return *this;
  kelm::draw_detail::check_color(*this, color, "draw_graph");
  const bool is_bars = plot_type == 3;
  Kelm<float> light, dark;
  if (is_bars) {
    light.assign(spectrum, 1, 1, 1);
    dark.assign(spectrum, 1, 1, 1);
    for (unsigned int c = 0; c < spectrum; ++c) {
      // Brightening can overflow to infinity, so the light edge colour is held at the largest
      // finite float.
      const float l = color[c] * 1.2f;
      light[c] = l < 3.4028235e38f ? l : 3.4028235e38f;
      dark[c] = color[c] * 0.4f;
    }
  }
  const uint64 n = data_values.size();
  const t* const v = data_values.data;
  // Vertical scale: the first bound on row 0, the second on the last row.
  double m = ymin, M = ymax;
  // Equal bounds ask for the data's own range, with the maximum put in m so that it lands on row
  // 0. Constant data would still give a zero range, so it is widened by one each way: all values 5
  // give m = 4 and M = 6, and the plot runs along the middle row.
  if (m == M) {
    t vmin;
    const t vmax = data_values.max_min(vmin);
    m = static_cast<double>(vmax);
    M = static_cast<double>(vmin);
    if (m == M) {
      --m;
      ++M;
    }
  }
  // This must come before the code below, which uses n - 1, v[0] and a division by n.
  if (!n) return *this;  // nothing to plot between two given bounds
  // Value units per row, negative when the larger bound is on top: m = 10, M = 0 and height 11
  // give -1, so value 7 falls on row 3.
  const float ca = static_cast<float>(M - m) / static_cast<float>(height - 1);
  const auto row = [&](double value) -> std::int64_t { return kelm::cast<int>((value - m) / ca); };
  // Bars need n slots but curves n - 1 gaps; the floor of 1 keeps a single value from dividing by
  // zero.
  const uint64 steps = (is_bars ? n : n - 1) ? (is_bars ? n : n - 1) : 1;
  const std::int64_t span = is_bars ? width : static_cast<std::int64_t>(width) - 1;
  const std::int64_t w = width;
  kelm::Abort_poll poll;
  const auto line = [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, const float* col,
                        unsigned int pat, bool init) {
    draw_line(saturate_int(xa), saturate_int(ya), saturate_int(xb), saturate_int(yb), col, opacity, pat, init);
  };

  if (plot_type == 1) {
    if (n == 1) {
      const std::int64_t y = row(static_cast<double>(v[0]));
      line(0, y, w - 1, y, color, pattern, true);
    } else {
      // Taking 1 off each scaled position puts the last value on the last column: width 100 with 5
      // values gives columns 0, 24, 49, 74 and 99.
      const float fx = static_cast<float>(width) / static_cast<float>(steps);
      std::int64_t px = 0, py = row(static_cast<double>(v[0]));
      for (uint64 k = 1; k < n; ++k) {
        poll(16);  // a line between two neighbouring points
        const std::int64_t x = kelm::cast<int>(static_cast<float>(k) * fx) - std::int64_t(1),
                           y = row(static_cast<double>(v[k]));
        line(px, py, x, y, color, pattern, k == 1);
        px = x;
        py = y;
      }
    }
  } else if (plot_type == 2) {
    const float fsteps = static_cast<float>(steps), fspan = static_cast<float>(span ? span : 1),
                last = static_cast<float>(n - 1);
    std::int64_t py = 0;
    for (std::int64_t x = 0; x < w; ++x) {
      poll(16);
      // Maps the column back to a fractional index: with width 101 and 5 values, column 30 gives
      // 1.2, so i = 1 and d = 0.2.
      float tx = static_cast<float>(x) * fsteps / fspan;
      tx = tx < 0 ? 0 : tx > last ? last : tx;
      uint64 i = kelm::cast<uint64>(tx);
      if (i > n - 1) i = n - 1;  // n beyond 2^24 rounds in single precision
      const float d = tx - static_cast<float>(i), d2 = d * d, d3 = d * d * d;
      // Neighbours beyond either end are replaced by the end value itself, so no index leaves 0 to
      // n - 1.
      const uint64 p = i ? i - 1 : 0, q = d > 0 && i + 1 < n ? i + 1 : i, a = i + 2 < n ? i + 2 : n - 1;
      const t vp = v[p], vi = v[i], vq = v[q], va = v[a];
      // The cubic yields v[i] at d = 0 and v[q] at d = 1, so the curve passes through the data;
      // neighbours 0, 0, 10, 10 give 5 at d = 0.5.
      const t value = vi + t(0.5) * ((vq - vp) * d + (t(2) * vp - t(5) * vi + t(4) * vq - va) * d2 +
                                     (-vp + t(3) * vi - t(3) * vq + va) * d3);
      const std::int64_t y = row(static_cast<double>(value));
      if (x) line(x - 1, py, x, y, color, pattern, x == 1);
      py = y;
    }
  } else if (is_bars) {
    const float fx = static_cast<float>(width) / static_cast<float>(steps);
    // Bars grow from the row of value 0, which may lie outside the image when the bounds exclude
    // zero.
    const std::int64_t Y0 = row(0);
    const int zmax = saturate_int(static_cast<std::int64_t>(depth) - 1);
    for (uint64 k = 0; k < n; ++k) {
      poll(static_cast<uint64>(width) / n + 64);  // a bar
      const std::int64_t xa = kelm::cast<int>(static_cast<float>(k) * fx),
                         xb = kelm::cast<int>(static_cast<float>(k + 1) * fx) - std::int64_t(1),
                         y = row(static_cast<double>(v[k]));
      draw_rectangle(saturate_int(xa), saturate_int(Y0), 0, saturate_int(xb), saturate_int(y), zmax, color,
                     opacity);
      line(xa, y, xa, Y0, dark.data, ~0U, true);
      // Rows grow downwards, so y <= Y0 means the bar stands above its baseline. The colours swap
      // for a hanging bar, which keeps the upper edge light and the lower one dark.
      line(xa, Y0, xb, Y0, y <= Y0 ? dark.data : light.data, ~0U, true);
      line(xb, y, xb, Y0, light.data, ~0U, true);
      line(xa, y, xb, y, y <= Y0 ? light.data : dark.data, ~0U, true);
    }
  }

  // The remainder keeps the sign of vertex_type, so negative values draw no marker, just as
  // multiples of 8 do.
  const int kind = vertex_type % 8;
  if (kind > 0) {
    const float fv = static_cast<float>(span) / static_cast<float>(steps);
    // Half a slot centres markers on their bars: width 100 with 4 bars gives an offset of 12 and
    // markers at 12, 37, 62 and 87.
    const std::int64_t dx = is_bars ? static_cast<std::int64_t>(width / (2 * n)) : 0;
    for (uint64 k = 0; k < n; ++k) {
      poll(64);  // a vertex mark
      const std::int64_t X = kelm::cast<int>(static_cast<float>(k) * fv + static_cast<float>(dx)),
                         Y = row(static_cast<double>(v[k]));
      switch (kind) {
        case 1: draw_point(saturate_int(X), saturate_int(Y), 0, color, opacity); break;
        case 2:
          line(X - 3, Y, X + 3, Y, color, ~0U, true);
          line(X, Y - 3, X, Y + 3, color, ~0U, true);
          break;
        case 3:
          line(X - 3, Y - 3, X + 3, Y + 3, color, ~0U, true);
          line(X - 3, Y + 3, X + 3, Y - 3, color, ~0U, true);
          break;
        case 4: draw_circle(saturate_int(X), saturate_int(Y), 3, color, opacity); break;
        case 5: draw_circle(saturate_int(X), saturate_int(Y), 3, color, opacity, ~0U); break;
        case 6:
          draw_rectangle(saturate_int(X - 3), saturate_int(Y - 3), saturate_int(X + 3), saturate_int(Y + 3), color,
                         opacity, ~0U);
          break;
        default:
          line(X, Y - 4, X + 4, Y, color, ~0U, true);
          line(X + 4, Y, X, Y + 4, color, ~0U, true);
          line(X, Y + 4, X - 4, Y, color, ~0U, true);
          line(X - 4, Y, X, Y - 4, color, ~0U, true);
      }
    }
  }
  return *this;
}

}  // namespace kelm_library
