// Polygons from a point set (row 0 x, row 1 y, row 2 z): the outline as a
// chain of lines with one running dash pattern, and the fill, rasterised row
// by row from the sorted crossings of its edges, each pixel drawn once.
// Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/span_batch.h"
#include "kelm/draw/triangles_impl.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

template<typename T>
[[noreturn]] void invalid_point_set(const Kelm<T>& img) {
  throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::draw_polygon(): Invalid specified point "
                              "set.",
                              img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                              shared_word(img.is_shared), Kelm<T>::pixel_type());
}

}  // namespace draw_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::draw_polygon(const Kelm<int>& points, const float* color, float opacity, unsigned int pattern) {
  using namespace kelm::draw_detail;
  if (is_empty() || !points.data) return *this;
  const uint64 N = points.width;
  if (N < 3) return *this;
  if (points.height < 2) invalid_point_set(*this);
  const int* const px = points.data;
  const int* const py = px + points.width;
  const bool is_3d = points.height >= 3;
  const int* const pz = is_3d ? py + points.width : nullptr;
  // The points without consecutive repeats.
  Kelm<int> kept(points.width, is_3d ? 3 : 2, 1, 1);
  int* const kx = kept.data;
  int* const ky = kx + points.width;
  int* const kz = is_3d ? ky + points.width : nullptr;
  uint64 M = 0;
  for (uint64 i = 0; i < N; ++i) {
    if (M && px[i] == kx[M - 1] && py[i] == ky[M - 1] && (!is_3d || pz[i] == kz[M - 1])) continue;
    kx[M] = px[i];
    ky[M] = py[i];
    if (is_3d) kz[M] = pz[i];
    ++M;
  }
  Abort_poll poll;
  for (uint64 k = 1; k < M; ++k) {
    poll(static_cast<uint64>(width) + height);  // a line
    if (is_3d) draw_line(kx[k - 1], ky[k - 1], kz[k - 1], kx[k], ky[k], kz[k], color, opacity, pattern, k == 1);
    else draw_line(kx[k - 1], ky[k - 1], kx[k], ky[k], color, opacity, pattern, k == 1);
  }
  if (is_3d) draw_line(kx[M - 1], ky[M - 1], kz[M - 1], kx[0], ky[0], kz[0], color, opacity, pattern, false);
  else draw_line(kx[M - 1], ky[M - 1], kx[0], ky[0], color, opacity, pattern, false);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_polygon(const Kelm<int>& points, const float* color, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || !points.data) return *this;
  check_color(*this, color, "draw_polygon");
  // Only the first two rows are read: a set of one row is refused.
  if (points.height < 2) invalid_point_set(*this);
  const std::int64_t N = points.width;
  const int* const px = points.data;
  const int* const py = px + points.width;
  if (N == 1) return draw_point(px[0], py[0], 0, color, opacity);
  if (N == 2) return draw_line(px[0], py[0], px[1], py[1], color, opacity, ~0U, true);
  if (N == 3) return fill_triangle(px[0], py[0], px[1], py[1], px[2], py[2], color, opacity, 1);
  int xmin = px[0], xmax = px[0], ymin = py[0], ymax = py[0];
  for (std::int64_t i = 1; i < N; ++i) {
    xmin = std::min(xmin, px[i]);
    xmax = std::max(xmax, px[i]);
    ymin = std::min(ymin, py[i]);
    ymax = std::max(ymax, py[i]);
  }
  const std::int64_t w = width, h = height;
  if (xmax < 0 || ymax < 0 || xmin >= w || ymin >= h) return *this;
  if (ymin == ymax) return draw_line(xmin, ymin, xmax, ymin, color, opacity, ~0U, true);
  const std::int64_t ylo = ymin > 0 ? ymin : 0, yhi = ymax < h - 1 ? ymax : h - 1, rows = yhi - ylo + 1;

  // The edge walk, run twice: first counting the crossings of each row, then
  // storing them. An edge adds one crossing to each row of a run of rows; only
  // the rows of the image are visited.
  Abort_poll poll;
  const auto walk = [&](auto&& add) {
    std::int64_t n = 0, nn = 1;
    for (;;) {
      poll(64);  // an edge
      std::int64_t an = (nn + 1) % N;
      const std::int64_t x0 = px[n], y0 = py[n];
      if (py[nn] == y0 && py[an] == y0)
        do {
          nn = an;
          an = (an + 1) % N;
        } while (py[an] == y0);
      const std::int64_t x1 = px[nn], y1 = py[nn];
      std::int64_t tn = an;
      while (py[tn] == y1) tn = (tn + 1) % N;
      const std::int64_t y2 = py[tn];
      if (y0 != y1) {
        const std::int64_t step = y1 > y0 ? 1 : -1, tmax = y1 > y0 ? y1 - y0 : y0 - y1;
        const std::int64_t tend = ((y2 > y1) - (y2 < y1)) == step ? tmax - 1 : tmax;
        // Rows y0 + t*step for t in [0, tend], within ylo..yhi.
        std::int64_t t0, t1;
        if (step > 0) {
          t0 = ylo - y0;
          t1 = yhi - y0;
        } else {
          t0 = y0 - yhi;
          t1 = y0 - ylo;
        }
        if (t0 < 0) t0 = 0;
        if (t1 > tend) t1 = tend;
        for (std::int64_t t = t0; t <= t1; ++t)
          add(y0 + t * step - ylo, x0 + static_cast<std::int64_t>((static_cast<__int128>(t) * (x1 - x0)) / tmax));
      }
      if (nn > n) {
        n = nn;
        nn = an;
      } else {
        break;
      }
    }
  };
  // Crossings of row r at [start[r], end[r]) of one table.
  Kelm<uint64> start(static_cast<unsigned int>(rows), 1, 1, 1, 0);
  walk([&](std::int64_t row, std::int64_t) { ++start[static_cast<uint64>(row)]; });
  uint64 total = 0;
  for (std::int64_t r = 0; r < rows; ++r) {
    const uint64 n = start[r];
    start[r] = total;
    total += n;
  }
  if (!total) return *this;
  const uint64 table_width = 65536, table_height = (total + table_width - 1) / table_width;
  Kelm<int> crossings(static_cast<unsigned int>(table_width),
                      static_cast<unsigned int>(table_height > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : table_height), 1, 1);
  Kelm<uint64> end(start, false);
  walk([&](std::int64_t row, std::int64_t x) { crossings[end[row]++] = static_cast<int>(x); });

  const opacity_mix mix(opacity);
  span_batch<float> spans(*this, color, opacity, 1.0f, mix.nopacity, mix.copacity);
  for (std::int64_t r = 0; r < rows; ++r) {
    poll(static_cast<uint64>(w));
    int* const b = crossings.data + start[r];
    int* const e = crossings.data + end[r];
    std::sort(b, e);
    // A pixel shared by two adjacent spans is drawn once.
    std::int64_t last = w;
    for (int* p = b; p + 1 < e; p += 2) {
      std::int64_t a = p[0];
      const std::int64_t c = p[1];
      if (a == last) ++a;
      spans.add(a, c, ylo + r);
      last = c;
    }
  }
  spans.draw();
  return *this;
}

}  // namespace kelm_library
