// Textured triangles on the shared edge walk (triangle_walk.h): texels
// mapped with perspective correction (tx/z, ty/z and 1/z interpolated on
// screen, one reciprocal per pixel), with one brightness for the face, a
// brightness per vertex (integer levels), or a light image read at
// interpolated light coordinates (displaced by two extra texture channels in
// bump mode), each with and without a depth buffer. A texture or light image
// that shares memory with the target is read from a copy taken before the
// call. Included only by instantiation units.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"
#include "kelm/draw/shading.h"
#include "kelm/draw/triangle_walk.h"

namespace kelm_library {

namespace kelm {
namespace draw_detail {

// The three vertices with iz = 1/z, txz = tx/z and tyz = ty/z, and NI
// integer values each.
template<int NI>
struct textured_vertices {
  // The order of f is fixed by textured_walk: f[0] is 1 / z, used for the depth test and the
  // reciprocal, and f[1] and f[2] are the texture coordinates over z.
  tri_vertex<3, NI> P[3];
  // An array of length 0 is not valid C++, so for NI = 0 the parameter keeps one column. Callers
  // pass a dummy there, and it is not read.
  textured_vertices(const int x[3], const int y[3], const float z[3], const int tx[3], const int ty[3],
                    const std::int64_t q[3][NI > 0 ? NI : 1]) {
    for (int k = 0; k < 3; ++k) {
      P[k].x = x[k];
      P[k].y = y[k];
      // z must not be 0 here; the draw_triangle overloads return earlier for depths at or below 0.
      // A vertex with z 2 and tx 10 stores 0.5 and 5, from which the walk gets 10 back as 5 / 0.5.
      P[k].f = {1 / z[k], static_cast<float>(tx[k]) / z[k], static_cast<float>(ty[k]) / z[k]};
      for (int i = 0; i < NI; ++i) P[k].q[i] = q[k][i];
    }
  }
};

// Walks the textured face: the depth test when zb is not null, then
// write(offset, texel offset, integer values) for each drawn pixel.
template<int NI, typename tc, typename Write>
void textured_walk(Kelm<float>& img, float* zb, const textured_vertices<NI>& v, const Kelm<tc>& texture,
                   Write&& write) {
  // The step shared by the three face kinds: depth test, perspective division, texel lookup. What
  // differs between them is left to write, and q reaches it as interpolated, without any
  // perspective correction.
  const auto pixel = [&](std::int64_t off, const std::array<float, 3>& f, const std::array<std::int64_t, NI>& q) {
    if (zb) {
      // Larger 1 / z is nearer and equal depth passes, as for the one-colour triangles. A depth
      // that is not a number fails the test and leaves the buffer unchanged.
      if (!(f[0] >= zb[off])) return;
      zb[off] = f[0];
    }
    // w is the depth z at this pixel. Halfway between a vertex with z 1, tx 0 and one with z 3, tx
    // 90, f[0] is 2/3 and f[1] is 15, so w is 1.5 and the texture coordinate 22.5. Interpolating
    // tx directly would give 45 and make the texture swim.
    const float w = 1 / f[0];
    write(off, texel_offset(texture, kelm::cast<int>(w * f[1]), kelm::cast<int>(w * f[2])), q);
  };
  walk_triangle(v.P[0], v.P[1], v.P[2], img.width, img.height, pixel);
}

// The face with one brightness (clamped to [0, 2]).
template<typename tc>
void textured_face(Kelm<float>& img, float* zb, const textured_vertices<0>& v, const Kelm<tc>& texture,
                   float opacity, float brightness) {
  const float maxval = color_maxval<tc>();
  // The clamp keeps the weights b2 and b1 between 0 and 1 when the face is brightened.
  const float b = brightness < 0 ? 0 : brightness > 2 ? 2 : brightness;
  const opacity_mix mix(opacity);
  // These factors are the same for the whole face, so they are computed once. maxb is the share of
  // maxval added above brightness 1 and is 0 at b = 1.
  const float nb = mix.nopacity * b, b2 = 2 - b, b1 = b - 1, maxb = maxval * b1;
  // Target and texture have separate channel steps. The texture step leaves out depth and so
  // relies on a texture of depth 1.
  const std::int64_t whd = static_cast<std::int64_t>(img.width) * img.height * img.depth,
                     twh = static_cast<std::int64_t>(texture.width) * texture.height;
  const unsigned int S = img.spectrum;
  float* const data = img.data;
  const tc* const tex = texture.data;
  textured_walk(img, zb, v, texture, [&](std::int64_t off, std::int64_t toff, const std::array<std::int64_t, 0>&) {
    for (unsigned int c = 0; c < S; ++c) {
      float& o = data[off + c * whd];
      const float t = static_cast<float>(tex[toff + c * twh]);
      // Same brightness rule as face_terms, applied to the texel: t = 100 with b = 1.5 and maxval
      // 255 gives 50 + 127.5 = 177.5. At b = 1 the texel goes through unchanged.
      if (mix.is_replace) o = b == 1 ? t : b < 1 ? t * b : t * b2 + maxb;
      else if (b == 1) o = o * mix.copacity + t * mix.nopacity;
      else if (b < 1) o = o * mix.copacity + t * nb;
      else o = o * mix.copacity + (t * b2 + maxb) * mix.nopacity;
    }
  });
}

// The face with a brightness level per vertex.
template<typename tc>
void textured_gouraud_face(Kelm<float>& img, float* zb, const textured_vertices<1>& v, const Kelm<tc>& texture,
                           float opacity) {
  const float maxval = color_maxval<tc>();
  const opacity_mix mix(opacity);
  const std::int64_t whd = static_cast<std::int64_t>(img.width) * img.height * img.depth,
                     twh = static_cast<std::int64_t>(texture.width) * texture.height;
  const unsigned int S = img.spectrum;
  float* const data = img.data;
  const tc* const tex = texture.data;
  // q[0] is the brightness level in units of 1/256, prepared by the caller with brightness_level.
  // It is interpolated linearly on screen while the texel position is perspective-correct.
  textured_walk(img, zb, v, texture, [&](std::int64_t off, std::int64_t toff, const std::array<std::int64_t, 1>& q) {
    for (unsigned int c = 0; c < S; ++c) {
      float& o = data[off + c * whd];
      // The texel keeps its own type so that shaded can choose by it: integer arithmetic for
      // unsigned char below level 256, double with a limit to the float range for other types.
      const float s = shaded(tex[toff + c * twh], q[0], maxval);
      o = mix.is_replace ? s : o * mix.copacity + s * mix.nopacity;
    }
  });
}

// The face lit by the light image; bump mode when the texture has two
// channels more than the target.
template<typename tc>
void textured_light_face(Kelm<float>& img, float* zb, const textured_vertices<2>& v, const Kelm<tc>& texture,
                         const Kelm<float>& light, float opacity) {
  const float maxval = color_maxval<tc>();
  const opacity_mix mix(opacity);
  const std::int64_t whd = static_cast<std::int64_t>(img.width) * img.height * img.depth,
                     twh = static_cast<std::int64_t>(texture.width) * texture.height,
                     lwh = static_cast<std::int64_t>(light.width) * light.height;
  const unsigned int S = img.spectrum;
  // The sum is formed in 64 bits so that S + 2 cannot wrap for a huge channel count. A
  // three-channel target needs a texture of at least five channels for bump mode; with four, the
  // extra channel is ignored.
  const bool is_bump = texture.spectrum >= static_cast<uint64>(S) + 2;
  float* const data = img.data;
  const tc* const tex = texture.data;
  const float* const lig = light.data;
  textured_walk(img, zb, v, texture, [&](std::int64_t off, std::int64_t toff, const std::array<std::int64_t, 2>& q) {
    // These start as the plain interpolated light coordinates, which are used as they are when
    // bump mode is off.
    std::int64_t lx = q[0], ly = q[1];
    if (is_bump) {
      // Displacement by the texel's channels S and S + 1, 128 meaning none;
      // the sums wrap in 32 bits.
      const auto d = [&](unsigned int c) -> std::uint32_t {
        // An unsigned char converts directly. Other types go through int first, so that a negative
        // texel value becomes its 32-bit wrapped form and still subtracts correctly.
        if constexpr (std::is_same<tc, unsigned char>::value) return tex[toff + c * twh];
        else return static_cast<std::uint32_t>(kelm::cast<int>(tex[toff + c * twh]));
      };
      // A texel value above 128 moves the lookup towards lower coordinates: lx 50 with value 138
      // gives 40, and with 118 gives 60. The arithmetic is unsigned because signed overflow would
      // be undefined; the cast back to a signed type restores negative results, such as 0 + 128 -
      // 138 = -10.
      lx = static_cast<std::int32_t>(static_cast<std::uint32_t>(lx) + 128U - d(S));
      ly = static_cast<std::int32_t>(static_cast<std::uint32_t>(ly) + 128U - d(S + 1));
    }
    const std::int64_t loff = texel_offset(light, lx, ly);
    for (unsigned int c = 0; c < S; ++c) {
      float& o = data[off + c * whd];
      // The loop stops at S, so the two displacement channels are not drawn as colour. Light
      // channel c is applied to texture channel c.
      const float s = lit<tc>(static_cast<float>(tex[toff + c * twh]), lig[loff + c * lwh], maxval);
      o = mix.is_replace ? s : o * mix.copacity + s * mix.nopacity;
    }
  });
}

}  // namespace draw_detail
}  // namespace kelm

// Packs the vertex parameters into arrays for textured_vertices. It picks them up by name, so an
// overload using it must call its parameters x0..z2 and tx0..ty2, and a renamed parameter breaks
// the build. The caller supplies the last semicolon.
#define KELM_TEXTURED_ARRAYS                                                                             \
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, txs[3] = {tx0, tx1, tx2}, tys[3] = {ty0, ty1, ty2}; \
  const float zs[3] = {z0, z1, z2}

// Textured face with one brightness and no depth test. The overload checks its arguments, resolves
// shared memory and packs the vertices; the drawing itself is done in textured_face.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2, float z2,
                                const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                                float opacity, float brightness) {
  using namespace kelm::draw_detail;
  // A depth at or below 0 would make 1 / z meaningless or infinite, so one such vertex drops the
  // whole triangle.
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_texture(*this, texture, "draw_triangle", "texture");
  if (is_overlapped(texture)) {  // read as it was before the call
    // The copy has its own memory, so the nested call goes straight on to the drawing. Reading the
    // shared texture directly would pick up pixels this triangle has already written.
    const Kelm<tc> copy(texture, false);
    return draw_triangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, copy, tx0, ty0, tx1, ty1, tx2, ty2, opacity,
                         brightness);
  }
  KELM_TEXTURED_ARRAYS;
  // Fills the constructor's mandatory argument; with NI = 0 no element of it is read.
  const std::int64_t none[3][1] = {{0}, {0}, {0}};
  // The null pointer turns off the depth test in textured_walk. The helper takes a Kelm<float>&,
  // which ties this member to T = float.
  textured_face(*this, nullptr, textured_vertices<0>(xs, ys, zs, txs, tys, none), texture, opacity, brightness);
  return *this;
}

