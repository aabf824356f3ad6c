// Image blitting: the library's block transfer of a sprite into an image at
// an integer offset, clipped on the four axes, as a copy (opacity 1 or more)
// or an opacity mix, and the masked form that mixes every covered value
// through a per-value opacity. Included only by instantiation units and by the
// implementation headers of the families that place blocks with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace blit_detail {

// One axis of the clipping: sprite size n at offset o in a target of size N.
// Returns the drawn length (0 or less: nothing overlaps) and the first
// target and sprite indices. Computed in 64 bits, so no offset overflows.
inline std::int64_t clip_axis(std::int64_t so, unsigned int n, unsigned int N, std::int64_t& t0, std::int64_t& s0) {
  const std::int64_t sn = n, sN = N;
  t0 = so > 0 ? so : 0;
  s0 = so < 0 ? -so : 0;
  return sn - (so + sn - sN > 0 ? so + sn - sN : 0) + (so < 0 ? so : 0);
}

// The opacity mix of one value, for each pixel type of the target.
template<typename T> struct mixer {
  // Integer targets: both values to single precision, mixed, truncated.
  // The 16-bit types keep the low bits of the 32-bit truncation; the others
  // cannot hold an out-of-range mix and saturate.
  template<typename t> static T mix(T v, t s, float cop, float nop) {
    const float r = static_cast<float>(v) * cop + static_cast<float>(s) * nop;
    if constexpr (sizeof(T) == 2) return static_cast<T>(static_cast<std::uint32_t>(cast_saturate<std::int32_t>(r)));
    else return cast_saturate<T>(r);
  }
};
template<> struct mixer<float> {
  static float mix(float v, float s, float cop, float nop) { return v * cop + s * nop; }
  static float mix(float v, unsigned char s, float cop, float nop) { return v * cop + static_cast<float>(s) * nop; }
  static float mix(float v, double s, float cop, float nop) {
    return static_cast<float>(static_cast<double>(v * cop) + s * static_cast<double>(nop));
  }
};
template<> struct mixer<double> {
  static double mix(double v, double s, float cop, float nop) {
    return v * static_cast<double>(cop) + s * static_cast<double>(nop);
  }
};

// Copy of n values, converted when the types differ.
template<typename T, typename t> inline void copy_run(T* d, const t* s, std::size_t n) {
  if constexpr (std::is_same<T, t>::value) std::memcpy(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(T));
  else for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<T>(s[i]);
}

template<typename T, typename t> inline void mix_run(T* d, const t* s, std::size_t n, float cop, float nop) {
  for (std::size_t i = 0; i < n; ++i) d[i] = mixer<T>::mix(d[i], s[i], cop, nop);
}

// The blit with 64-bit offsets (the crop family places sources at
// negated corners that may leave the 32-bit range).
template<typename T, typename t>
void blit(Kelm<T>& img, std::int64_t x0, std::int64_t y0, std::int64_t z0, std::int64_t c0, const Kelm<t>& sprite,
          float opacity) {
  if (img.is_empty() || !sprite.data) return;
  if (img.is_overlapped(sprite)) {  // drawn from a copy taken before any value changes
    const Kelm<t> copy(sprite, false);
    blit(img, x0, y0, z0, c0, copy, opacity);
    return;
  }
  const unsigned int width = img.width, height = img.height, depth = img.depth, spectrum = img.spectrum;
  std::int64_t L[4], tp[4], sp[4];
  L[0] = clip_axis(x0, sprite.width, width, tp[0], sp[0]);
  L[1] = clip_axis(y0, sprite.height, height, tp[1], sp[1]);
  L[2] = clip_axis(z0, sprite.depth, depth, tp[2], sp[2]);
  L[3] = clip_axis(c0, sprite.spectrum, spectrum, tp[3], sp[3]);
  if (L[0] <= 0 || L[1] <= 0 || L[2] <= 0 || L[3] <= 0) return;

  // Strides of both buffers; adjacent axes that are contiguous in both are
  // merged, so whole planes or buffers move as one run.
  std::int64_t ts[4] = { 1, width, static_cast<std::int64_t>(width) * height,
                         static_cast<std::int64_t>(width) * height * depth };
  std::int64_t ss[4] = { 1, sprite.width, static_cast<std::int64_t>(sprite.width) * sprite.height,
                         static_cast<std::int64_t>(sprite.width) * sprite.height * sprite.depth };
  T* const tbase = img.data + (tp[0] + tp[1] * ts[1] + tp[2] * ts[2] + tp[3] * ts[3]);
  const t* const sbase = sprite.data + (sp[0] + sp[1] * ss[1] + sp[2] * ss[2] + sp[3] * ss[3]);
  std::int64_t n[4] = { L[0], L[1], L[2], L[3] };
  unsigned int dims = 4;
  for (unsigned int k = 0; k + 1 < dims;) {
    if (n[k] * ts[k] == ts[k + 1] && n[k] * ss[k] == ss[k + 1]) {
      n[k] *= n[k + 1];
      for (unsigned int j = k + 1; j + 1 < dims; ++j) { n[j] = n[j + 1]; ts[j] = ts[j + 1]; ss[j] = ss[j + 1]; }
      --dims;
    } else {
      ++k;
    }
  }
  for (unsigned int j = dims; j < 4; ++j) { n[j] = 1; ts[j] = ss[j] = 0; }

  const bool is_copy = opacity >= 1;
  const float nop = opacity < 0 ? -opacity : opacity, cop = 1 - (opacity > 0 ? opacity : 0.0f);
  const std::size_t run = static_cast<std::size_t>(n[0]);
  for (std::int64_t k3 = 0; k3 < n[3]; ++k3)
    for (std::int64_t k2 = 0; k2 < n[2]; ++k2)
      for (std::int64_t k1 = 0; k1 < n[1]; ++k1) {
        T* const d = tbase + k1 * ts[1] + k2 * ts[2] + k3 * ts[3];
        const t* const s = sbase + k1 * ss[1] + k2 * ss[2] + k3 * ss[3];
        if (is_copy) copy_run(d, s, run);
        else mix_run(d, s, run, cop, nop);
      }
}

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
  for (std::int64_t k = 0; k < L[3]; ++k) {
    // The mask follows the sprite's channel, modulo its own channels.
    const std::int64_t soff = sp[0] + sp[1] * sw + sp[2] * swh + (sp[3] + k) * swhd;
    const tm* const mbase = mask.data + static_cast<uint64>(soff) % mask_size;
    const ti* const sbase = sprite.data + soff;
    T* const tbase = img.data + (tp[0] + tp[1] * tw + tp[2] * twh + (tp[3] + k) * twhd);
    for (std::int64_t z = 0; z < L[2]; ++z)
      for (std::int64_t y = 0; y < L[1]; ++y) {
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
