// Axis permutation of Kelm<T> by an order text, and unrolling into one line.
// The source is read once in storage order; interleaving and
// de-interleaving of up to four channels, the transposition and the orders
// that keep x first have loops of their own (the transposition of floats
// in vector registers). Included only by instantiation units.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "kelm/geometry/boundary_impl.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace permute_detail {

// Reads an order into four axis codes (x 0, y 1, z 2, c 3); false when it is
// not a valid permutation.
inline bool parse_order(const char* order, unsigned int code[4]) {
  code[0] = 0; code[1] = 1; code[2] = 2; code[3] = 3;
  unsigned int count[4] = { 0, 0, 0, 0 }, k = 0;
  for (const char* p = order; *p; ++p) {
    const char a = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (a != 'x' && a != 'y' && a != 'z' && a != 'c') return false;
    if (k == 4) return false;
    const unsigned int v = static_cast<unsigned int>(static_cast<unsigned char>(a)) % 4;
    code[k++] = v;
    ++count[v];
  }
  if (!k) return false;
  for (unsigned int i = 0; i < 4; ++i)
    if (count[i] > 1) return false;
  for (unsigned int i = 0; i < 4; ++i)
    for (unsigned int j = i + 1; j < 4; ++j)
      if (code[i] == code[j]) return false;
  return true;
}

// Planar (s channels of n values) to interleaved, N channels known.
template<unsigned int N, typename T> void interleave(T* d, const T* s, std::uint64_t n) {
  for_polled_runs(n, N, [&](const uint64 begin, const uint64 end) {
    for (std::uint64_t i = begin; i < end; ++i)
      for (unsigned int c = 0; c < N; ++c) d[i * N + c] = s[c * n + i];
  });
}
template<unsigned int N, typename T> void deinterleave(T* d, const T* s, std::uint64_t n) {
  for_polled_runs(n, N, [&](const uint64 begin, const uint64 end) {
    for (std::uint64_t i = begin; i < end; ++i)
      for (unsigned int c = 0; c < N; ++c) d[c * n + i] = s[i * N + c];
  });
}

// Transposition of each of the m planes of w x h values, in tiles.
template<typename T> void transpose_planes(T* d, const T* s, std::uint64_t w, std::uint64_t h, std::uint64_t m) {
  const std::uint64_t B = 32;
  Abort_poll poll;
  for (std::uint64_t p = 0; p < m; ++p, s += w * h, d += w * h)
    for (std::uint64_t y0 = 0; y0 < h; y0 += B, poll(B * w))
      for (std::uint64_t x0 = 0; x0 < w; x0 += B) {
        const std::uint64_t y1 = y0 + B < h ? y0 + B : h, x1 = x0 + B < w ? x0 + B : w;
        for (std::uint64_t y = y0; y < y1; ++y)
          for (std::uint64_t x = x0; x < x1; ++x) d[y + x * h] = s[x + y * w];
      }
}