// The same face with a depth test. tz is a template parameter, but textured_face expects a float*,
// so the body compiles for tz = float.
template<typename T> template<typename tz, typename tc>
Kelm<T>& Kelm<T>::draw_triangle(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2,
                                int y2, float z2, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1,
                                int tx2, int ty2, float opacity, float brightness) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_zbuffer(*this, zbuffer, "draw_triangle");
  check_texture(*this, texture, "draw_triangle", "texture");
  if (is_overlapped(texture)) {
    // Copying comes after both checks, so a rejected call does not pay for it, and before the
    // first pixel or depth is written.
    const Kelm<tc> copy(texture, false);
    return draw_triangle(zbuffer, x0, y0, z0, x1, y1, z1, x2, y2, z2, copy, tx0, ty0, tx1, ty1, tx2, ty2, opacity,
                         brightness);
  }
  KELM_TEXTURED_ARRAYS;
  const std::int64_t none[3][1] = {{0}, {0}, {0}};
  textured_face(*this, zbuffer.data, textured_vertices<0>(xs, ys, zs, txs, tys, none), texture, opacity,
                brightness);
  return *this;
}

// Textured face with a brightness per vertex. The brightness values come before opacity here,
// whereas the overload with a single brightness takes opacity first, so the argument order matters
// when switching between them.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2, float z2,
                                const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                                float brightness0, float brightness1, float brightness2, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_texture(*this, texture, "draw_triangle", "texture");
  if (is_overlapped(texture)) {
    const Kelm<tc> copy(texture, false);
    return draw_triangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, copy, tx0, ty0, tx1, ty1, tx2, ty2, brightness0,
                         brightness1, brightness2, opacity);
  }
  KELM_TEXTURED_ARRAYS;
  // Turned into integer levels between 0 and 512 before the walk, 0.5 giving 128, so
  // textured_gouraud_face needs no clamp of its own.
  const std::int64_t levels[3][1] = {
      {brightness_level(brightness0)}, {brightness_level(brightness1)}, {brightness_level(brightness2)}};
  textured_gouraud_face(*this, nullptr, textured_vertices<1>(xs, ys, zs, txs, tys, levels), texture, opacity);
  return *this;
}

