// One-colour triangles on the shared edge walk (triangle_walk.h): the flat
// triangle against a depth buffer, Gouraud shading by brightness levels in
// units of 1/256 interpolated by integer steppers, and light mapping by a
// light image read at interpolated integer coordinates, each with and
// without a depth buffer. Included only by instantiation units.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/line_walk.h"
#include "kelm/draw/shading.h"
#include "kelm/draw/triangle_walk.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// The per-channel terms of a one-colour face with brightness b (clamped):
// the opaque value, and the part added to old*copacity when blending.
template<typename tc>
void face_terms(const tc* color, unsigned int spectrum, float b, const opacity_mix& mix, channel_values& opaque,
                channel_values& part) {
  // Folding the opacity weight into b once leaves the darkening branch below a single product per
  // channel for its blended part.
  const float maxval = color_maxval<tc>(), nb = mix.nopacity * b;
  for (unsigned int c = 0; c < spectrum; ++c) {
    const float col = static_cast<float>(color[c]);
    // Full brightness takes the colour unchanged. The other two branches both tend to col as b
    // nears 1, so the shading has no jump there.
    if (b == 1) {
      opaque[c] = col;
      part[c] = col * mix.nopacity;
    } else if (b < 1) {
      opaque[c] = col * b;
      part[c] = col * nb;
    } else {
      // Above 1 the colour moves in a straight line towards maxval and reaches it at b = 2. With
      // col 100, maxval 255 and b 1.5 this gives 127.5 + 50 = 177.5. The caller has to keep b at 2
      // or below, since beyond that the weight 2 - b turns negative.
      opaque[c] = maxval * (b - 1) + col * (2 - b);
      part[c] = opaque[c] * mix.nopacity;
    }
  }
}

}  // namespace draw_detail
}  // namespace kelm

// Flat face with a depth test. The shading is settled by face_terms before the walk starts, so a
// visible pixel costs one depth comparison and then one store or one blend per channel.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2,
                                int y2, float z2, const tc* color, float opacity, float brightness) {
  using namespace kelm::draw_detail;
  // The depths must be positive because 1 / z is taken below. One vertex with z at or below 0
  // drops the whole triangle; it is not clipped. This return comes before the argument checks,
  // which are therefore not run for such a call.
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_color(*this, color, "draw_triangle");
  check_zbuffer(*this, zbuffer, "draw_triangle");
  const float b = brightness < 0 ? 0 : brightness > 2 ? 2 : brightness;
  const opacity_mix mix(opacity);
  channel_values opaque(spectrum), part(spectrum);
  face_terms(color, spectrum, b, mix, opaque, part);
  // Distance between the same pixel in two neighbouring channels, so channel c of a pixel lies at
  // off + c * whd. The cast comes first so that the product is formed in 64 bits.
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth;
  float* const zb = zbuffer.data;
  const unsigned int S = spectrum;
  // The vertices carry 1 / z rather than z, because on a plane seen in perspective it is 1 / z
  // that varies linearly across the screen.
  walk_triangle(tri_vertex<1, 0>{x0, y0, {1 / z0}, {}}, tri_vertex<1, 0>{x1, y1, {1 / z1}, {}},
                tri_vertex<1, 0>{x2, y2, {1 / z2}, {}}, width, height,
                [&](std::int64_t off, const std::array<float, 1>& f, const std::array<std::int64_t, 0>&) {
                  // The buffer holds 1 / z, so a larger value is nearer: a face at z = 2 (0.5)
                  // covers one stored at z = 4 (0.25). Equal depth passes, which lets the later of
                  // two coincident faces win. The negated form also rejects a depth that is not a
                  // number.
                  if (!(f[0] >= zb[off])) return;
                  // The depth is stored for translucent faces too, so a farther face drawn
                  // afterwards is hidden behind them. Faces that should show through each other
                  // have to be drawn from far to near.
                  zb[off] = f[0];
                  if (mix.is_replace)
                    for (unsigned int c = 0; c < S; ++c) data[off + c * whd] = opaque[c];
                  else
                    for (unsigned int c = 0; c < S; ++c) {
                      T& v = data[off + c * whd];
                      // part already contains the opacity weight: an old value of 200 with
                      // copacity 0.5 and part 50 becomes 150.
                      v = v * mix.copacity + part[c];
                    }
                });
  return *this;
}

