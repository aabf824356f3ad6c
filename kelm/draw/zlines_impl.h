// Depth-buffered and textured lines: the pixels of the 2D line (same cut and
// walk, line_walk.h), each end carrying 1/z and, for textured lines, the
// texture coordinates (as integers on screen, or divided by z for the
// perspective forms). Pixel values come from the end values by the pixel's
// index, not by repeated addition. Included only by instantiation units.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/line_walk.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// Each of the four line drawers turns its two ends into records of 1/z, texture coordinates or
// both, cuts them to the image, then walks the remaining pixels and works out each value from the
// index k. The empty tag types pick the pattern word, one per drawer and colour or texture type,
// which is read before the walk and stored after it so that a dash pattern can run on into the
// next call. Early returns, checks and the texture copy come before that word is touched, and the
// cut comes before the walk. The two perspective drawers share one walk and differ there only in
// whether a depth buffer is passed.
template<typename tc> struct zline_tag {};
template<typename tc> struct texture_line_tag {};
template<typename tc> struct perspective_line_tag {};
template<typename tc> struct zperspective_line_tag {};

// Writes the texel at toff into every channel of the target at off.
template<typename T, typename tc>
inline void put_texel(T* data, std::int64_t off, std::int64_t whd, unsigned int spectrum, const tc* tex,
                      std::int64_t toff, std::int64_t twh, const opacity_mix& mix) {
  // The texture needs at least as many channels as the target, since the loop runs over the
  // target's spectrum and indexes both by the same c.
  if (mix.is_replace) {
    for (unsigned int c = 0; c < spectrum; ++c) data[off + c * whd] = static_cast<float>(tex[toff + c * twh]);
  } else {
    for (unsigned int c = 0; c < spectrum; ++c) {
      T& v = data[off + c * whd];
      v = v * mix.copacity + static_cast<float>(tex[toff + c * twh]) * mix.nopacity;
    }
  }
}

