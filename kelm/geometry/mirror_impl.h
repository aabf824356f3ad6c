// Mirroring of Kelm<T> along one axis in place (values swapped pairwise
// along x, a vector from each end at a time for the 4- and 8-byte types;
// whole rows, planes or channels exchanged along the other axes),
// and the mirrored copy along a text of axes. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace mirror_detail {

// The lanes of v in reverse order of values of E bytes (4 or 8).
template<unsigned int E> KELM_SIMD_INLINE simd::vfloat4 reversed(const simd::vfloat4& v) {
  if constexpr (E == 4) return __builtin_shufflevector(v, v, 3, 2, 1, 0);
  else return __builtin_shufflevector(v, v, 2, 3, 0, 1);
}
template<unsigned int E> KELM_SIMD_INLINE simd::vfloat reversed(const simd::vfloat& v) {
  if constexpr (E == 4) return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
  else return __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1);
}

// Reverses n values of E bytes at p: a vector from each end exchanged and
// reversed, until fewer than two vectors are left in the middle.
template<typename V, unsigned int E> KELM_SIMD_INLINE void reverse_of(unsigned char* p, std::uint64_t n) {
  unsigned char* lo = p;
  unsigned char* hi = p + n * E;
  for (; static_cast<std::uint64_t>(hi - lo) >= 2 * sizeof(V); lo += sizeof(V), hi -= sizeof(V)) {
    V a, b;
    std::memcpy(&a, lo, sizeof a);
    std::memcpy(&b, hi - sizeof(V), sizeof b);
    a = reversed<E>(a);
    b = reversed<E>(b);
    std::memcpy(lo, &b, sizeof b);
    std::memcpy(hi - sizeof(V), &a, sizeof a);
  }
  for (hi -= E; lo < hi; lo += E, hi -= E) {
    unsigned char t[E];
    std::memcpy(t, lo, E);
    std::memcpy(lo, hi, E);
    std::memcpy(hi, t, E);
  }
}
template<typename V> KELM_SIMD_INLINE void reverse_values_body(void* p, std::uint64_t n, unsigned int bytes) {
  if (bytes == 4) reverse_of<V, 4>(static_cast<unsigned char*>(p), n);
  else reverse_of<V, 8>(static_cast<unsigned char*>(p), n);
}
KELM_SIMD_DISPATCH_INLINE(void, reverse_values, (void* p, std::uint64_t n, unsigned int bytes), (p, n, bytes))

}  // namespace mirror_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::mirror(char axis) {
  if (is_empty()) return *this;
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  std::uint64_t run, length, lines;  // values per position, positions, lines along the axis
  switch (a) {
    case 'x': run = 1; length = width; lines = static_cast<std::uint64_t>(height) * depth * spectrum; break;
    case 'y': run = width; length = height; lines = static_cast<std::uint64_t>(depth) * spectrum; break;
    case 'z': run = static_cast<std::uint64_t>(width) * height; length = depth; lines = spectrum; break;
    case 'c': run = static_cast<std::uint64_t>(width) * height * depth; length = spectrum; lines = 1; break;
    default:
      throw KelmArgumentException(KELM_INSTANCE "mirror(): Invalid specified axis '%c'.", KELM_INSTANCE_ARGS, axis);
  }
  T* line = data;
  const std::uint64_t half = length / 2;
  for (std::uint64_t l = 0; l < lines; ++l, line += run * length) {
    if (run == 1) {
      if constexpr (sizeof(T) == 4 || sizeof(T) == 8) kelm::mirror_detail::reverse_values(line, length, sizeof(T));
      else std::reverse(line, line + length);
      continue;
    }
    // Exchange of whole blocks, with no temporary buffer.
    for (std::uint64_t i = 0; i < half; ++i)
      std::swap_ranges(line + i * run, line + (i + 1) * run, line + (length - 1 - i) * run);
  }
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_mirror(const char* axes) const {
  Kelm<T> res(*this, false);
  if (axes)
    for (const char* p = axes; *p; ++p) res.mirror(*p);
  return res;
}

}  // namespace kelm_library
