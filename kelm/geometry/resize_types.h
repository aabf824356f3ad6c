// Per-pixel-type rules of the resize family: the accumulator type of the
// average mode and how a computed value comes back into the pixel type
// (truncation toward zero, saturating at the ends of the range; the cubic
// and lanczos clamp). Small inline rules, shared by the resize modes.
#pragma once

#include <cfloat>
#include <limits>
#include <type_traits>

#include "kelm/core/convert.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

template<typename T> struct pixel_rules {
  // Float for pixel types of at most 4 bytes, double for the 8-byte ones.
  typedef typename std::conditional<(sizeof(T) > 4), double, float>::type accumulator;

  // A computed value that lies between source values (average and linear):
  // truncation toward zero for the integer types, saturated where rounding
  // near the top of the range carries it past the largest value.
  template<typename A> static T store(A v) {
    if constexpr (std::is_floating_point<T>::value) return static_cast<T>(v);
    else return kelm::cast_saturate<T>(v);
  }

  // Cubic and lanczos: v < lo gives lo, v >= hi gives hi, the rest is
  // converted (truncated for integers, nearest for float); NaN stays NaN
  // for the floating types.
  static T clamp(double v) {
    if constexpr (std::is_floating_point<T>::value) {
      const double hi = static_cast<double>(std::numeric_limits<T>::max());
      return v < -hi ? static_cast<T>(-hi) : v >= hi ? static_cast<T>(hi) : static_cast<T>(v);
    } else {
      return kelm::cast_saturate<T>(v);
    }
  }
};

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
