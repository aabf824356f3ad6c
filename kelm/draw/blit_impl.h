// Image blitting: the library's block transfer of a sprite into an image at
// an integer offset (kelm/core/blit_core.h), and the masked form that mixes
// every covered value through a per-value opacity. Included only by
// instantiation units.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/blit_core.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace blit_detail {

// The mix through a mask of one value: m = k*opacity, nopacity = |m|,
// copacity = mask_max_value - max(m, 0), v <- (v*copacity + s*nopacity) /
// mask_max_value. Single precision, sprite and mask values converted exactly.
template<typename ti, typename tm> struct masked_mixer {
  static float mix(float v, ti s, tm k, float opacity, float mask_max_value) {
    const float m = static_cast<float>(k) * opacity, nop = m < 0 ? -m : m, cop = mask_max_value - (m > 0 ? m : 0.0f);
    return (v * cop + static_cast<float>(s) * nop) / mask_max_value;
  }
};
// Double sprite and mask: m in double rounded to single, v*copacity in single,
// plus s*nopacity in double, divided in double and rounded to single.
template<> struct masked_mixer<double, double> {
  static float mix(float v, double s, double k, float opacity, float mask_max_value) {
    const float m = static_cast<float>(k * static_cast<double>(opacity)), nop = m < 0 ? -m : m,
                cop = mask_max_value - (m > 0 ? m : 0.0f);
    return static_cast<float>((static_cast<double>(v * cop) + s * static_cast<double>(nop)) /
                              static_cast<double>(mask_max_value));
  }
};

template<typename T, typename ti, typename tm>
void masked_blit(Kelm<T>& img, std::int64_t x0, std::int64_t y0, std::int64_t z0, std::int64_t c0,
                 const Kelm<ti>& sprite, const Kelm<tm>& mask, float opacity, float mask_max_value) {
  static_assert(std::is_same<T, float>::value, "masked blits draw into float images");
  if (img.is_empty() || !sprite.data || !mask.data) return;
  if (img.is_overlapped(sprite)) {
    const Kelm<ti> copy(sprite, false);
    masked_blit(img, x0, y0, z0, c0, copy, mask, opacity, mask_max_value);
    return;
  }
  if (img.is_overlapped(mask)) {
    const Kelm<tm> copy(mask, false);
    masked_blit(img, x0, y0, z0, c0, sprite, copy, opacity, mask_max_value);
    return;
  }
  if (mask.width != sprite.width || mask.height != sprite.height || mask.depth != sprite.depth)
    throw KelmArgumentException(KELM_INSTANCE "draw_image(): Sprite (%u,%u,%u,%u,%p) and mask (%u,%u,%u,%u,%p) have "
                                              "incompatible dimensions.",
                                img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                                shared_word(img.is_shared), Kelm<T>::pixel_type(), sprite.width, sprite.height,
                                sprite.depth, sprite.spectrum, static_cast<const void*>(sprite.data), mask.width,
                                mask.height, mask.depth, mask.spectrum, static_cast<const void*>(mask.data));
  if (mask_max_value == 0)
    throw KelmArgumentException(KELM_INSTANCE "draw_image(): Invalid mask maximal value 0 (should be non-zero).",
                                img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                                shared_word(img.is_shared), Kelm<T>::pixel_type());
  std::int64_t L[4], tp[4], sp[4];
  L[0] = clip_axis(x0, sprite.width, img.width, tp[0], sp[0]);
  L[1] = clip_axis(y0, sprite.height, img.height, tp[1], sp[1]);
  L[2] = clip_axis(z0, sprite.depth, img.depth, tp[2], sp[2]);
  L[3] = clip_axis(c0, sprite.spectrum, img.spectrum, tp[3], sp[3]);
  if (L[0] <= 0 || L[1] <= 0 || L[2] <= 0 || L[3] <= 0) return;

  const std::int64_t tw = img.width, twh = tw * img.height, twhd = twh * img.depth;
  const std::int64_t sw = sprite.width, swh = sw * sprite.height, swhd = swh * sprite.depth;
  const uint64 mask_size = mask.size();
  Abort_poll poll;
  for (std::int64_t k = 0; k < L[3]; ++k) {
    // The mask follows the sprite's channel, modulo its own channels.
    const std::int64_t soff = sp[0] + sp[1] * sw + sp[2] * swh + (sp[3] + k) * swhd;
    const tm* const mbase = mask.data + static_cast<uint64>(soff) % mask_size;
    const ti* const sbase = sprite.data + soff;
    T* const tbase = img.data + (tp[0] + tp[1] * tw + tp[2] * twh + (tp[3] + k) * twhd);
    for (std::int64_t z = 0; z < L[2]; ++z)
      for (std::int64_t y = 0; y < L[1]; ++y) {
        poll(4 * static_cast<uint64>(L[0]));
        T* const d = tbase + y * tw + z * twh;
        const ti* const s = sbase + y * sw + z * swh;
        const tm* const m = mbase + y * sw + z * swh;
        for (std::int64_t x = 0; x < L[0]; ++x)
          d[x] = masked_mixer<ti, tm>::mix(d[x], s[x], m[x], opacity, mask_max_value);
      }
  }
}

}  // namespace blit_detail
}  // namespace kelm

template<typename T> template<typename t>
Kelm<T>& Kelm<T>::draw_image(int x0, int y0, int z0, int c0, const Kelm<t>& sprite, float opacity) {
  kelm::blit_detail::blit(*this, x0, y0, z0, c0, sprite, opacity);
  return *this;
}

template<typename T> template<typename ti, typename tm>
Kelm<T>& Kelm<T>::draw_image(int x0, int y0, int z0, int c0, const Kelm<ti>& sprite, const Kelm<tm>& mask,
                             float opacity, float mask_max_value) {
  kelm::blit_detail::masked_blit(*this, x0, y0, z0, c0, sprite, mask, opacity, mask_max_value);
  return *this;
}

}  // namespace kelm_library
