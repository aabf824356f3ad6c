// The block transfer of a sprite into an image at an integer offset, clipped
// on the four axes, as a copy (opacity 1 or more) or an opacity mix: the core
// of the blits of kelm/draw, and the copy with which crop and append place
// blocks; float and double mixes in vector lanes. Included only by
// implementation headers.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"

KELM_SIMD_KERNELS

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

// The mixes of float and double values in vector lanes, each lane with the
// mixer's operations (then the values after the last whole vector).
template<typename V> KELM_SIMD_INLINE void mix_floats_body(float* d, const float* s, std::size_t n, float cop, float nop) {
  typedef simd::lanes<V> A;
  const V c = A::splat(cop), o = A::splat(nop);
  std::size_t i = 0;
  for (; i + A::n <= n; i += A::n) A::store(d + i, A::load(d + i) * c + A::load(s + i) * o);
  for (; i < n; ++i) d[i] = mixer<float>::mix(d[i], s[i], cop, nop);
}
KELM_SIMD_DISPATCH_INLINE(void, mix_floats, (float* d, const float* s, std::size_t n, float cop, float nop),
                          (d, s, n, cop, nop))
template<typename V> KELM_SIMD_INLINE void mix_doubles_body(double* d, const double* s, std::size_t n, float cop, float nop) {
  typedef typename simd::wide<V>::type D;
  typedef simd::lanes<D> A;
  const D c = A::splat(static_cast<double>(cop)), o = A::splat(static_cast<double>(nop));
  std::size_t i = 0;
  for (; i + A::n <= n; i += A::n) {
    D a, b;
    std::memcpy(&a, d + i, sizeof a);
    std::memcpy(&b, s + i, sizeof b);
    a = a * c + b * o;
    std::memcpy(d + i, &a, sizeof a);
  }
  for (; i < n; ++i) d[i] = mixer<double>::mix(d[i], s[i], cop, nop);
}
KELM_SIMD_DISPATCH_INLINE(void, mix_doubles, (double* d, const double* s, std::size_t n, float cop, float nop),
                          (d, s, n, cop, nop))

template<typename T, typename t> inline void mix_run(T* d, const t* s, std::size_t n, float cop, float nop) {
  if constexpr (std::is_same<T, float>::value && std::is_same<t, float>::value) mix_floats(d, s, n, cop, nop);
  else if constexpr (std::is_same<T, double>::value && std::is_same<t, double>::value) mix_doubles(d, s, n, cop, nop);
  else for (std::size_t i = 0; i < n; ++i) d[i] = mixer<T>::mix(d[i], s[i], cop, nop);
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

}  // namespace blit_detail
}  // namespace kelm
}  // namespace kelm_library
