// Runs of values in reverse order, a vector at a time for the 4- and 8-byte
// pixel types: reversed in place (mirroring along x) and copied reversed
// (the mirrored borders of crops). Included only by implementation headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kelm/core/simd.h"

KELM_SIMD_KERNELS

namespace kelm_library {
namespace kelm {
namespace reverse_detail {

// The lanes of v in reverse order of values of E bytes (4 or 8).
template<unsigned int E> KELM_SIMD_INLINE simd::vfloat4 reversed(const simd::vfloat4& v) {
  if constexpr (E == 4) return __builtin_shufflevector(v, v, 3, 2, 1, 0);
  else return __builtin_shufflevector(v, v, 2, 3, 0, 1);
}
template<unsigned int E> KELM_SIMD_INLINE simd::vfloat reversed(const simd::vfloat& v) {
  if constexpr (E == 4) return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
  else return __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1);
}

template<typename V> KELM_SIMD_INLINE V load_bytes(const unsigned char* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template<typename V> KELM_SIMD_INLINE void store_bytes(unsigned char* p, const V& v) { std::memcpy(p, &v, sizeof v); }

// Reverses n values of E bytes at p: a vector from each end exchanged and
// reversed, until fewer than two vectors are left in the middle.
template<typename V, unsigned int E> KELM_SIMD_INLINE void reverse_of(unsigned char* p, std::uint64_t n) {
  unsigned char* lo = p;
  unsigned char* hi = p + n * E;
  for (; static_cast<std::uint64_t>(hi - lo) >= 2 * sizeof(V); lo += sizeof(V), hi -= sizeof(V)) {
    const V a = reversed<E>(load_bytes<V>(lo)), b = reversed<E>(load_bytes<V>(hi - sizeof(V)));
    store_bytes(lo, b);
    store_bytes(hi - sizeof(V), a);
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

// Value i of the n values of E bytes at d becomes the value i places before
// the last one at s, that is s[n - 1 - i] (the two runs do not overlap).
template<typename V, unsigned int E>
KELM_SIMD_INLINE void copy_reversed_of(unsigned char* d, const unsigned char* s, std::uint64_t n) {
  const std::uint64_t w = sizeof(V) / E;
  std::uint64_t i = 0;
  for (; i + w <= n; i += w) store_bytes(d + i * E, reversed<E>(load_bytes<V>(s + (n - i - w) * E)));
  for (; i < n; ++i) std::memcpy(d + i * E, s + (n - 1 - i) * E, E);
}
template<typename V>
KELM_SIMD_INLINE void copy_reversed_body(void* d, const void* s, std::uint64_t n, unsigned int bytes) {
  if (bytes == 4) copy_reversed_of<V, 4>(static_cast<unsigned char*>(d), static_cast<const unsigned char*>(s), n);
  else copy_reversed_of<V, 8>(static_cast<unsigned char*>(d), static_cast<const unsigned char*>(s), n);
}
KELM_SIMD_DISPATCH_INLINE(void, copy_reversed, (void* d, const void* s, std::uint64_t n, unsigned int bytes),
                          (d, s, n, bytes))

}  // namespace reverse_detail
}  // namespace kelm
}  // namespace kelm_library
