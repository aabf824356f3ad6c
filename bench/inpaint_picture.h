// The photo-like picture of the inpainting benchmark: 512 x 512 RGB values
// 0 to 255 (a sky with soft clouds above a hill line, a brick wall with
// grainy bricks and mortar below it, a round lamp in front), a 64 x 64 hole
// across the hill line, and 5% of the pixels scattered over the
// whole picture.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelm/core/image.h"

namespace bench_inpaint {

const unsigned int W = 512, H = 512, S = 3;
const unsigned int hole_x = 300, hole_y = 120, hole_size = 64;

// A reproducible hash of a position into [0, 1).
inline float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

// Smooth value noise: hashed lattice values of the given cell size,
// bilinearly blended with a smoothstep.
inline float value_noise(float x, float y, float cell, std::uint32_t salt) {
  const float fx = x / cell, fy = y / cell;
  const float ix = std::floor(fx), iy = std::floor(fy);
  float tx = fx - ix, ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const std::uint32_t X = static_cast<std::uint32_t>(ix), Y = static_cast<std::uint32_t>(iy);
  const float a = hash01(X, Y, salt), b = hash01(X + 1, Y, salt), c = hash01(X, Y + 1, salt),
              d = hash01(X + 1, Y + 1, salt);
  return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

inline void colour_at(unsigned int x, unsigned int y, float* rgb) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float hill = 170 + 40 * std::sin(fx * 0.012f) + 14 * std::sin(fx * 0.041f + 1.3f);
  if (fy < hill) {
    // Sky: a vertical gradient with clouds.
    const float t = fy / 250, cloud = value_noise(fx, fy, 48, 1) * 0.65f + value_noise(fx, fy, 17, 2) * 0.35f;
    const float w = cloud > 0.55f ? (cloud - 0.55f) * 2.2f : 0;
    rgb[0] = (70 + 90 * t) * (1 - w) + 235 * w;
    rgb[1] = (120 + 80 * t) * (1 - w) + 238 * w;
    rgb[2] = (200 + 40 * t) * (1 - w) + 242 * w;
  } else {
    // Brick wall: bricks of 36 x 16 pixels, rows offset by half a brick,
    // mortar lines of 3 pixels, grain and a per-brick tint.
    const unsigned int row = y / 16, shift = (row & 1) * 18, col = (x + shift) / 36;
    const bool is_mortar = y % 16 < 3 || (x + shift) % 36 < 3;
    const float grain = hash01(x, y, 3) - 0.5f, tint = hash01(col, row, 4) - 0.5f,
                stain = value_noise(fx, fy, 23, 5) - 0.5f;
    if (is_mortar) {
      rgb[0] = 196 + 22 * grain;
      rgb[1] = 188 + 22 * grain;
      rgb[2] = 172 + 22 * grain;
    } else {
      rgb[0] = 150 + 40 * tint + 34 * grain + 30 * stain;
      rgb[1] = 72 + 18 * tint + 24 * grain + 16 * stain;
      rgb[2] = 52 + 12 * tint + 20 * grain + 10 * stain;
    }
  }
  // A round lamp in front of the wall, with a soft highlight.
  const float dx = fx - 140, dy = fy - 300, r2 = dx * dx + dy * dy;
  if (r2 < 48 * 48) {
    const float h = std::exp(-((dx + 14) * (dx + 14) + (dy + 16) * (dy + 16)) / 400.0f);
    rgb[0] = 230 + 25 * h;
    rgb[1] = 190 + 60 * h;
    rgb[2] = 90 + 150 * h;
  }
  for (unsigned int c = 0; c < 3; ++c) rgb[c] = rgb[c] < 0 ? 0 : rgb[c] > 255 ? 255 : std::round(rgb[c]);
}

inline bool is_masked(unsigned int x, unsigned int y) {
  if (x >= hole_x && x < hole_x + hole_size && y >= hole_y && y < hole_y + hole_size) return true;
  return hash01(x, y, 99) < 0.05f;
}

// The original picture (planar float values).
inline kelm_library::Kelm<float> original() {
  kelm_library::Kelm<float> img(W, H, 1, S);
  float rgb[3];
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x) {
      colour_at(x, y, rgb);
      for (unsigned int c = 0; c < S; ++c) img(x, y, 0, c) = rgb[c];
    }
  return img;
}

// One case of the benchmark: the original, the mask (1 where a pixel is to
// fill: the hole and the scattered pixels, or the hole alone) and the
// damaged picture (0 there).
struct Picture {
  kelm_library::Kelm<float> original, damaged, mask;
  explicit Picture(bool is_scattered) : original(bench_inpaint::original()), damaged(original), mask(W, H, 1, 1) {
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x) {
        const bool is_hole = x >= hole_x && x < hole_x + hole_size && y >= hole_y && y < hole_y + hole_size;
        const bool m = is_scattered ? is_masked(x, y) : is_hole;
        mask(x, y) = m ? 1.0f : 0.0f;
        if (m)
          for (unsigned int c = 0; c < S; ++c) damaged(x, y, 0, c) = 0;
      }
  }
  // Mean absolute difference to the original over the masked values.
  double error(const kelm_library::Kelm<float>& result) const {
    double sum = 0;
    std::size_t n = 0;
    for (unsigned int c = 0; c < S; ++c)
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x)
          if (mask(x, y) != 0) {
            sum += std::fabs(static_cast<double>(result(x, y, 0, c)) - original(x, y, 0, c));
            ++n;
          }
    return n ? sum / static_cast<double>(n) : 0;
  }
};

}  // namespace bench_inpaint
