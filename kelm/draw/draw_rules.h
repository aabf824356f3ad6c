// Rules shared by every rasteriser of the drawing layer: the null-colour,
// depth-buffer and texture checks, the opacity mix, the 32-bit line pattern
// with its per-method phase word, the brightness rule with the largest value
// of each colour type, and the abort poll of long rasterisations.
#pragma once

#include <atomic>
#include <cstdint>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace draw_detail {

// "Specified color is (null)." for the named public method, before anything
// is drawn. The empty-target test comes first, in the caller.
template<typename T>
void check_color(const Kelm<T>& img, const void* color, const char* method) {
  if (!color)
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Specified color is (null).",
                                img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                                shared_word(img.is_shared), Kelm<T>::pixel_type(), method);
}

// The depth buffer must have the target's width and height (its depth and
// spectrum are not looked at).
template<typename T, typename tz>
void check_zbuffer(const Kelm<T>& img, const Kelm<tz>& zbuffer, const char* method) {
  if (zbuffer.width != img.width || zbuffer.height != img.height)
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Instance and specified Z-buffer "
                                "(%u,%u,%u,%u,%p) have different dimensions.",
                                img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                                shared_word(img.is_shared), Kelm<T>::pixel_type(), method, zbuffer.width,
                                zbuffer.height, zbuffer.depth, zbuffer.spectrum,
                                static_cast<const void*>(zbuffer.data));
}

// A texture or light image must be one slice with at least the target's
// channels (an empty one has none, and none is sampled). what is "texture"
// or "light texture".
template<typename T, typename t>
void check_texture(const Kelm<T>& img, const Kelm<t>& texture, const char* method, const char* what) {
  if (texture.depth > 1 || texture.spectrum < img.spectrum || texture.is_empty())
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Invalid specified %s "
                                "(%u,%u,%u,%u,%p).",
                                img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                                shared_word(img.is_shared), Kelm<T>::pixel_type(), method, what, texture.width,
                                texture.height, texture.depth, texture.spectrum,
                                static_cast<const void*>(texture.data));
}

// The opacity of one call: 1 or more replaces, anything lower gives
// old*copacity + drawn*nopacity with nopacity = |opacity| and
// copacity = 1 - max(opacity, 0) (so a negative opacity adds).
struct opacity_mix {
  bool is_replace;
  float nopacity, copacity;
  explicit opacity_mix(float opacity)
      : is_replace(opacity >= 1), nopacity(opacity < 0 ? -opacity : opacity),
        copacity(1 - (opacity > 0 ? opacity : 0.0f)) {}
  float operator()(float old_value, float drawn) const {
    return is_replace ? drawn : old_value * copacity + drawn * nopacity;
  }
};

// Line pattern: the phase word of one line method and colour type. Each
// thread has its own word, starting at bit 31, so lines drawn by one thread
// continue their pattern whatever other threads draw. Tag tells the methods
// apart.
template<typename Tag> inline std::uint32_t& hatch() {
  thread_local std::uint32_t word = 0x80000000U;
  return word;
}

// One pixel step of a patterned line: true when the pixel is drawn; the phase
// moves to the next bit, from bit 31 down to bit 0 and round again.
inline bool pattern_step(std::uint32_t pattern, std::uint32_t& phase) {
  const bool is_drawn = (pattern & phase) != 0;
  phase >>= 1;
  if (!phase) phase = 0x80000000U;
  return is_drawn;
}

// Largest value of a colour type, the target of brightnesses above 1.
template<typename tc> inline float color_maxval() {
  static const float maxval = sizeof(tc) == 1 ? 255.0f : 3.4028235e38f;
  return maxval;
}

// Brightness b applied to a drawn value: b = 1 the value itself, b < 1
// value*b, b > 1 value*(2 - b) + maxval*(b - 1).
inline float brightness(float value, float b, float maxval) {
  if (b < 1) return value * b;
  if (b > 1) return value * (2 - b) + maxval * (b - 1);
  return value;
}

// Offset of texel (u, v) of a texture of depth 1, each coordinate clamped
// into it (channel c lies c*width*height values further).
template<typename tc>
inline std::int64_t texel_offset(const Kelm<tc>& texture, std::int64_t u, std::int64_t v) {
  const std::int64_t tw = texture.width, th = texture.height;
  u = u < 0 ? 0 : u >= tw ? tw - 1 : u;
  v = v < 0 ? 0 : v >= th ? th - 1 : v;
  return u + tw * v;
}

// Poll of the abort flag, once per row (or per unit of work) of a long
// rasterisation, with the pixels of that row (or their bound): small shapes
// never look the flag up.
using kelm::Abort_poll;

// A 64-bit coordinate limited to the int range (positions far outside the
// image stay far outside).
inline int saturate_int(std::int64_t v) {
  return v < -2147483647 - 1 ? -2147483647 - 1 : v > 2147483647 ? 2147483647 : static_cast<int>(v);
}

}  // namespace draw_detail
}  // namespace kelm
}  // namespace kelm_library
