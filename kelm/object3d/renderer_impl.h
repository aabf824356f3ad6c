// The software renderer of Kelm<float>, for float and byte colour lists:
// the object check, the light texture of mode 5 from its cache, then the
// stages of renderer_state.h one after the other (projection and culling,
// ordering, shading, drawing). Included only by instantiation units.
#pragma once

#include <cstring>

#include "kelm/core/list.h"
#include "kelm/core/mutex.h"
#include "kelm/object3d/light_texture.h"
#include "kelm/object3d/renderer_cull_impl.h"
#include "kelm/object3d/renderer_draw_impl.h"
#include "kelm/object3d/renderer_shade_impl.h"
#include "kelm/object3d/renderer_state.h"

namespace kelm_library {

namespace kelm {
namespace object3d_detail {

// Whether every vertex index of the primitives is below N, up to the first
// primitive of no kind (culling reports it).
inline bool has_valid_indices(const KelmList<unsigned int>& primitives, unsigned int N) {
  for (unsigned int l = 0; l < primitives.width; ++l) {
    const Kelm<unsigned int>& p = primitives[l];
    const uint64 n = p.data ? p.size() : 0;
    if (!is_primitive_kind(n)) break;
    const unsigned int k = n <= 4 ? static_cast<unsigned int>(n) : n == 5 ? 2 : static_cast<unsigned int>(n / 3);
    for (unsigned int j = 0; j < k; ++j)
      if (p.data[j] >= N) return false;
  }
  return true;
}

// The light texture of mode 5 for a target of S channels: the caller's
// (the colour entry after the last primitive's) or the generated one, a copy
// of the one its cache keeps. The light-texture slot is held only to read
// the cache and to keep a texture made outside it: no allocation, drawing
// or exception happens under it.
template<typename tc>
void light_texture(Kelm<float>& light, const KelmList<tc>& colors, unsigned int P, unsigned int S, float lightx,
                   float lighty, float lightz, float X, float Y, float Z, float specular_lightness,
                   float specular_shininess, const Specular& g) {
  Light_cache<tc>& cache = Light_cache<tc>::instance();
  const Kelm<tc>* const U = colors.width == P + 1 ? &colors[P] : nullptr;
  const float k[8] = { lightx, lighty, lightz, X, Y, Z, specular_lightness, specular_shininess };
  // The first S channels of a kept texture (of the caller's sizes, or 512 x
  // 512) are copied into a buffer allocated first.
  light.assign(!U ? 512 : U->is_empty() ? 1 : U->width, !U ? 512 : U->is_empty() ? 1 : U->height, 1, S);
  const std::size_t bytes = static_cast<std::size_t>(light.size() * sizeof(float));
  {
    kelm::Mutex_lock lock(kelm::mutex_light_texture);
    const Kelm<float>* const kept = U ? cache.user(*U, S) : cache.generated(k, S);
    if (kept) {
      std::memcpy(light.data, kept->data, bytes);
      return;
    }
  }
  Kelm<tc> source;
  if (U && !U->is_empty()) source.assign(U->data, U->width, U->height, U->depth, U->spectrum);
  Kelm<float> made = U ? user_light_texture(*U, S) : generated_light_texture(k, g, S);
  std::memcpy(light.data, made.data, bytes);
  kelm::Mutex_lock lock(kelm::mutex_light_texture);
  if (U) cache.keep_user(source, made);
  else cache.keep_generated(k, made);
}

}  // namespace object3d_detail
}  // namespace kelm

template<typename T>
float Kelm<T>::_object3d_opacity(const KelmList<float>& opacities, unsigned int n, Kelm<float>& mask) {
  if (n < opacities.width && !opacities[n].is_empty()) {
    const Kelm<float>& o = opacities[n];
    if (o.size() == 1) {
      mask.assign();
      return o.data[0];
    }
    mask.assign();
    mask.assign(o.data, o.width, o.height, o.depth, o.spectrum, true);
    return 1;
  }
  mask.assign();
  return 1;
}

template<typename T>
template<typename tc>
Kelm<T>& Kelm<T>::_draw_object3d(void* pboard, Kelm<float>& zbuffer, float X, float Y, float Z,
                                 const Kelm<float>& vertices, const KelmList<unsigned int>& primitives,
                                 const KelmList<tc>& colors, const KelmList<float>& opacities,
                                 unsigned int render_type, bool is_double_sided, float focale, float lightx,
                                 float lighty, float lightz, float specular_lightness, float specular_shininess,
                                 float sprite_scale) {
  using namespace kelm::object3d_detail;
  if (is_empty() || !vertices.data || !primitives.data) return *this;
  const unsigned int N = vertices.width, P = primitives.width;
  {
    // The quick check reads sizes only; the full one says which index is wrong.
    char message[1024];
    bool is_valid = vertices.is_valid_object3d(primitives, colors, opacities, false, message);
    if (is_valid && !has_valid_indices(primitives, N)) {
      vertices.is_valid_object3d(primitives, colors, opacities, true, message);
      is_valid = false;
    }
    if (!is_valid)
      throw KelmArgumentException(KELM_INSTANCE "draw_object3d(): Invalid specified 3d object (%u,%u) (%s).",
                                  KELM_INSTANCE_ARGS, N, P, message);
  }
  if (pboard) return *this;

  const Specular g(specular_lightness, specular_shininess);
  Render_state r;
  if (render_type == 5)
    light_texture(r.light, colors, P, spectrum, lightx, lighty, lightz, X, Y, Z, specular_lightness,
                  specular_shininess, g);
  project(r, vertices, X, Y, Z, focale, zbuffer.data != nullptr);
  const unsigned int invalid = cull(r, primitives, colors, opacities, is_double_sided, width, height, spectrum);
  if (invalid < P) {
    const Kelm<unsigned int>& p = primitives[invalid];
    throw KelmArgumentException(KELM_INSTANCE "draw_object3d(): Invalid primitive[%u] with size %u (should have "
                                              "size 1,2,3,4,5,6,9 or 12).",
                                KELM_INSTANCE_ARGS, invalid, kelm::cast_saturate<unsigned int>(p.data ? p.size() : 0));
  }
  if (!r.nvisible) return *this;
  order(r, opacities);
  shade(r, render_type, is_double_sided, lightx, lighty, lightz, g);
  const unsigned int untextured =
      draw(*this, zbuffer, r, primitives, colors, opacities, render_type, focale, sprite_scale);
  if (untextured < P) {
    const uint64 n = primitives[untextured].size();
    throw KelmArgumentException(KELM_INSTANCE "draw_object3d(): Undefined texture for %s primitive [%u].",
                                KELM_INSTANCE_ARGS, n == 6 ? "line" : n == 9 ? "triangle" : "quadrangle",
                                untextured);
  }
  return *this;
}

}  // namespace kelm_library