// Depth-tested form of the per-vertex brightness face; it differs from the one above in the buffer
// check and in the pointer handed to the walk.
template<typename T> template<typename tz, typename tc>
Kelm<T>& Kelm<T>::draw_triangle(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2,
                                int y2, float z2, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1,
                                int tx2, int ty2, float brightness0, float brightness1, float brightness2,
                                float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_zbuffer(*this, zbuffer, "draw_triangle");
  check_texture(*this, texture, "draw_triangle", "texture");
  if (is_overlapped(texture)) {
    const Kelm<tc> copy(texture, false);
    return draw_triangle(zbuffer, x0, y0, z0, x1, y1, z1, x2, y2, z2, copy, tx0, ty0, tx1, ty1, tx2, ty2,
                         brightness0, brightness1, brightness2, opacity);
  }
  KELM_TEXTURED_ARRAYS;
  const std::int64_t levels[3][1] = {
      {brightness_level(brightness0)}, {brightness_level(brightness1)}, {brightness_level(brightness2)}};
  textured_gouraud_face(*this, zbuffer.data, textured_vertices<1>(xs, ys, zs, txs, tys, levels), texture, opacity);
  return *this;
}

// Textured face lit by a light image, without a depth test. Light coordinates travel as plain
// integers beside the perspective-corrected texture coordinates.
template<typename T> template<typename tc>
Kelm<T>& Kelm<T>::draw_triangle(int x0, int y0, float z0, int x1, int y1, float z1, int x2, int y2, float z2,
                                const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1, int tx2, int ty2,
                                const Kelm<float>& light, int lx0, int ly0, int lx1, int ly1, int lx2, int ly2,
                                float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_texture(*this, texture, "draw_triangle", "texture");
  check_texture(*this, light, "draw_triangle", "light texture");
  // The texture is dealt with first. If the light image shares memory with the target as well, the
  // nested call copies it in turn, so up to two nested calls happen before any pixel is drawn.
  if (is_overlapped(texture)) {
    const Kelm<tc> copy(texture, false);
    return draw_triangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, copy, tx0, ty0, tx1, ty1, tx2, ty2, light, lx0, ly0,
                         lx1, ly1, lx2, ly2, opacity);
  }
  // Reached with a texture that no longer overlaps the target, so after this copy neither input
  // can change during the drawing.
  if (is_overlapped(light)) {
    const Kelm<float> copy(light, false);
    return draw_triangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, texture, tx0, ty0, tx1, ty1, tx2, ty2, copy, lx0, ly0,
                         lx1, ly1, lx2, ly2, opacity);
  }
  KELM_TEXTURED_ARRAYS;
  // Used for both modes: in bump mode textured_light_face shifts the interpolated result per
  // pixel, so the vertices need no change.
  const std::int64_t lxy[3][2] = {{lx0, ly0}, {lx1, ly1}, {lx2, ly2}};
  textured_light_face(*this, nullptr, textured_vertices<2>(xs, ys, zs, txs, tys, lxy), texture, light, opacity);
  return *this;
}

