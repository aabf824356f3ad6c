// The value conversions in the vector layer's forms, 16 values at a time:
// truncation with the processor's rule (which is kelm::cast's), then the
// low bits kept by masked packing or a shuffle of the 16-bit halves;
// integers and floats widened or narrowed by the extensions' conversions.
// The last values of a buffer take kelm::cast one by one.
#include "kelm/core/convert_vectors.h"

#include <cstring>

#include "kelm/core/convert.h"
#include "kelm/core/simd.h"

// Converts runs of float or double values into the low bytes of integers, and integers or the
// other floating type into float or double. The public functions at the end hold no logic: each
// passes its arguments to a dispatched kernel, whose body is a template over the vector type V.
// For integer output the body picks a byte width, then alternates truncations, which loads and
// truncates a block, with store_low, which packs and writes it. The other directions convert one
// vector's worth per step. No state survives a call, and a run shorter than one step goes wholly
// through the closing scalar loop.
KELM_SIMD_KERNELS

namespace kelm_library {
namespace kelm {
namespace convert_vectors {

namespace {

// The memcpy asks no alignment of p, but it reads sizeof(W) bytes, so the caller must have a full
// vector left in the buffer.
template<typename W, typename E> KELM_SIMD_INLINE W load_as(const E* p) {
  W v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template<typename W> KELM_SIMD_INLINE void store_raw(void* p, const W& v) { std::memcpy(p, &v, sizeof v); }

typedef short vshort8 __attribute__((vector_size(16)));
typedef short vshort16 __attribute__((vector_size(32)));

// The truncations of 16 floats or doubles at s, as the integer lanes I of
// the form (16 / lanes of them).
template<typename V> struct truncations {
  typedef simd::lanes<V> A;
  typedef typename A::I I;
  typedef typename simd::wide<V>::type D;
  // n * count is 16: two vectors of 8 lanes or four of 4. store_low tells these layouts apart by
  // count and takes anything but 2 as 4.
  static const int n = A::n, count = 16 / A::n;
  I k[count];
  KELM_SIMD_INLINE explicit truncations(const float* s) {
#pragma GCC unroll 4
    for (int j = 0; j < count; ++j) k[j] = simd::truncate(A::load(s + n * j));
  }
  KELM_SIMD_INLINE explicit truncations(const double* s) {
    const int h = n / 2;
#pragma GCC unroll 4
    // A D holds half as many values as V, so two loads fill each k[j]: with n = 8, k[1] takes
    // s[8..11] and s[12..15].
    for (int j = 0; j < count; ++j) k[j] = simd::truncate(load_as<D>(s + n * j), load_as<D>(s + n * j + h));
  }
};

// The low bytes (B of them) of 16 truncations, stored at d.
template<typename V, unsigned int B> KELM_SIMD_INLINE void store_low(const truncations<V>& t, unsigned char* d) {
  typedef typename truncations<V>::I I;
  const int count = truncations<V>::count;
  if constexpr (B == 4) {
#pragma GCC unroll 4
    for (int j = 0; j < count; ++j) store_raw(d + sizeof(I) * j, t.k[j]);
  } else if constexpr (B == 1) {
    // The mask brings each lane into 0 to 255 before packing, so a pack that saturates has nothing
    // to clamp: 300 becomes 44 and -1 becomes 255, as in the scalar loop.
    const I low = I{} + 0xFF;
    if constexpr (count == 2) {
      // The wanted bytes are the first 8 of each pack; indices 16 to 23 are the first 8 of the
      // second operand, which keeps the values in source order.
      store_raw(d, __builtin_shufflevector(simd::pack_bytes(t.k[0] & low), simd::pack_bytes(t.k[1] & low), 0, 1, 2, 3,
                                           4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23));
    } else {
      store_raw(d, __builtin_shufflevector(simd::pack_bytes(t.k[0] & low, t.k[1] & low),
                                           simd::pack_bytes(t.k[2] & low, t.k[3] & low), 0, 1, 2, 3, 4, 5, 6, 7, 16,
                                           17, 18, 19, 20, 21, 22, 23));
    }
  } else {
    // The low halves of the 32-bit lanes, which are the even 16-bit ones.
    if constexpr (count == 2) {
#pragma GCC unroll 2
      for (int j = 0; j < 2; ++j) {
        const vshort16 w = (vshort16)t.k[j];
        // Even indices are the low halves because the host is little-endian. Eight lanes become 16
        // bytes, so the second pass writes d[16..31].
        store_raw(d + 16 * j, __builtin_shufflevector(w, w, 0, 2, 4, 6, 8, 10, 12, 14));
      }
    } else {
#pragma GCC unroll 2
      for (int j = 0; j < 2; ++j)
        store_raw(d + 16 * j, __builtin_shufflevector((vshort8)t.k[2 * j], (vshort8)t.k[2 * j + 1], 0, 2, 4, 6, 8, 10,
                                                      12, 14));
    }
  }
}

template<typename V, unsigned int B, typename S>
KELM_SIMD_INLINE void to_low_bits_of(const S* s, std::uint64_t n, unsigned char* d) {
  std::uint64_t i = 0;
  // i counts values while d is in bytes, hence B * i. A block reads 16 values and writes 16 * B
  // bytes, so the bound keeps both inside the buffers.
  for (; i + 16 <= n; i += 16) store_low<V, B>(truncations<V>(s + i), d + B * i);
  for (; i < n; ++i) {
    // Truncating to 32 bits first keeps the tail equal to the vector blocks: 70000.7 gives 70000,
    // stored as 4464 in two bytes or 112 in one. NaN gives the most negative value, whose low one
    // or two bytes are 0.
    const std::uint32_t k = static_cast<std::uint32_t>(conv_detail::trunc_i32(static_cast<double>(s[i])));
    if constexpr (B == 1) d[i] = static_cast<unsigned char>(k);
    else if constexpr (B == 2) {
      const std::uint16_t w = static_cast<std::uint16_t>(k);
      std::memcpy(d + 2 * i, &w, 2);
    } else {
      std::memcpy(d + 4 * i, &k, 4);
    }
  }
}

template<typename V, typename S>
KELM_SIMD_INLINE void to_low_bits_body(const S* s, std::uint64_t n, void* d, unsigned int bytes) {
  unsigned char* const out = static_cast<unsigned char*>(d);
  // Any width other than 1 or 2 writes four bytes a value. Those are signed 32-bit results: 3e9 is
  // stored as 0x80000000, whereas kelm::cast to an unsigned 32-bit type gives 3000000000.
  if (bytes == 1) to_low_bits_of<V, 1>(s, n, out);
  else if (bytes == 2) to_low_bits_of<V, 2>(s, n, out);
  else to_low_bits_of<V, 4>(s, n, out);
}
template<typename V> KELM_SIMD_INLINE void floats_to_low_bits_body(const float* s, std::uint64_t n, void* d, unsigned int b) {
  to_low_bits_body<V>(s, n, d, b);
}
template<typename V> KELM_SIMD_INLINE void doubles_to_low_bits_body(const double* s, std::uint64_t n, void* d, unsigned int b) {
  to_low_bits_body<V>(s, n, d, b);
}
KELM_SIMD_DISPATCH(floats_to_low_bits, (const float* s, std::uint64_t n, void* d, unsigned int b), (s, n, d, b))
KELM_SIMD_DISPATCH(doubles_to_low_bits, (const double* s, std::uint64_t n, void* d, unsigned int b), (s, n, d, b))

// n integers E at s into floats (F = V) or doubles (F = its wide vector),
// as many values as F has lanes at a time.
template<typename F, typename E, typename O> KELM_SIMD_INLINE void integers_to_of(const E* s, std::uint64_t n, O* d) {
  // Ev gets the lane count of F, which __builtin_convertvector requires, so its size follows E:
  // for 8 floats, 8 bytes of unsigned char or 32 of int.
  const int w = sizeof(F) / sizeof(O);
  typedef E Ev __attribute__((vector_size(sizeof(E) * w)));
  std::uint64_t i = 0;
  for (; i + w <= n; i += w) store_raw(d + i, __builtin_convertvector(load_as<Ev>(s + i), F));
  for (; i < n; ++i) d[i] = static_cast<O>(s[i]);
}

template<typename F, typename O>
KELM_SIMD_INLINE void integers_to_body(const void* s, unsigned int bytes, bool is_signed, std::uint64_t n, O* d) {
  if (bytes == 1) {
    if (is_signed) integers_to_of<F>(static_cast<const signed char*>(s), n, d);
    else integers_to_of<F>(static_cast<const unsigned char*>(s), n, d);
  } else if (bytes == 2) {
    if (is_signed) integers_to_of<F>(static_cast<const short*>(s), n, d);
    else integers_to_of<F>(static_cast<const unsigned short*>(s), n, d);
  } else {
    // is_signed is not consulted here: four-byte input is read as signed, so a bit pattern of 2^31
    // or more comes out negative.
    integers_to_of<F>(static_cast<const int*>(s), n, d);
  }
}
template<typename V>
KELM_SIMD_INLINE void integers_to_floats_body(const void* s, unsigned int bytes, bool is_signed, std::uint64_t n,
                                              float* d) {
  integers_to_body<V>(s, bytes, is_signed, n, d);
}
template<typename V>
KELM_SIMD_INLINE void integers_to_doubles_body(const void* s, unsigned int bytes, bool is_signed, std::uint64_t n,
                                               double* d) {
  integers_to_body<typename simd::wide<V>::type>(s, bytes, is_signed, n, d);
}
KELM_SIMD_DISPATCH(integers_to_floats, (const void* s, unsigned int bytes, bool is_signed, std::uint64_t n, float* d),
                   (s, bytes, is_signed, n, d))
KELM_SIMD_DISPATCH(integers_to_doubles,
                   (const void* s, unsigned int bytes, bool is_signed, std::uint64_t n, double* d),
                   (s, bytes, is_signed, n, d))

template<typename V> KELM_SIMD_INLINE void widen_values_body(const float* s, std::uint64_t n, double* d) {
  const int w = simd::lanes<V>::n;
  std::uint64_t i = 0;
  for (; i + w <= n; i += w) {
    const V v = simd::lanes<V>::load(s + i);
    // The low half goes first to keep the order: with w = 8, it fills d[i..i+3] and the high half
    // d[i+4..i+7].
    store_raw(d + i, simd::widen_low(v));
    store_raw(d + i + w / 2, simd::widen_high(v));
  }
  for (; i < n; ++i) d[i] = static_cast<double>(s[i]);
}
template<typename V> KELM_SIMD_INLINE void narrow_values_body(const double* s, std::uint64_t n, float* d) {
  typedef typename simd::wide<V>::type D;
  const int w = simd::lanes<V>::n;
  std::uint64_t i = 0;
  for (; i + w <= n; i += w) simd::lanes<V>::store(d + i, simd::narrow(load_as<D>(s + i), load_as<D>(s + i + w / 2)));
  for (; i < n; ++i) d[i] = static_cast<float>(s[i]);
}
KELM_SIMD_DISPATCH(widen_values, (const float* s, std::uint64_t n, double* d), (s, n, d))
KELM_SIMD_DISPATCH(narrow_values, (const double* s, std::uint64_t n, float* d), (s, n, d))

}  // namespace

void to_low_bits(const float* src, std::uint64_t n, void* dst, unsigned int bytes) {
  floats_to_low_bits(src, n, dst, bytes);
}
void to_low_bits(const double* src, std::uint64_t n, void* dst, unsigned int bytes) {
  doubles_to_low_bits(src, n, dst, bytes);
}
void integers_to(const void* src, unsigned int bytes, bool is_signed, std::uint64_t n, float* dst) {
  integers_to_floats(src, bytes, is_signed, n, dst);
}
void integers_to(const void* src, unsigned int bytes, bool is_signed, std::uint64_t n, double* dst) {
  integers_to_doubles(src, bytes, is_signed, n, dst);
}
void widen(const float* src, std::uint64_t n, double* dst) { widen_values(src, n, dst); }
void narrow(const double* src, std::uint64_t n, float* dst) { narrow_values(src, n, dst); }

}  // namespace convert_vectors
}  // namespace kelm
}  // namespace kelm_library
