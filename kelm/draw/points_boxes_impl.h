// Points and filled boxes: the simplest rasterisers, which follow the shared
// rules of kelm/draw/draw_rules.h (empty target, null colour, opacity,
// clipping). Included only by instantiation units.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// The part of [a, b] (either order) inside [0, n - 1]: first index and count
// (0 or less: nothing).
inline std::int64_t clip_range(int a, int b, unsigned int n, std::int64_t& first) {
  // For a = 7, b = -2, n = 5 the result is first 0 and count 5. For a = 8, b = 9 it is first 8,
  // last 4 and count -3, so callers must test the count before using first.
  const std::int64_t lo = a < b ? a : b, hi = a < b ? b : a;
  first = lo > 0 ? lo : 0;
  // n is widened to a signed type before the comparison; against an unsigned 32-bit n, a negative
  // bound could be taken for a huge one.
  const std::int64_t last = hi < static_cast<std::int64_t>(n) - 1 ? hi : static_cast<std::int64_t>(n) - 1;
  return last - first + 1;
}

// The mix of a value box on an integer image: computed in float, truncated
// toward zero and saturated to the type's range (NaN gives 0).
template<typename T> inline T mix_value(T old_value, T value, const opacity_mix& mix) {
  if constexpr (std::is_floating_point<T>::value) {
    return static_cast<T>(mix(static_cast<float>(old_value), static_cast<float>(value)));
  } else {
    // Old 200 and value 255 with copacity 1 and nopacity 0.5 come to 327.5, stored as 255 in an
    // unsigned char.
    return cast_saturate<T>(static_cast<float>(old_value) * mix.copacity + static_cast<float>(value) * mix.nopacity);
  }
}

}  // namespace draw_detail
}  // namespace kelm

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_point(int x0, int y0, int z0, const tc* color, float opacity) {
  if (is_empty()) return *this;
  kelm::draw_detail::check_color(*this, color, "draw_point");
  // Negative coordinates are refused first, so the casts to unsigned that follow keep their value.
  if (x0 < 0 || y0 < 0 || z0 < 0 || static_cast<unsigned int>(x0) >= width ||
      static_cast<unsigned int>(y0) >= height || static_cast<unsigned int>(z0) >= depth)
    return *this;
  const kelm::draw_detail::opacity_mix mix(opacity);
  const uint64 plane = static_cast<uint64>(width) * height * depth;
  T* ptrd = data + offset(static_cast<unsigned int>(x0), static_cast<unsigned int>(y0), static_cast<unsigned int>(z0));
  for (unsigned int c = 0; c < spectrum; ++c, ptrd += plane)
    *ptrd = static_cast<T>(mix(static_cast<float>(*ptrd), static_cast<float>(color[c])));
  return *this;
}

// Both colour boxes below end in this one, which does the clipping for them.
template<typename T>
Kelm<T>& Kelm<T>::draw_rectangle(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1, T value,
                                 float opacity) {
  if (is_empty()) return *this;
  using kelm::draw_detail::clip_range;
  std::int64_t fx, fy, fz, fc;
  const std::int64_t nx = clip_range(x0, x1, width, fx), ny = clip_range(y0, y1, height, fy),
                     nz = clip_range(z0, z1, depth, fz), nc = clip_range(c0, c1, spectrum, fc);
  // One axis without overlap is enough to leave the image untouched; past this test the loops need
  // no bounds checks.
  if (nx <= 0 || ny <= 0 || nz <= 0 || nc <= 0) return *this;
  const kelm::draw_detail::opacity_mix mix(opacity);
  const std::int64_t w = width, wh = w * height, whd = wh * depth;
  kelm::Abort_poll poll;
  for (std::int64_t c = fc; c < fc + nc; ++c)
    for (std::int64_t z = fz; z < fz + nz; ++z)
      for (std::int64_t y = fy; y < fy + ny; ++y) {
        poll(static_cast<uint64>(nx));
        // In an image 10 wide, 5 high and 1 deep, x = 3, y = 2 in channel 1 is at 3 + 2 * 10 + 50
        // = 73.
        T* const row = data + (fx + y * w + z * wh + c * whd);
        if (mix.is_replace) {
          // memset repeats a single byte, so it serves only types of size 1; wider types are
          // filled value by value.
          if constexpr (sizeof(T) == 1) std::memset(static_cast<void*>(row), static_cast<int>(value), static_cast<std::size_t>(nx));
          else for (std::int64_t x = 0; x < nx; ++x) row[x] = value;
        } else {
          for (std::int64_t x = 0; x < nx; ++x) row[x] = kelm::draw_detail::mix_value(row[x], value, mix);
        }
      }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_rectangle(int x0, int y0, int z0, int x1, int y1, int z1, const float* color, float opacity) {
  if (is_empty()) return *this;
  kelm::draw_detail::check_color(*this, color, "draw_rectangle");
  for (unsigned int c = 0; c < spectrum; ++c) {
    // Box corners are int, so the channel index is limited to the largest int before the
    // conversion.
    const int ci = static_cast<int>(c < 0x7FFFFFFFU ? c : 0x7FFFFFFFU);
    // Passing ci for both channel corners makes a box one channel thick, and the extra arguments
    // select the value box.
    draw_rectangle(x0, y0, z0, ci, x1, y1, z1, ci, static_cast<T>(color[c]), opacity);
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_rectangle(int x0, int y0, int x1, int y1, const float* color, float opacity) {
  if (is_empty()) return *this;
  kelm::draw_detail::check_color(*this, color, "draw_rectangle");
  // The last slice index has to fit an int corner too, hence the same limit.
  const int z1 = static_cast<int>(depth - 1 < 0x7FFFFFFFU ? depth - 1 : 0x7FFFFFFFU);
  return draw_rectangle(x0, y0, 0, x1, y1, z1, color, opacity);
}

}  // namespace kelm_library