// Depth-tested form of the lit face. Checks come first, then the copies, then the drawing, and the
// nested calls keep passing the caller's zbuffer on.
template<typename T> template<typename tz, typename tc>
Kelm<T>& Kelm<T>::draw_triangle(Kelm<tz>& zbuffer, int x0, int y0, float z0, int x1, int y1, float z1, int x2,
                                int y2, float z2, const Kelm<tc>& texture, int tx0, int ty0, int tx1, int ty1,
                                int tx2, int ty2, const Kelm<float>& light, int lx0, int ly0, int lx1, int ly1,
                                int lx2, int ly2, float opacity) {
  using namespace kelm::draw_detail;
  if (is_empty() || z0 <= 0 || z1 <= 0 || z2 <= 0) return *this;
  check_zbuffer(*this, zbuffer, "draw_triangle");
  check_texture(*this, texture, "draw_triangle", "texture");
  check_texture(*this, light, "draw_triangle", "light texture");
  if (is_overlapped(texture)) {
    const Kelm<tc> copy(texture, false);
    return draw_triangle(zbuffer, x0, y0, z0, x1, y1, z1, x2, y2, z2, copy, tx0, ty0, tx1, ty1, tx2, ty2, light,
                         lx0, ly0, lx1, ly1, lx2, ly2, opacity);
  }
  // As in the form without depth, this second test also catches a light image that overlaps after
  // the texture has been copied.
  if (is_overlapped(light)) {
    const Kelm<float> copy(light, false);
    return draw_triangle(zbuffer, x0, y0, z0, x1, y1, z1, x2, y2, z2, texture, tx0, ty0, tx1, ty1, tx2, ty2, copy,
                         lx0, ly0, lx1, ly1, lx2, ly2, opacity);
  }
  KELM_TEXTURED_ARRAYS;
  const std::int64_t lxy[3][2] = {{lx0, ly0}, {lx1, ly1}, {lx2, ly2}};
  // With a depth buffer, hidden pixels are dropped before the texel, the bump displacement and the
  // light image are read.
  textured_light_face(*this, zbuffer.data, textured_vertices<2>(xs, ys, zs, txs, tys, lxy), texture, light,
                      opacity);
  return *this;
}

#undef KELM_TEXTURED_ARRAYS

}  // namespace kelm_library
