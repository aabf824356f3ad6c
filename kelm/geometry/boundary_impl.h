// Boundary mappings of the geometric transforms: integer positions mapped
// into an axis by the nearest-edge, periodic and mirror rules, the folding of
// fractional positions, the checked conversion of sample positions to
// indices, and the error for results too large to be held by an image.
// Included only by implementation headers.
#pragma once

#include <cmath>
#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace geometry_detail {

// Index of position v on an axis of n values (n > 0), in 64 bits.
inline std::int64_t clamp_index(std::int64_t v, std::int64_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }
inline std::int64_t periodic_index(std::int64_t v, std::int64_t n) {
  const std::int64_t r = v % n;
  return r < 0 ? r + n : r;
}
inline std::int64_t mirror_index(std::int64_t v, std::int64_t n) {
  const std::int64_t n2 = 2 * n, r = v % n2, m = r < 0 ? r + n2 : r;
  return m < n ? m : n2 - 1 - m;
}
// By boundary code: 1 nearest edge, 2 periodic, 3 mirror (other codes are
// not mapped: the caller handles them).
inline std::int64_t map_index(std::int64_t v, std::int64_t n, unsigned int boundary_conditions) {
  return boundary_conditions == 1 ? clamp_index(v, n)
       : boundary_conditions == 2 ? periodic_index(v, n)
                                  : mirror_index(v, n);
}

// A whole-valued float position as a 64-bit index. Positions far beyond any
// axis saturate at +-2^62 (so they stay on their side), a NaN lies far
// outside on the negative side.
inline std::int64_t index_of(float v) {
  const float lim = 4611686018427387904.0f;  // 2^62
  if (v != v) return -4611686018427387904LL;
  if (v >= lim) return 4611686018427387904LL;
  if (v <= -lim) return -4611686018427387904LL;
  return static_cast<std::int64_t>(v);
}
inline std::int64_t nearest_index(float v) { return index_of(std::floor(v + 0.5f)); }
// A fractional sample position as the interpolating samplers take it: the
// same sides as index_of (NaN far outside on the negative side, positions
// beyond +-2^62 held there), so that a non-finite position reads the outside
// value or its boundary mapping, never a NaN weight.
inline float finite_position(float v) {
  const float lim = 4611686018427387904.0f;  // 2^62
  if (v != v) return -lim;
  return v > lim ? lim : v < -lim ? -lim : v;
}

// Folding of a fractional position on an axis of n values, in double
// precision from the single-precision values, back to single precision.
inline float fold_periodic(float v, unsigned int n) {
  const double s = static_cast<float>(n), dv = v;
  return static_cast<float>(dv - s * std::floor(dv / s));
}
inline float fold_mirror(float v, unsigned int n) {
  const float s = static_cast<float>(n), s2 = s + s;
  const double ds2 = s2, dv = v;
  const float m = static_cast<float>(dv - ds2 * std::floor(dv / ds2));
  return m < s ? m : s2 - m - 1;
}

// The allocation error for a result whose sizes cannot be held by an image
// (an axis of 2^32 values or more).
template<typename T>
[[noreturn]] void throw_oversize(const Kelm<T>& img, const char* operation, std::uint64_t sx, std::uint64_t sy,
                                 std::uint64_t sz, std::uint64_t sc) {
  throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::%s(): Failed to allocate memory (%s) "
                              "for image (%llu,%llu,%llu,%llu).",
                              img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                              kelm::shared_word(img.is_shared), Kelm<T>::pixel_type(), operation,
                              kelm::strbuffersize(SIZE_MAX), static_cast<unsigned long long>(sx),
                              static_cast<unsigned long long>(sy), static_cast<unsigned long long>(sz),
                              static_cast<unsigned long long>(sc));
}

}  // namespace geometry_detail
}  // namespace kelm
}  // namespace kelm_library
