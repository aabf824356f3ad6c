// Lines of one colour: the 2D line of slice 0 (float or byte colours), the
// line between two voxels of a volume, and the outlined rectangle made of 2D
// lines. Each line method keeps its own pattern phase (draw_rules.h).
// Included only by instantiation units.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/line_walk.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// Draws lines by cutting them to the image and then stepping through the pixels that remain,
// writing every channel of each pixel drawn. The 2D line passes its ends through cut_line and
// line_walk to draw_walk; the volume line cuts and steps in its own body, and the rectangle chains
// 2D lines. The dash phase outlives a call: hatch returns a reference to it for a tag type, and
// patterned drawing moves it on. A chain with an unbroken pattern therefore sets init_hatch on its
// first line only.
template<typename tc> struct line2d_tag {};
struct line3d_tag {};

// The pixels of a cut 2D line in every channel of slice 0: the replacing
// and blending, solid and patterned walks as separate loops.
template<typename T>
void draw_walk(Kelm<T>& img, const line_walk& walk, const channel_values& color, const opacity_mix& mix,
               std::uint32_t pattern, std::uint32_t& phase) {
  T* const data = img.data;
  // The cast comes first so that the product is formed in 64 bits. Channel c of the pixel at off
  // is data[off + c * whd].
  const std::int64_t whd = static_cast<std::int64_t>(img.width) * img.height * img.depth;
  const unsigned int spectrum = img.spectrum;
  if (spectrum <= 8 && mix.is_replace && pattern == ~0U) {
    float col[8];
    for (unsigned int c = 0; c < spectrum; ++c) col[c] = color[c];
    if (spectrum == 1) {
      walk.run([&](std::int64_t off, std::int64_t) { data[off] = col[0]; });
    } else if (spectrum == 3) {
      walk.run([&](std::int64_t off, std::int64_t) {
        data[off] = col[0];
        data[off + whd] = col[1];
        data[off + 2 * whd] = col[2];
      });
    } else {
      walk.run([&](std::int64_t off, std::int64_t) {
        for (unsigned int c = 0; c < spectrum; ++c) data[off + c * whd] = col[c];
      });
    }
    return;
  }
  // The drawn part of a blended value, the same for every pixel.
  channel_values part(spectrum);
  // With nopacity 0.25 and copacity 0.75, colour 200 over a stored 100 gives 100 * 0.75 + 50 =
  // 125.
  for (unsigned int c = 0; c < spectrum; ++c) part[c] = color[c] * mix.nopacity;
  const float copacity = mix.copacity;
  const auto replace = [&](std::int64_t off) {
    for (unsigned int c = 0; c < spectrum; ++c) data[off + c * whd] = color[c];
  };
  const auto blend = [&](std::int64_t off) {
    for (unsigned int c = 0; c < spectrum; ++c) {
      T& v = data[off + c * whd];
      v = v * copacity + part[c];
    }
  };
  if (pattern == ~0U) {
    walk.run([&](std::int64_t off, std::int64_t) {
      if (mix.is_replace) replace(off); else blend(off);
    });
    return;
  }
  std::uint32_t h = phase;
  if (mix.is_replace)
    walk.run([&](std::int64_t off, std::int64_t) { if (pattern_step(pattern, h)) replace(off); });
  else
    walk.run([&](std::int64_t off, std::int64_t) { if (pattern_step(pattern, h)) blend(off); });
  phase = h;
}

}  // namespace draw_detail
}  // namespace kelm

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_line(int x0, int y0, int x1, int y1, const tc* color, float opacity, unsigned int pattern,
                            bool init_hatch) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_line");
  std::uint32_t& phase = hatch<line2d_tag<tc>>();
  // Done before the cut, so a line wholly outside still restarts the pattern. Pixels cut away use
  // no bits: from x = -10 to 20 on one row, bit 31 falls on x = 0.
  if (init_hatch) phase = 0x80000000U;
  line_end<0, 0> e0{x0, y0, {}, {}}, e1{x1, y1, {}, {}};
  if (!cut_line(e0, e1, width, height)) return *this;
  const channel_values col(color, spectrum);
  draw_walk(*this, line_walk(e0, e1, width), col, opacity_mix(opacity), pattern, phase);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_line(int x0, int y0, int z0, int x1, int y1, int z1, const float* color, float opacity,
                            unsigned int pattern, bool init_hatch) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_line");
  std::uint32_t& phase = hatch<line3d_tag>();
  if (init_hatch) phase = 0x80000000U;
  // Working ends, cut axis by axis: each cut moves the other two coordinates
  // by quotients computed in single precision and truncated.
  std::int64_t a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
  const std::int64_t size[3] = {width, height, depth};
  // The swap puts the lower end of this axis in a and is not undone, so the walk can start at the
  // end given second: a line along z from 5 to 2 is walked from 2 to 5.
  for (int axis = 0; axis < 3; ++axis) {
    if (a[axis] > b[axis])
      for (int i = 0; i < 3; ++i) {
        const std::int64_t t = a[i];
        a[i] = b[i];
        b[i] = t;
      }
    if (b[axis] < 0 || a[axis] >= size[axis]) return *this;
    if (a[axis] < 0) {
      // For x from -4 to 5 and y from 0 to 9, D is 10 and s is -4; y moves by (10 * -4) / 10 = -4,
      // so the cut end is (0, 4).
      const float D = static_cast<float>((b[axis] + 1) - a[axis]), s = static_cast<float>(a[axis]);
      for (int i = 0; i < 3; ++i)
        if (i != axis) a[i] = moved_by(a[i], (static_cast<float>((b[i] + 1) - a[i]) * s) / D);
      a[axis] = 0;
    }
    if (b[axis] >= size[axis]) {
      const float D = static_cast<float>((b[axis] + 1) - a[axis]), s = static_cast<float>(b[axis] - size[axis]);
      for (int i = 0; i < 3; ++i)
        if (i != axis) b[i] = moved_by(b[i], -((static_cast<float>((a[i] + 1) - b[i]) * s) / D));
      b[axis] = size[axis] - 1;
    }
  }
  const std::int64_t dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  std::int64_t n = dx < 0 ? -dx : dx;
  if ((dy < 0 ? -dy : dy) > n) n = dy < 0 ? -dy : dy;
  // dz needs no sign change: z is the last axis sorted, which leaves a[2] <= b[2].
  if (dz > n) n = dz;
  const float fn = static_cast<float>(n);
  // The longest axis moves one voxel per step: (0,0,0) to (4,2,0) has n = 4 and steps 1, 0.5 and
  // 0. Equal ends give n = 0, where the division is skipped and a single voxel is visited.
  const float px_step = n ? static_cast<float>(dx) / fn : 0, py_step = n ? static_cast<float>(dy) / fn : 0,
              pz_step = n ? static_cast<float>(dz) / fn : 0;
  float px = static_cast<float>(a[0]), py = static_cast<float>(a[1]), pz = static_cast<float>(a[2]);
  const opacity_mix mix(opacity);
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  std::uint32_t h = phase;
  for (std::int64_t t = 0; t <= n; ++t) {
    if (pattern == ~0U || (pattern & h)) {
      // The accumulated position may drift on long lines: voxels outside
      // are not written.
      const std::int64_t x = kelm::cast<std::int64_t>(px), y = kelm::cast<std::int64_t>(py),
                         z = kelm::cast<std::int64_t>(pz);
      if (x >= 0 && y >= 0 && z >= 0 && x < size[0] && y < size[1] && z < size[2]) {
        T* ptrd = data + offset(static_cast<unsigned int>(x), static_cast<unsigned int>(y),
                                static_cast<unsigned int>(z));
        for (unsigned int c = 0; c < spectrum; ++c, ptrd += whd) *ptrd = mix(*ptrd, color[c]);
      }
    }
    px += px_step;
    py += py_step;
    pz += pz_step;
    // The mask moves for solid lines too, unlike in draw_walk, and for voxels not written; pattern
    // 0 leaves it alone. From bit 31, three steps give 0x10000000 and 32 steps bring bit 31 back.
    if (pattern) {
      h >>= 1;
      if (!h) h = 0x80000000U;
      phase = h;
    }
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_rectangle(int x0, int y0, int x1, int y1, const float* color, float opacity,
                                 unsigned int pattern) {
  if (is_empty()) return *this;
  if (y0 == y1) return draw_line(x0, y0, x1, y0, color, opacity, pattern, true);
  if (x0 == x1) return draw_line(x0, y0, x0, y1, color, opacity, pattern, true);
  const int nx0 = x0 < x1 ? x0 : x1, nx1 = x0 < x1 ? x1 : x0, ny0 = y0 < y1 ? y0 : y1, ny1 = y0 < y1 ? y1 : y0;
  draw_line(nx0, ny0, nx1, ny0, color, opacity, pattern, true);
  // Two rows have no side pixels; the right side would run from ny0 + 1 back to ny0 and draw
  // corners again.
  if (ny1 == ny0 + 1) return draw_line(nx1, ny1, nx0, ny1, color, opacity, pattern, false);
  // The sides leave out both corners, so blending touches each border pixel once: (0,0)-(3,2)
  // takes 4 + 1 + 4 + 1 = 10 pixels.
  draw_line(nx1, ny0 + 1, nx1, ny1 - 1, color, opacity, pattern, false);
  draw_line(nx1, ny1, nx0, ny1, color, opacity, pattern, false);
  return draw_line(nx0, ny1 - 1, nx0, ny0 + 1, color, opacity, pattern, false);
}

}  // namespace kelm_library
