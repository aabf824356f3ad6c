// Flood fill: the region connected to a seed whose values lie within a
// tolerance of the seed's, filled run by run from a stack of seeds (one per
// stretch of fillable neighbours), with 4 or 6 neighbours, or 8 or 26, and
// handed back as a mask. Included only by instantiation units.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"

namespace kelm_library {

template<typename T>
Kelm<T>& Kelm<T>::draw_fill(int x0, int y0, int z0, const float* color, float opacity, Kelm<unsigned char>& region,
                            float tolerance, bool is_high_connectivity) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_fill");
  const std::int64_t W = width, H = height, D = depth;
  if (x0 < 0 || x0 >= W || y0 < 0 || y0 >= H || z0 < 0 || z0 >= D) return *this;
  const std::int64_t wh = W * H, whd = wh * D;
  const unsigned int S = spectrum;
  Kelm<float> reference(1, S, 1, 1);
  for (unsigned int c = 0; c < S; ++c) reference[c] = data[x0 + W * y0 + wh * z0 + whd * c];
  Kelm<unsigned char> mask(width, height, depth, 1, 0);
  unsigned char* const done = mask.data;
  const float tol2 = tolerance * tolerance;
  const float nopacity = opacity < 0 ? -opacity : opacity, copacity = 1 - (opacity > 0 ? opacity : 0.0f);
  // The work stack: entry i at columns i of its three channels.
  Kelm<unsigned int> stack(256, 1, 1, 3);
  unsigned int count = 0;
  const auto push = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    if (count == stack.width) {
      // Grown to 2*count + 1 entries, each keeping its place (a stack of
      // 2^32 - 1 entries cannot grow: that request fails to allocate).
      const uint64 grown = 2 * static_cast<uint64>(count) + 1;
      Kelm<unsigned int> bigger(static_cast<unsigned int>(grown < 0xFFFFFFFFULL ? grown : 0xFFFFFFFFULL),
                                count < 0xFFFFFFFFU ? 1U : 0xFFFFFFFFU, 1, 3);
      for (unsigned int c = 0; c < 3; ++c)
        std::memcpy(bigger.data + static_cast<uint64>(c) * bigger.width, stack.data + static_cast<uint64>(c) * count,
                    sizeof(unsigned int) * count);
      bigger.move_to(stack);
    }
    const unsigned int N = stack.width;
    stack[count] = static_cast<unsigned int>(x);
    stack[count + N] = static_cast<unsigned int>(y);
    stack[count + 2 * N] = static_cast<unsigned int>(z);
    ++count;
  };
  const float* const ref = reference.data;
  const auto is_within = [&](std::int64_t off) {
    float sum = 0;
    for (unsigned int c = 0; c < S; ++c) {
      const float d = data[off + whd * c] - ref[c];
      sum += d * d;
    }
    return tol2 >= sum;
  };
  // Inside the image, not filled yet and within tolerance.
  const auto is_fillable = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= W || y >= H || z >= D) return false;
    const std::int64_t off = x + W * y + wh * z;
    return !done[off] && is_within(off);
  };
  // Straight neighbour: one push per stretch of fillable neighbours.
  const auto straight = [&](std::int64_t x, std::int64_t y, std::int64_t z, bool& flag) {
    if (!is_fillable(x, y, z)) {
      flag = false;
    } else if (!flag) {
      push(x, y, z);
      flag = true;
    }
  };
  const auto diagonal = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    if (!is_fillable(x, y, z)) return false;
    push(x, y, z);
    return true;
  };
  bool fym = false, fyp = false, fzm = false, fzp = false;
  const auto neighbours = [&](std::int64_t xc, std::int64_t y, std::int64_t z, int s) {
    straight(xc, y - 1, z, fym);
    straight(xc, y + 1, z, fyp);
    if (D >= 2) {
      straight(xc, y, z - 1, fzm);
      straight(xc, y, z + 1, fzp);
    }
    if (!is_high_connectivity) return;
    // After the straight checks, the row flags tell whether (xc, y -+ 1, z)
    // is fillable: then its run reaches the diagonals of rows y -+ 1 in the
    // next slices. A flag raised by a diagonal push below says no such thing,
    // so the slice tries look at the flags as they are here.
    const bool is_above_covered = fym, is_below_covered = fyp;
    const auto row_tries = [&](std::int64_t yy, bool& flag) {
      if (xc > 0 && diagonal(xc - 1, yy, z) && s < 0) flag = true;
      if (xc + 1 < W && diagonal(xc + 1, yy, z) && s > 0) flag = true;
    };
    if (y > 0 && !fym) row_tries(y - 1, fym);
    if (y + 1 < H && !fyp) row_tries(y + 1, fyp);
    if (D < 2) return;
    const auto slice_tries = [&](std::int64_t zz, bool& flag) {
      if (diagonal(xc - 1, y, zz) && s < 0) flag = true;
      if (diagonal(xc + 1, y, zz) && s > 0) flag = true;
      if (y > 0 && !is_above_covered) {
        diagonal(xc, y - 1, zz);
        if (xc - 1 >= 0) diagonal(xc - 1, y - 1, zz);
        if (xc + 1 < W) diagonal(xc + 1, y - 1, zz);
      }
      if (y + 1 < H && !is_below_covered) {
        diagonal(xc, y + 1, zz);
        if (xc - 1 >= 0) diagonal(xc - 1, y + 1, zz);
        if (xc + 1 < W) diagonal(xc + 1, y + 1, zz);
      }
    };
    if (z > 0 && !fzm) slice_tries(z - 1, fzm);
    if (z + 1 < D && !fzp) slice_tries(z + 1, fzp);
  };

  abort_poll poll;
  push(x0, y0, z0);
  while (count) {
    poll();
    --count;
    const unsigned int N = stack.width;
    const std::int64_t x = stack[count], y = stack[count + N], z = stack[count + 2 * N];
    const std::int64_t row = W * y + wh * z;
    if (done[x + row]) continue;
    fym = fyp = fzm = fzp = false;
    std::int64_t xc = x;
    for (; xc >= 0 && !done[xc + row] && is_within(xc + row); --xc) neighbours(xc, y, z, -1);
    const std::int64_t x_left = xc + 1;
    fym = fyp = fzm = fzp = false;
    for (xc = x + 1; xc < W && !done[xc + row] && is_within(xc + row); ++xc) neighbours(xc, y, z, 1);
    const std::int64_t x_right = xc - 1;
    if (x_left > x_right) continue;
    for (std::int64_t k = x_left; k <= x_right; ++k) done[k + row] = 1;
    for (unsigned int c = 0; c < S; ++c) {
      float* const p = data + row + whd * c;
      if (opacity == 1)
        for (std::int64_t k = x_left; k <= x_right; ++k) p[k] = color[c];
      else
        for (std::int64_t k = x_left; k <= x_right; ++k) p[k] = p[k] * copacity + color[c] * nopacity;
    }
  }
  mask.move_to(region);
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_draw_fill(int x0, int y0, int z0, const float* color, float opacity, float tolerance,
                               bool is_high_connectivity) const {
  Kelm<T> copy(*this, false);
  Kelm<unsigned char> region;
  copy.draw_fill(x0, y0, z0, color, opacity, region, tolerance, is_high_connectivity);
  return copy;
}

}  // namespace kelm_library
