// The renderer's specular curve and the light texture of its Phong-shaded
// mode: an image indexed by the x and y of a surface normal that gives the
// brightness seen from that direction. The texture is the caller's (the
// colour entry after the last primitive's, normalised from 0..255) or one
// generated from the light direction and the specular settings; each kind is
// kept between calls in a process-wide cache per colour type, read and
// written only under library mutex slot 10. Included only by the renderer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace object3d_detail {

// The specular curve g: v itself up to nspec, then a parabola meeting the
// identity there with slope 1 and reaching nsh at 1.
struct Specular {
  float nspec, a, b, c;
  Specular(float specular_lightness, float specular_shininess) {
    nspec = specular_lightness < 0 ? 1 : 1 - std::min(1.0f, specular_lightness);
    const float nsh = std::max(0.0f, specular_shininess) + 1;
    a = (nsh - 1) / ((nspec - 1) * (nspec - 1));
    b = 1 - 2 * a * nspec;
    c = nsh - a - b;
  }
  float operator()(float v) const { return v > nspec ? a * v * v + b * v + c : v; }
};

// The caches of one colour type. Their images live until the process ends;
// they are read and swapped in under library mutex slot 10 only, the
// textures being made (which the abort flag can stop) and copied outside it.
template<typename tc> struct Light_cache {
  // The caller's light texture: the values it was made from (compared by
  // content, not by address) and its normalised copy.
  Kelm<tc> user_source;
  Kelm<float> user_texture;
  bool has_user = false;
  // The generated texture and every input it depends on.
  Kelm<float> default_texture;
  float key[8] = {};
  bool has_default = false;
  unsigned int rebuilds = 0;  // for tests: how many textures were made

  static Light_cache& instance() {
    static Light_cache cache;
    return cache;
  }

  // The kept texture of the caller's U with at least S channels, or null.
  const Kelm<float>* user(const Kelm<tc>& U, unsigned int S) const {
    const bool same = has_user && user_source.width == U.width && user_source.height == U.height &&
                      user_source.depth == U.depth && user_source.spectrum == U.spectrum &&
                      (!U.data || !user_source.data || !std::memcmp(U.data, user_source.data, U.size() * sizeof(tc)));
    return same && user_texture.spectrum >= S ? &user_texture : nullptr;
  }
  // The kept generated texture of the inputs k with at least S channels, or null.
  const Kelm<float>* generated(const float (&k)[8], unsigned int S) const {
    return has_default && !std::memcmp(k, key, sizeof(k)) && default_texture.spectrum >= S ? &default_texture
                                                                                            : nullptr;
  }
  // Keep a texture made from source (both are swapped in: the former ones
  // come back, to be freed outside the slot).
  void keep_user(Kelm<tc>& source, Kelm<float>& texture) noexcept {
    ++rebuilds;
    user_source.swap(source);
    user_texture.swap(texture);
    has_user = true;
  }
  void keep_generated(const float (&k)[8], Kelm<float>& texture) noexcept {
    ++rebuilds;
    default_texture.swap(texture);
    std::memcpy(key, k, sizeof(k));
    has_default = true;
  }
};

// The texture of the caller's U with S channels: its first slice as floats
// divided by 255 (one black texel for an empty U).
template<typename tc> Kelm<float> user_light_texture(const Kelm<tc>& U, unsigned int S) {
  if (U.is_empty()) return Kelm<float>(1, 1, 1, S, 0.0f);
  Kelm<float> copy(U.width, U.height, 1, U.spectrum);
  const uint64 wh = static_cast<uint64>(U.width) * U.height;
  for (unsigned int c = 0; c < U.spectrum; ++c)
    for (uint64 k = 0; k < wh; ++k) copy.data[wh * c + k] = static_cast<float>(U.data[wh * U.depth * c + k]) / 255;
  if (copy.spectrum != S) copy.resize(-100, -100, 1, static_cast<int>(S), 1, 0);
  return copy;
}

// The generated texture with S channels for the inputs k: the light
// (k[0..2]) seen from the object's origin (k[3..5]) through the specular
// curve g.
inline Kelm<float> generated_light_texture(const float (&k)[8], const Specular& g, unsigned int S) {
  Kelm<float> texture(512, 512, 1, 1);
  Kelm<float> tensor(2, 2, 1, 1);
  tensor(0, 0) = tensor(1, 1) = static_cast<float>(texture.width / 3.0);
  tensor(1, 0) = tensor(0, 1) = 0;
  const float l0 = k[0] - k[3], l1 = k[1] - k[4], l2 = k[2] - k[5];
  const float nl = std::sqrt(l0 * l0 + l1 * l1 + l2 * l2);
  const int half = (512 - 1) >> 1;
  // A light at the object's origin has no direction: the spot is centred.
  const float xc = nl > 0 ? half * (l0 / nl + 1) : half, yc = nl > 0 ? half * (l1 / nl + 1) : half;
  const float one = 1;
  texture.draw_gaussian(xc, yc, tensor, &one, 1);
  for (uint64 i = 0, n = texture.size(); i < n; ++i) {
    const float v = texture.data[i];
    if (v > g.nspec) texture.data[i] = std::min(2.0f, g.a * v * v + g.b * v + g.c);
  }
  if (S != 1) texture.resize(-100, -100, 1, static_cast<int>(S), 1, 0);
  return texture;
}

}  // namespace object3d_detail
}  // namespace kelm
}  // namespace kelm_library