// The perspective textured line, with or without a depth buffer (zbuffer
// null), on the cut ends; phase is the method's pattern word.
template<typename T, typename tc>
void draw_perspective_walk(Kelm<T>& img, float* zbuffer, const line_end<3, 0>& e0, const line_end<3, 0>& e1,
                           const Kelm<tc>& texture, float opacity, std::uint32_t pattern, std::uint32_t& phase) {
  const line_walk walk(e0, e1, img.width);
  // At least 1, so a line of a single pixel divides by 1 and keeps the values of its first end.
  const float M = static_cast<float>(walk.D > 1 ? walk.D : 1);
  const float d[3] = {e1.f[0] - e0.f[0], e1.f[1] - e0.f[1], e1.f[2] - e0.f[2]};
  const opacity_mix mix(opacity);
  // The target's channel stride includes its depth, while the texture's is one width by height
  // plane, so the texture is read as a single slice.
  const std::int64_t whd = static_cast<std::int64_t>(img.width) * img.height * img.depth,
                     twh = static_cast<std::int64_t>(texture.width) * texture.height;
  std::uint32_t h = phase;
  walk.run([&](std::int64_t off, std::int64_t k) {
    // The pattern is stepped before the depth test, so hidden pixels use up their share of it and
    // the dashes don't shift where the line passes behind something.
    const bool is_on = pattern == ~0U || pattern_step(pattern, h);
    if (!is_on) return;
    const float fk = static_cast<float>(k);
    const float iz = (fk * d[0]) / M + e0.f[0];
    if (zbuffer) {
      // A larger 1/z is nearer and a tie passes, so the later of two equal lines wins. The negated
      // form also rejects a NaN depth.
      if (!(iz >= zbuffer[off])) return;
      zbuffer[off] = iz;
    }
    const float txz = (fk * d[1]) / M + e0.f[1], tyz = (fk * d[2]) / M + e0.f[2];
    // 1/z and tx/z run evenly on screen, tx itself doesn't, hence the division at each pixel. With
    // z from 1 to 3 and tx from 0 to 30, the middle pixel has 1/z = 2/3 and tx/z = 5, giving tx =
    // 7.5 rather than 15.
    const std::int64_t toff = texel_offset(texture, kelm::cast<int>(txz / iz), kelm::cast<int>(tyz / iz));
    put_texel(img.data, off, whd, img.spectrum, texture.data, toff, twh, mix);
  });
  // A full pattern never steps h, and the stored word is left as it was.
  if (pattern != ~0U) phase = h;
}

}  // namespace draw_detail
}  // namespace kelm

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_line(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1,
                            const tc* color, float opacity, unsigned int pattern, bool init_hatch) {
  using namespace kelm::draw_detail;
  // Depths must be positive because 1/z is taken below. This return comes before the checks and
  // the pattern reset, so such a call changes nothing.
  if (is_empty() || z0 <= 0 || z1 <= 0) return *this;
  check_color(*this, color, "draw_line");
  check_zbuffer(*this, zbuffer, "draw_line");
  std::uint32_t& phase = hatch<zline_tag<tc>>();
  // Done before the cut, so a line wholly outside the image still restarts the pattern.
  if (init_hatch) phase = 0x80000000U;
  line_end<1, 0> e0{x0, y0, {1 / z0}, {}}, e1{x1, y1, {1 / z1}, {}};
  if (!cut_line(e0, e1, width, height)) return *this;
  const line_walk walk(e0, e1, width);
  const float izS = e0.f[0], diz = e1.f[0] - izS, M = static_cast<float>(walk.D > 1 ? walk.D : 1);
  const channel_values col(color, spectrum);
  const opacity_mix mix(opacity);
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth;
  float* const zb = zbuffer.data;
  std::uint32_t h = phase;
  walk.run([&](std::int64_t off, std::int64_t k) {
    const bool is_on = pattern == ~0U || pattern_step(pattern, h);
    // With z from 2 to 4 and M = 10, pixel 5 gets (5 * -0.25) / 10 + 0.5 = 0.375, a depth of about
    // 2.67 and not 3.
    const float iz = (static_cast<float>(k) * diz) / M + izS;
    if (!is_on || !(iz >= zb[off])) return;
    // Stored whatever the opacity, so even a translucent line hides what is later drawn behind it.
    zb[off] = iz;
    for (unsigned int c = 0; c < spectrum; ++c) {
      T& v = data[off + c * whd];
      v = mix(v, col[c]);
    }
  });
  if (pattern != ~0U) phase = h;
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_line(int x0, int y0, int x1, int y1, const Kelm<tc>& texture, int tx0, int ty0, int tx1,
                            int ty1, float opacity, unsigned int pattern, bool init_hatch) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_texture(*this, texture, "draw_line", "texture");
  // Tested before the pattern word is fetched, so the nested call alone resets and advances it.
  if (is_overlapped(texture)) {  // drawn from the texture as it was before the call
    const Kelm<tc> copy(texture, false);
    return draw_line(x0, y0, x1, y1, copy, tx0, ty0, tx1, ty1, opacity, pattern, init_hatch);
  }
  std::uint32_t& phase = hatch<texture_line_tag<tc>>();
  if (init_hatch) phase = 0x80000000U;
  line_end<0, 2> e0{x0, y0, {}, {tx0, ty0}}, e1{x1, y1, {}, {tx1, ty1}};
  if (!cut_line(e0, e1, width, height)) return *this;
  const line_walk walk(e0, e1, width);
  const std::int64_t M = walk.D > 1 ? walk.D : 1;
  const std::int64_t dtx = e1.q[0] - e0.q[0], dty = e1.q[1] - e0.q[1];
  const opacity_mix mix(opacity);
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth,
                     twh = static_cast<std::int64_t>(texture.width) * texture.height;
  std::uint32_t h = phase;
  walk.run([&](std::int64_t off, std::int64_t k) {
    if (pattern != ~0U && !pattern_step(pattern, h)) return;
    // The product comes first, so the quotient loses less than one texel and no error builds up:
    // tx from 0 to 10 with M = 4 gives 0, 2, 5, 7, 10. The quotient truncates towards zero, thus
    // towards the first end's coordinate in either direction.
    const std::int64_t toff = texel_offset(texture, e0.q[0] + (k * dtx) / M, e0.q[1] + (k * dty) / M);
    put_texel(data, off, whd, spectrum, texture.data, toff, twh, mix);
  });
  if (pattern != ~0U) phase = h;
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_line(int x0, int y0, float z0, int x1, int y1, float z1, const Kelm<tc>& texture, int tx0,
                            int ty0, int tx1, int ty1, float opacity, unsigned int pattern, bool init_hatch) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0) return *this;
  check_texture(*this, texture, "draw_line", "texture");
  if (is_overlapped(texture)) {
    const Kelm<tc> copy(texture, false);
    return draw_line(x0, y0, z0, x1, y1, z1, copy, tx0, ty0, tx1, ty1, opacity, pattern, init_hatch);
  }
  std::uint32_t& phase = hatch<perspective_line_tag<tc>>();
  if (init_hatch) phase = 0x80000000U;
  // Coordinates are divided by z before the cut, so that the cut works on values that are linear
  // on screen.
  line_end<3, 0> e0{x0, y0, {1 / z0, static_cast<float>(tx0) / z0, static_cast<float>(ty0) / z0}, {}},
      e1{x1, y1, {1 / z1, static_cast<float>(tx1) / z1, static_cast<float>(ty1) / z1}, {}};
  if (!cut_line(e0, e1, width, height)) return *this;
  // The null depth buffer turns off both the depth test and the depth write.
  draw_perspective_walk(*this, nullptr, e0, e1, texture, opacity, pattern, phase);
  return *this;
}

template<typename T> template<typename tz, typename tc>
Kelm<T>& Kelm<T>::draw_line(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1,
                            const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, float opacity,
                            unsigned int pattern, bool init_hatch) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0) return *this;
  check_zbuffer(*this, zbuffer, "draw_line");
  check_texture(*this, texture, "draw_line", "texture");
  // Without the copy, texels already drawn over would be read back further along the line.
  if (is_overlapped(texture)) {
    const Kelm<tc> copy(texture, false);
    return draw_line(zbuffer, x0, y0, z0, x1, y1, z1, copy, tx0, ty0, tx1, ty1, opacity, pattern, init_hatch);
  }
  std::uint32_t& phase = hatch<zperspective_line_tag<tc>>();
  if (init_hatch) phase = 0x80000000U;
  line_end<3, 0> e0{x0, y0, {1 / z0, static_cast<float>(tx0) / z0, static_cast<float>(ty0) / z0}, {}},
      e1{x1, y1, {1 / z1, static_cast<float>(tx1) / z1, static_cast<float>(ty1) / z1}, {}};
  if (!cut_line(e0, e1, width, height)) return *this;
  // The walk takes a float pointer, so this form compiles only for a float depth buffer despite
  // the tz parameter.
  draw_perspective_walk(*this, zbuffer.data, e0, e1, texture, opacity, pattern, phase);
  return *this;
}

}  // namespace kelm_library
