// Colour-space conversions of Kelm<T>, in place, pixel by pixel: HSV to RGB
// (float images) and RGB to and from 8-bit YCbCr (unsigned char images).
// Included only by instantiation units.
#pragma once

#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

// Each pixel is computed from its own three values alone, so the runs may be cut anywhere. The hue
// picks one of six 60-degree sectors; in each, one channel is V, one the minimum m and one the
// ramp q between them.
template<typename T>
Kelm<T>& Kelm<T>::HSVtoRGB() {
  if (spectrum != 3)
    throw KelmInstanceException(KELM_INSTANCE "HSVtoRGB(): Instance is not a HSV image.", KELM_INSTANCE_ARGS);
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  T *p1 = data, *p2 = data + whd, *p3 = data + 2 * whd;
  kelm::for_polled_runs(whd, 16, [&](const uint64 begin, const uint64 end) {
    for (uint64 n = begin; n < end; ++n) {
      // H, S and V are copied before the channels are overwritten in place. The floor also wraps
      // negative hues: -30 becomes 330, and 750 becomes 30.
      const T H = static_cast<T>(static_cast<double>(p1[n]) - 360.0 * std::floor(static_cast<double>(p1[n]) / 360.0)),
              S = p2[n], V = p3[n];
      T R = 0, G = 0, B = 0;
      if (H == 0 && S == 0) {
        R = G = B = V;
      } else {
        const T h = H / 60;
        const int i = kelm::cast<int>(std::floor(h));
        // The ramp rises in even sectors and falls in odd ones, so f is one minus the fraction of
        // h when i is even and the fraction itself when i is odd. Hue 90 with S = V = 1 gives h =
        // 1.5, i = 1, f = 0.5, q = 0.5 and m = 0, hence (127.5, 255, 0).
        const T f = (i & 1) ? h - static_cast<T>(i) : (1 - h) + static_cast<T>(i), m = (1 - S) * V,
                q = (1 - f * S) * V;
        switch (i) {
          // A tiny negative hue wraps to just under 360 and can round to 360 in T, so h reaches 6;
          // that is red again, as in sector 0.
          case 6:
          case 0: R = V; G = q; B = m; break;
          case 1: R = q; G = V; B = m; break;
          case 2: R = m; G = V; B = q; break;
          case 3: R = m; G = q; B = V; break;
          case 4: R = q; G = m; B = V; break;
          case 5: R = V; G = m; B = q; break;
          default: break;  // a hue that is not a number
        }
      }
      R *= 255;
      G *= 255;
      B *= 255;
      // Saturation or value outside [0,1] can leave the range, hence the limits. A NaN fails both
      // tests and is stored as it is.
      p1[n] = R < 0 ? T(0) : R > 255 ? T(255) : R;
      p2[n] = G < 0 ? T(0) : G > 255 ? T(255) : G;
      p3[n] = B < 0 ? T(0) : B > 255 ? T(255) : B;
    }
  });
  return *this;
}

namespace kelm {
namespace colour_space_detail {

// A whole-number sum of at most 24 bits, scaled by 1/256 and offset, limited
// to [0,255] and truncated: the floor of the exact quotient plus the offset.
template<typename T> inline T byte_of(float sum, float offset) {
  // The offset is added before the truncation, so negative sums are floored too: -28432 / 256 +
  // 128 = 16.94 gives 16.
  float v = sum * (1.0f / 256) + offset;
  v = v < 0 ? 0 : v > 255 ? 255 : v;
  return kelm::cast<T>(v);
}

}  // namespace colour_space_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::RGBtoYCbCr() {
  if (spectrum != 3)
    throw KelmInstanceException(KELM_INSTANCE "RGBtoYCbCr(): Instance is not a RGB image.", KELM_INSTANCE_ARGS);
  using kelm::colour_space_detail::byte_of;
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  T *p1 = data, *p2 = data + whd, *p3 = data + 2 * whd;
  kelm::for_polled_runs(whd, 8, [&](const uint64 begin, const uint64 end) {
    for (uint64 n = begin; n < end; ++n) {
      const float R = static_cast<float>(p1[n]), G = static_cast<float>(p2[n]), B = static_cast<float>(p3[n]);
      // The 128 inside each sum is half of 256 and turns the floor of byte_of into rounding. White
      // gives 56228 / 256 + 16 = 235.6, stored as 235.
      p1[n] = byte_of<T>(66 * R + 129 * G + 25 * B + 128, 16);
      p2[n] = byte_of<T>(-38 * R - 74 * G + 112 * B + 128, 128);
      p3[n] = byte_of<T>(112 * R - 94 * G - 18 * B + 128, 128);
    }
  });
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::YCbCrtoRGB() {
  if (spectrum != 3)
    throw KelmInstanceException(KELM_INSTANCE "YCbCrtoRGB(): Instance is not a YCbCr image.", KELM_INSTANCE_ARGS);
  using kelm::colour_space_detail::byte_of;
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  T *p1 = data, *p2 = data + whd, *p3 = data + 2 * whd;
  kelm::for_polled_runs(whd, 8, [&](const uint64 begin, const uint64 end) {
    for (uint64 n = begin; n < end; ++n) {
      const float Y = static_cast<float>(p1[n]) - 16, Cb = static_cast<float>(p2[n]) - 128,
                  Cr = static_cast<float>(p3[n]) - 128;
      // Sums may leave the byte range, and byte_of limits them. The triple (82, 90, 240), which
      // RGBtoYCbCr makes of pure red, comes back as (255, 1, 0), so a round trip is not exact.
      p1[n] = byte_of<T>(298 * Y + 409 * Cr + 128, 0);
      p2[n] = byte_of<T>(298 * Y - 100 * Cb - 208 * Cr + 128, 0);
      p3[n] = byte_of<T>(298 * Y + 516 * Cb + 128, 0);
    }
  });
  return *this;
}

}  // namespace kelm_library
