// Checked conversions between pixel types. A plain cast of a floating value
// that may be out of range is undefined behaviour; every such conversion of
// the library goes through one of the named policies here instead:
//   kelm::cast<T>          the library's value conversion (truncation with the
//                          fixed results for NaN, infinities and overflow)
//   kelm::cast_saturate<T> clamp to the type's range, NaN gives 0
//   kelm::cast_wrap<T>     truncate, then keep the low bits (modulo 2^bits)
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

namespace conv_detail {

// Truncation toward zero to 32 bits; NaN, infinities and values outside the
// 32-bit range give the most negative value.
inline std::int32_t trunc_i32(double v) {
  return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<std::int32_t>(v)
                                                 : std::numeric_limits<std::int32_t>::min();
}

// Same for 64 bits.
inline std::int64_t trunc_i64(double v) {
  return (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
             ? static_cast<std::int64_t>(v)
             : std::numeric_limits<std::int64_t>::min();
}

inline std::uint64_t trunc_u64(double v) {
  if (v < 9223372036854775808.0) return static_cast<std::uint64_t>(trunc_i64(v));
  if (v < 18446744073709551616.0) return static_cast<std::uint64_t>(v);
  return 0;  // 2^64 and above, +infinity, NaN
}

template<typename T> inline T float_to_integer(double v) {
  if (sizeof(T) == 8) {
    if (std::is_signed<T>::value) return static_cast<T>(trunc_i64(v));
    return static_cast<T>(trunc_u64(v));
  }
  if (sizeof(T) == 4 && !std::is_signed<T>::value)
    return static_cast<T>(static_cast<std::uint64_t>(trunc_i64(v)) & 0xFFFFFFFFu);
  // 8, 16 and signed 32 bits: the low bits of the 32-bit truncation.
  return static_cast<T>(static_cast<std::uint32_t>(trunc_i32(v)));
}

}  // namespace conv_detail

// The library's value conversion from t to T.
//  - to bool: non-zero gives true;
//  - integers to integers: sign- or zero-extension, or the low bits;
//  - integers to floating types and double to float: nearest value;
//  - floating to integer types: truncation toward zero, no clamping; values
//    outside the intermediate integer, NaN and infinities give fixed results.
template<typename T, typename t> inline T cast(const t& v) {
  if constexpr (std::is_same<T, t>::value) {
    return v;
  } else if constexpr (std::is_same<T, bool>::value) {
    return v != 0;
  } else if constexpr (std::is_floating_point<t>::value && std::is_integral<T>::value) {
    return conv_detail::float_to_integer<T>(static_cast<double>(v));
  } else if constexpr (std::is_integral<t>::value && std::is_integral<T>::value) {
    // Bit pattern rules: extension by the source's signedness, then the low bits.
    return static_cast<T>(v);
  } else {
    return static_cast<T>(v);  // integer to floating, float <-> double: nearest
  }
}

// Clamp to T's range; NaN gives 0.
template<typename T, typename t> inline T cast_saturate(const t& v) {
  if constexpr (std::is_same<T, bool>::value) {
    return v != 0;
  } else if constexpr (std::is_floating_point<t>::value && std::is_integral<T>::value) {
    const double d = static_cast<double>(v);
    if (d != d) return 0;
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (d <= lo) return std::numeric_limits<T>::min();
    if (d >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
  } else if constexpr (std::is_integral<t>::value && std::is_integral<T>::value) {
    typedef typename std::conditional<std::is_signed<t>::value, std::int64_t, std::uint64_t>::type wide;
    const wide w = static_cast<wide>(v);
    if constexpr (std::is_signed<t>::value) {
      if (w < 0) {
        if (!std::is_signed<T>::value) return 0;
        if (w < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
        return static_cast<T>(w);
      }
    }
    if (static_cast<std::uint64_t>(w) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::numeric_limits<T>::max();
    return static_cast<T>(w);
  } else {
    return static_cast<T>(v);
  }
}

// Truncate toward zero, then keep the low bits of the exact integer
// (modulo 2^bits); NaN and infinities give 0.
template<typename T, typename t> inline T cast_wrap(const t& v) {
  if constexpr (std::is_same<T, bool>::value) {
    return v != 0;
  } else if constexpr (std::is_floating_point<t>::value && std::is_integral<T>::value) {
    const double d = static_cast<double>(v);
    if (!std::isfinite(d)) return 0;
    const double tr = std::trunc(d);
    std::uint64_t bits;
    if (tr >= -9223372036854775808.0 && tr < 9223372036854775808.0) {
      bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(tr));
    } else {
      double m = std::fmod(tr, 18446744073709551616.0);
      if (m < 0) m += 18446744073709551616.0;
      bits = m >= 18446744073709551616.0 ? 0 : static_cast<std::uint64_t>(m);
    }
    return static_cast<T>(bits);
  } else {
    return static_cast<T>(v);
  }
}

}  // namespace kelm
}  // namespace kelm_library
