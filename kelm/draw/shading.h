// Shading rules of the Gouraud and light-mapped rasterisers: brightness
// levels in units of 1/256, the shaded and lit values of a colour component
// or texel, computed in double and kept within the float range for float
// colours (where levels from 258 and light values above 2 would overflow).
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "kelm/core/convert.h"

namespace kelm_library {
namespace kelm {
namespace draw_detail {

// Brightness level of a vertex: 0 below 0, else min(b, 2)*256 truncated
// (a brightness that is not a number gives 0).
inline std::int64_t brightness_level(float b) {
  if (b < 0) return 0;
  return kelm::cast_saturate<std::int64_t>((b > 2 ? 2.0f : b) * 256);
}

// A value computed in double, limited to the float range (a result beyond it
// would be an infinity).
inline float limited(double v) {
  return v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : static_cast<float>(v);
}

// The colour component col (of type tc) shaded by the level L.
template<typename tc> inline float shaded(tc col, std::int64_t L, float maxval) {
  if constexpr (std::is_same<tc, unsigned char>::value) {
    if (L < 256) return static_cast<float>((static_cast<std::int64_t>(col) * L) / 256);
    return (static_cast<float>(static_cast<std::int64_t>(col) * (512 - L)) + maxval * static_cast<float>(L - 256)) /
           256;
  } else {
    if (L < 256) return limited((static_cast<double>(col) * static_cast<double>(L)) / 256);
    return limited((static_cast<double>(maxval) * static_cast<double>(L - 256) +
                    static_cast<double>(col) * static_cast<double>(512 - L)) /
                   256);
  }
}

// The colour component col (float) lit by the light value l.
template<typename tc> inline float lit(float col, float l, float maxval) {
  if constexpr (std::is_same<tc, unsigned char>::value) {
    return l < 1 ? l * col : (l - 1) * maxval + (2 - l) * col;
  } else {
    if (l < 1) return limited(static_cast<double>(l) * col);
    return limited((static_cast<double>(l) - 1) * maxval + (2 - static_cast<double>(l)) * col);
  }
}

}  // namespace draw_detail
}  // namespace kelm
}  // namespace kelm_library