// Gouraud face without a depth test: it overwrites or blends whatever is there, so the order of
// the calls decides which face ends up on top.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color, float brightness0,
                                float brightness1, float brightness2, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_triangle");
  const opacity_mix mix(opacity);
  const float maxval = color_maxval<tc>();
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth;
  const unsigned int S = spectrum;
  // Brightness becomes an integer level before the walk, 1.0 giving 256 and 1.5 giving 384, and
  // the level is what gets interpolated. No clamp is needed here because brightness_level limits
  // it to 0..512.
  walk_triangle(tri_vertex<0, 1>{x0, y0, {}, {brightness_level(brightness0)}},
                tri_vertex<0, 1>{x1, y1, {}, {brightness_level(brightness1)}},
                tri_vertex<0, 1>{x2, y2, {}, {brightness_level(brightness2)}}, width, height,
                [&](std::int64_t off, const std::array<float, 0>&, const std::array<std::int64_t, 1>& q) {
                  for (unsigned int c = 0; c < S; ++c) {
                    T& v = data[off + c * whd];
                    // color[c] is passed in its own type because shaded picks its arithmetic by
                    // that type. For unsigned char below level 256 the division is an integer one:
                    // 101 at level 128 gives 50, not 50.5.
                    const float s = shaded(color[c], q[0], maxval);
                    v = mix.is_replace ? s : v * mix.copacity + s * mix.nopacity;
                  }
                });
  return *this;
}

// Gouraud face with a depth test: the walk carries 1 / z as a float and the brightness level as an
// integer side by side, and the level is used once the pixel has passed the test.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2,
                                int y2, float z2, const tc* color, float brightness0, float brightness1,
                                float brightness2, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_color(*this, color, "draw_triangle");
  check_zbuffer(*this, zbuffer, "draw_triangle");
  const opacity_mix mix(opacity);
  const float maxval = color_maxval<tc>();
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth;
  float* const zb = zbuffer.data;
  const unsigned int S = spectrum;
  walk_triangle(tri_vertex<1, 1>{x0, y0, {1 / z0}, {brightness_level(brightness0)}},
                tri_vertex<1, 1>{x1, y1, {1 / z1}, {brightness_level(brightness1)}},
                tri_vertex<1, 1>{x2, y2, {1 / z2}, {brightness_level(brightness2)}}, width, height,
                [&](std::int64_t off, const std::array<float, 1>& f, const std::array<std::int64_t, 1>& q) {
                  // Same rule as in the flat face: nearer or equal passes. Testing first spares
                  // hidden pixels the shading of their channels.
                  if (!(f[0] >= zb[off])) return;
                  zb[off] = f[0];
                  for (unsigned int c = 0; c < S; ++c) {
                    T& v = data[off + c * whd];
                    const float s = shaded(color[c], q[0], maxval);
                    v = mix.is_replace ? s : v * mix.copacity + s * mix.nopacity;
                  }
                });
  return *this;
}

