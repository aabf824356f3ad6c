// Rules shared by every rasteriser of the drawing layer: the null-colour
// check, the opacity mix, the 32-bit line pattern with its per-method phase
// word, and the brightness rule with the largest value of each colour type.
#pragma once

#include <cstdint>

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

}  // namespace draw_detail
}  // namespace kelm
}  // namespace kelm_library