// The same for floats: tiles of 64 x 64 values (source and result rows of
// a tile stay in the first-level cache), each moved as blocks of n x n
// transposed in vector registers (n the lanes of V); the rows and columns
// past the last whole block one value at a time.
template<typename V>
KELM_SIMD_INLINE void transpose_float_planes_body(float* d, const float* s, std::uint64_t w, std::uint64_t h,
                                                  std::uint64_t m) {
  const std::uint64_t B = 64, n = simd::lanes<V>::n;
  Abort_poll poll;
  for (std::uint64_t p = 0; p < m; ++p, s += w * h, d += w * h)
    for (std::uint64_t y0 = 0; y0 < h; y0 += B, poll(B * w))
      for (std::uint64_t x0 = 0; x0 < w; x0 += B) {
        const std::uint64_t y1 = y0 + B < h ? y0 + B : h, x1 = x0 + B < w ? x0 + B : w;
        const std::uint64_t ye = y0 + (y1 - y0) / n * n, xe = x0 + (x1 - x0) / n * n;
        for (std::uint64_t y = y0; y < ye; y += n)
          for (std::uint64_t x = x0; x < xe; x += n) simd::transpose<V>(s + x + y * w, w, d + y + x * h, h);
        for (std::uint64_t y = y0; y < y1; ++y)
          for (std::uint64_t x = y < ye ? xe : x0; x < x1; ++x) d[y + x * h] = s[x + y * w];
      }
}
KELM_SIMD_DISPATCH_INLINE(void, transpose_float_planes,
                          (float* d, const float* s, std::uint64_t w, std::uint64_t h, std::uint64_t m),
                          (d, s, w, h, m))

}  // namespace permute_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_permute_axes(const char* order) const {
  using namespace kelm::permute_detail;
  if (is_empty() || !order) return Kelm<T>(*this, false);
  unsigned int code[4];
  if (!parse_order(order, code))
    throw KelmArgumentException(KELM_INSTANCE "permute_axes(): Invalid specified permutation '%s'.", KELM_INSTANCE_ARGS,
                                order);
  const unsigned int key = (code[0] << 12) | (code[1] << 8) | (code[2] << 4) | code[3];
  if (key == 0x0123) return Kelm<T>(*this, false);
  const std::uint64_t sz[4] = { width, height, depth, spectrum };
  Kelm<T> res;
  res.assign(static_cast<unsigned int>(sz[code[0]]), static_cast<unsigned int>(sz[code[1]]),
             static_cast<unsigned int>(sz[code[2]]), static_cast<unsigned int>(sz[code[3]]));
  const std::uint64_t n = size();
  T* const d = res.data;
  const T* const s = data;
  if (key == 0x3012 && spectrum <= 4) {  // "cxyz", planar to interleaved
    const std::uint64_t m = n / spectrum;
    switch (spectrum) {
      case 1: std::memcpy(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(T)); break;
      case 2: interleave<2>(d, s, m); break;
      case 3: interleave<3>(d, s, m); break;
      default: interleave<4>(d, s, m);
    }
    return res;
  }
  if (key == 0x1230 && width <= 4) {  // "yzcx", interleaved to planar
    const std::uint64_t m = n / width;
    switch (width) {
      case 1: std::memcpy(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(T)); break;
      case 2: deinterleave<2>(d, s, m); break;
      case 3: deinterleave<3>(d, s, m); break;
      default: deinterleave<4>(d, s, m);
    }
    return res;
  }
  if (key == 0x1023) {  // "yxzc", the transposition of every plane
    if constexpr (std::is_same<T, float>::value)
      transpose_float_planes(d, s, width, height, static_cast<std::uint64_t>(depth) * spectrum);
    else
      transpose_planes(d, s, width, height, static_cast<std::uint64_t>(depth) * spectrum);
    return res;
  }
  // General order: the destination stride of each source axis, then one
  // pass over the source in storage order.
  const std::uint64_t rs[4] = { 1, res.width, static_cast<std::uint64_t>(res.width) * res.height,
                                static_cast<std::uint64_t>(res.width) * res.height * res.depth };
  std::uint64_t ds[4];
  for (unsigned int i = 0; i < 4; ++i) ds[code[i]] = rs[i];
  const T* ps = s;
  kelm::Abort_poll poll;
  if (ds[0] == 1) {  // x stays first: whole rows move
    for (std::uint64_t c = 0; c < spectrum; ++c)
      for (std::uint64_t z = 0; z < depth; ++z)
        for (std::uint64_t y = 0; y < height; ++y, ps += width) {
          poll(width);
          std::memcpy(static_cast<void*>(d + y * ds[1] + z * ds[2] + c * ds[3]), static_cast<const void*>(ps),
                      width * sizeof(T));
        }
    return res;
  }
  for (std::uint64_t c = 0; c < spectrum; ++c)
    for (std::uint64_t z = 0; z < depth; ++z)
      for (std::uint64_t y = 0; y < height; ++y) {
        poll(4 * static_cast<uint64>(width));  // scattered writes
        T* pd = d + y * ds[1] + z * ds[2] + c * ds[3];
        const std::uint64_t dx = ds[0];
        for (std::uint64_t x = 0; x < width; ++x, pd += dx) *pd = *ps++;
      }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::permute_axes(const char* order) {
  return get_permute_axes(order).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_unroll(char axis) const {
  const std::uint64_t n = size();
  // One size holds the whole count: 2^32 values or more cannot be unrolled.
  if (data && n > 0xFFFFFFFFULL) {
    const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
    kelm::geometry_detail::throw_oversize(*this, "get_unroll", a == 'x' ? n : 1, a == 'y' ? n : 1, a == 'z' ? n : 1,
                                          a == 'x' || a == 'y' || a == 'z' ? 1 : n);
  }
  Kelm<T> res(*this, false);
  if (res.is_empty()) return res;
  const unsigned int m = static_cast<unsigned int>(n);
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  res.width = res.height = res.depth = res.spectrum = 1;
  if (a == 'x') res.width = m;
  else if (a == 'y') res.height = m;
  else if (a == 'z') res.depth = m;
  else res.spectrum = m;
  return res;
}

}  // namespace kelm_library