// Light-mapped face without a depth test. The light coordinates are interpolated linearly on
// screen, and the light value found there takes the place of a brightness.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(int x0, int y0, int x1, int y1, int x2, int y2, const tc* color,
                                const Kelm<float>& light, int lx0, int ly0, int lx1, int ly1, int lx2, int ly2,
                                float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty()) return *this;
  check_color(*this, color, "draw_triangle");
  check_texture(*this, light, "draw_triangle", "light texture");
  if (is_overlapped(light)) {  // read as it was before the call
    // The copy has its own memory, so the nested call does not enter this branch again. Without
    // it, pixels already drawn could be read back as light values.
    const Kelm<float> copy(light, false);
    return draw_triangle(x0, y0, x1, y1, x2, y2, color, copy, lx0, ly0, lx1, ly1, lx2, ly2, opacity);
  }
  const opacity_mix mix(opacity);
  const float maxval = color_maxval<tc>();
  // The step lwh leaves out the depth of the light image, so it leads to channel c for a light
  // image of depth 1.
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth,
                     lwh = static_cast<std::int64_t>(light.width) * light.height;
  const channel_values col(color, spectrum);
  const unsigned int S = spectrum;
  walk_triangle(tri_vertex<0, 2>{x0, y0, {}, {lx0, ly0}}, tri_vertex<0, 2>{x1, y1, {}, {lx1, ly1}},
                tri_vertex<0, 2>{x2, y2, {}, {lx2, ly2}}, width, height,
                [&](std::int64_t off, const std::array<float, 0>&, const std::array<std::int64_t, 2>& q) {
                  // One offset serves the whole pixel. Colour channel c is lit by light channel c,
                  // so the light image needs at least as many channels as the target.
                  const std::int64_t loff = texel_offset(light, q[0], q[1]);
                  for (unsigned int c = 0; c < S; ++c) {
                    T& v = data[off + c * whd];
                    // tc is named explicitly because col[c] no longer has the type of the colour,
                    // and lit limits its result to the float range for types other than unsigned
                    // char. The light value is not clamped: with col 100, maxval 255 and light 3
                    // an unsigned char colour gives 510 - 100 = 410.
                    const float s = lit<tc>(col[c], light.data[loff + c * lwh], maxval);
                    v = mix.is_replace ? s : v * mix.copacity + s * mix.nopacity;
                  }
                });
  return *this;
}

template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2,
                                int y2, float z2, const tc* color, const Kelm<float>& light, int lx0, int ly0,
                                int lx1, int ly1, int lx2, int ly2, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_color(*this, color, "draw_triangle");
  check_texture(*this, light, "draw_triangle", "light texture");
  check_zbuffer(*this, zbuffer, "draw_triangle");
  // The copy is made before any depth is written, and the nested call gets the caller's own
  // zbuffer, so the depths still end up there.
  if (is_overlapped(light)) {
    const Kelm<float> copy(light, false);
    return draw_triangle(zbuffer, x0, y0, z0, x1, y1, z1, x2, y2, z2, color, copy, lx0, ly0, lx1, ly1, lx2, ly2,
                         opacity);
  }
  const opacity_mix mix(opacity);
  const float maxval = color_maxval<tc>();
  const std::int64_t whd = static_cast<std::int64_t>(width) * height * depth,
                     lwh = static_cast<std::int64_t>(light.width) * light.height;
  const channel_values col(color, spectrum);
  float* const zb = zbuffer.data;
  const unsigned int S = spectrum;
  walk_triangle(tri_vertex<1, 2>{x0, y0, {1 / z0}, {lx0, ly0}}, tri_vertex<1, 2>{x1, y1, {1 / z1}, {lx1, ly1}},
                tri_vertex<1, 2>{x2, y2, {1 / z2}, {lx2, ly2}}, width, height,
                [&](std::int64_t off, const std::array<float, 1>& f, const std::array<std::int64_t, 2>& q) {
                  // Hidden pixels leave here, before the light image is read.
                  if (!(f[0] >= zb[off])) return;
                  zb[off] = f[0];
                  const std::int64_t loff = texel_offset(light, q[0], q[1]);
                  for (unsigned int c = 0; c < S; ++c) {
                    T& v = data[off + c * whd];
                    const float s = lit<tc>(col[c], light.data[loff + c * lwh], maxval);
                    v = mix.is_replace ? s : v * mix.copacity + s * mix.nopacity;
                  }
                });
  return *this;
}

}  // namespace kelm_library
