// The library's vector layer (GCC vector extensions). Kernels are written
// once over a vector type and compiled twice: with 32-byte vectors for
// processors with AVX2 and with 16-byte vectors for the base x86-64
// instruction set; the dispatch picks one form at run time. Each lane
// computes exactly what the scalar code computes (no contraction, IEEE
// operations only), so results do not depend on the form.
//
// Kernels write what the extensions give as operators directly: arithmetic,
// comparisons (lanes of all ones or zeros), ?: between vectors,
// __builtin_convertvector and __builtin_shufflevector. The operations
// without such a form (truncation with the processor's rule for NaN, sign
// masks, byte packing, table lookups) are the named functions below, each in
// an AVX2 form on the 32-byte types and a base form on the 16-byte types
// (SSE2, or plain lane loops on other processors); a new one goes here, with
// both forms and a case in tests/kelm/core/test_simd.cpp.
//
// Rules for kernel code:
//  - every function of a kernel is KELM_SIMD_INLINE and only the forms that
//    the dispatch macros define are real calls, so no vector value crosses
//    an ABI boundary. The kernel templates are compiled as generic code and
//    inlined into the AVX2 form afterwards: they cannot call intrinsics or
//    functions marked for AVX (the compiler refuses to inline those into
//    generic code), which is why the AVX2 named operations are written as
//    instructions;
//  - broadcasts go through lanes<V>::splat: a 32-byte vector built with
//    braces in generic code is put together lane by lane;
//  - vectors go to helpers by const reference: GCC notes a 32-byte vector
//    parameter of a function compiled without AVX, and no pragma silences
//    that note;
//  - a file that defines kernels (a source file, or an implementation
//    header that only instantiation units include) writes KELM_SIMD_KERNELS
//    after its includes. GCC warns (-Wpsabi) that a function compiled
//    without AVX which returns a 32-byte vector has a different ABI with
//    AVX; no such function is ever called, all being inlined into the AVX2
//    forms. GCC reports it at the function, at the end of the form that
//    inlines it, or at the end of the translation unit, so the macro
//    silences it from its place to the end of that unit (and this header
//    for its own definitions); units that do not define kernels keep it.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kelm/core/convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define KELM_SIMD_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) && !defined(__clang__)
#define KELM_SIMD_AVX2 __attribute__((target("avx2")))
#define KELM_SIMD_HAS_AVX2 1
#else
#define KELM_SIMD_AVX2
#define KELM_SIMD_HAS_AVX2 0
#endif
// The kernels' loops over the vectors of a group are unrolled, so that the
// filter states stay in registers.
#if defined(__clang__)
#define KELM_SIMD_UNROLL
#else
#define KELM_SIMD_UNROLL __attribute__((optimize("unroll-loops")))
#endif

#define KELM_SIMD_KERNELS _Pragma("GCC diagnostic ignored \"-Wpsabi\"")

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kelm_library {
namespace kelm {
namespace simd {

typedef float vfloat __attribute__((vector_size(32)));              // 8 floats
typedef float vfloat4 __attribute__((vector_size(16)));             // 4 floats
typedef float vfloat2 __attribute__((vector_size(8)));              // 2 floats
typedef double vdouble __attribute__((vector_size(32)));            // 4 doubles
typedef double vdouble2 __attribute__((vector_size(16)));           // 2 doubles
typedef std::int32_t vint __attribute__((vector_size(32)));         // 8 ints, masks of vfloat
typedef std::int32_t vint4 __attribute__((vector_size(16)));        // 4 ints, masks of vfloat4
typedef std::int32_t vint2 __attribute__((vector_size(8)));         // 2 ints, masks of vfloat2
typedef std::uint32_t vuint __attribute__((vector_size(32)));       // 8 unsigned ints
typedef std::uint32_t vuint4 __attribute__((vector_size(16)));      // 4 unsigned ints
typedef std::uint32_t vuint2 __attribute__((vector_size(8)));       // 2 unsigned ints
typedef std::int64_t vlong __attribute__((vector_size(32)));        // 4 longs, masks of vdouble
typedef std::int64_t vlong2 __attribute__((vector_size(16)));       // 2 longs, masks of vdouble2
typedef unsigned char vbytes __attribute__((vector_size(16)));      // 16 bytes

// ---- Forms ----------------------------------------------------------------

// Set to run the base form even where AVX2 is there (the tests run both).
inline std::atomic<bool>& base_form_only() {
  static std::atomic<bool> flag(false);
  return flag;
}

// Does the processor run the AVX2 form of the kernels (and is it not
// turned off)?
inline bool has_avx2() {
#if KELM_SIMD_HAS_AVX2
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && !base_form_only().load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// ---- Lanes, loads and stores ------------------------------------------------

// Lane access, for code written once for every vector width: n lanes, the
// float vector F of as many lanes, the integer vector I of the lanes' size
// (the type of the masks that comparisons give) and, for float lanes, its
// unsigned twin U. Loads and stores are unaligned. Double lanes sit over
// float storage: their loads widen floats and their stores narrow to floats.
template<typename V> struct lanes;
template<> struct lanes<float> {
  static const int n = 1;
  typedef float F;
  typedef std::int32_t I;
  typedef std::uint32_t U;
  static KELM_SIMD_INLINE float load(const float* p) { return *p; }
  static KELM_SIMD_INLINE void store(float* p, float v) { *p = v; }
  static KELM_SIMD_INLINE float splat(float a) { return a; }
};
template<> struct lanes<vfloat4> {
  static const int n = 4;
  typedef vfloat4 F;
  typedef vint4 I;
  typedef vuint4 U;
  static KELM_SIMD_INLINE vfloat4 load(const float* p) { vfloat4 v; std::memcpy(&v, p, sizeof v); return v; }
  static KELM_SIMD_INLINE void store(float* p, const vfloat4& v) { std::memcpy(p, &v, sizeof v); }
  static KELM_SIMD_INLINE vfloat4 splat(float a) { return vfloat4{ a, a, a, a }; }
};
template<> struct lanes<vfloat> {
  static const int n = 8;
  typedef vfloat F;
  typedef vint I;
  typedef vuint U;
  static KELM_SIMD_INLINE vfloat load(const float* p) { vfloat v; std::memcpy(&v, p, sizeof v); return v; }
  static KELM_SIMD_INLINE void store(float* p, const vfloat& v) { std::memcpy(p, &v, sizeof v); }
  // From a 16-byte vector: the compiler builds a 32-byte constructor in
  // code outside AVX functions lane by lane, in halves (it is one broadcast
  // this way).
  static KELM_SIMD_INLINE vfloat splat(float a) {
    const vfloat4 t = { a, 0, 0, 0 };
    return __builtin_shufflevector(t, t, 0, 0, 0, 0, 0, 0, 0, 0);
  }
};
template<> struct lanes<vfloat2> {
  static const int n = 2;
  typedef vfloat2 F;
  typedef vint2 I;
  typedef vuint2 U;
  static KELM_SIMD_INLINE vfloat2 load(const float* p) { vfloat2 v; std::memcpy(&v, p, sizeof v); return v; }
  static KELM_SIMD_INLINE void store(float* p, const vfloat2& v) { std::memcpy(p, &v, sizeof v); }
  static KELM_SIMD_INLINE vfloat2 splat(float a) { return vfloat2{ a, a }; }
};
template<> struct lanes<double> {
  static const int n = 1;
  typedef float F;
  typedef std::int64_t I;
  static KELM_SIMD_INLINE double load(const float* p) { return static_cast<double>(*p); }
  static KELM_SIMD_INLINE void store(float* p, double v) { *p = static_cast<float>(v); }
  static KELM_SIMD_INLINE float to_float(double v) { return static_cast<float>(v); }
  static KELM_SIMD_INLINE double to_double(float v) { return static_cast<double>(v); }
  static KELM_SIMD_INLINE double splat(double a) { return a; }
};
template<> struct lanes<vdouble2> {
  static const int n = 2;
  typedef vfloat2 F;
  typedef vlong2 I;
  static KELM_SIMD_INLINE vdouble2 load(const float* p) {
    vfloat2 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, vdouble2);
  }
  static KELM_SIMD_INLINE void store(float* p, const vdouble2& v) {
    const vfloat2 f = __builtin_convertvector(v, vfloat2);
    std::memcpy(p, &f, sizeof f);
  }
  static KELM_SIMD_INLINE vfloat2 to_float(const vdouble2& v) { return __builtin_convertvector(v, vfloat2); }
  static KELM_SIMD_INLINE vdouble2 to_double(const vfloat2& v) { return __builtin_convertvector(v, vdouble2); }
  static KELM_SIMD_INLINE vdouble2 splat(double a) { return vdouble2{ a, a }; }
};
// Four floats of memory, at any alignment.
typedef float vfloat4_memory __attribute__((vector_size(16), aligned(4), may_alias));
template<> struct lanes<vdouble> {
  static const int n = 4;
  typedef vfloat4 F;
  typedef vlong I;
  // The widening is an instruction in AVX2 code: converted with the
  // extensions in generic code, the two halves go value by value.
  static KELM_SIMD_INLINE vdouble load(const float* p) {
#if KELM_SIMD_HAS_AVX2
    vdouble r;
    __asm__("vcvtps2pd %1, %0" : "=x"(r) : "m"(*reinterpret_cast<const vfloat4_memory*>(p)));
    return r;
#else
    vfloat4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, vdouble);
#endif
  }
  static KELM_SIMD_INLINE void store(float* p, const vdouble& v) {
    const vfloat4 f = __builtin_convertvector(v, vfloat4);
    std::memcpy(p, &f, sizeof f);
  }
  static KELM_SIMD_INLINE vfloat4 to_float(const vdouble& v) { return __builtin_convertvector(v, vfloat4); }
  static KELM_SIMD_INLINE vdouble to_double(const vfloat4& v) {
#if KELM_SIMD_HAS_AVX2
    vdouble r;
    __asm__("vcvtps2pd %1, %0" : "=x"(r) : "x"(v));
    return r;
#else
    return __builtin_convertvector(v, vdouble);
#endif
  }
  static KELM_SIMD_INLINE vdouble splat(double a) {  // as lanes<vfloat>::splat
    const vdouble2 t = { a, 0 };
    return __builtin_shufflevector(t, t, 0, 0, 0, 0);
  }
};

// The double vector of the same width as the float vector V (half its
// lanes).
template<typename V> struct wide;
template<> struct wide<vfloat4> { typedef vdouble2 type; };
template<> struct wide<vfloat> { typedef vdouble type; };

// The low and the high half of the lanes of v.
KELM_SIMD_INLINE vfloat2 low_half(const vfloat4& v) { return __builtin_shufflevector(v, v, 0, 1); }
KELM_SIMD_INLINE vfloat2 high_half(const vfloat4& v) { return __builtin_shufflevector(v, v, 2, 3); }
KELM_SIMD_INLINE vfloat4 low_half(const vfloat& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
KELM_SIMD_INLINE vfloat4 high_half(const vfloat& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// ---- Operations with an operator form ---------------------------------------

// m ? a : b lane by lane; m holds lanes of all ones or zeros.
template<typename M, typename V> KELM_SIMD_INLINE V select(const M& m, const V& a, const V& b) { return m ? a : b; }

// a < b ? a : b lane by lane: b where either is NaN, as the processor's
// minimum gives it. On unsigned lanes, the unsigned minimum.
template<typename V> KELM_SIMD_INLINE V minimum(const V& a, const V& b) { return a < b ? a : b; }

// The bits of a value of one type as a value of another of the same size.
template<typename F, typename T> KELM_SIMD_INLINE T bits_as(const F& v) {
  static_assert(sizeof(F) == sizeof(T), "the same size");
  T r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

// The bits of a or-ed with those of b, lane by lane.
KELM_SIMD_INLINE float or_bits(float a, float b) {
  return bits_as<unsigned int, float>(bits_as<float, unsigned int>(a) | bits_as<float, unsigned int>(b));
}
template<typename V> KELM_SIMD_INLINE V or_bits(const V& a, const V& b) {
  typedef int I __attribute__((vector_size(sizeof(V))));
  return bits_as<I, V>(bits_as<V, I>(a) | bits_as<V, I>(b));
}

// e^x for x <= 0, lane by lane on a float vector or on a float alone (the
// same bits either way: IEEE operations only), for weights exp(-distance):
// within 1e-7 of e^x relatively down to -87.3, then rounded into the
// subnormals as e^x is, 0 from -110 down (e^x rounds to 0 in single
// precision from -103.98 on), NaN for NaN. x = k ln 2 + r with |r| about
// ln(2) / 2 at most, e^r by its polynomial, and 2^k as 2^k1 2^k2 (k1 about
// k / 2), two normal numbers whose product rounds once.
template<typename V> KELM_SIMD_INLINE V exp_negative(const V& x) {
  typedef lanes<V> A;
  typedef typename A::U U;
  // Adding 1.5 * 2^23 rounds a float of magnitude below 2^22 to an integer
  // (to even on ties), which is then the low bits of the sum.
  const V low = A::splat(-110.0f), round = A::splat(12582912.0f);
  const V v = select(x < low, low, x);
  const V k = (v * A::splat(1.44269504f) + round) - round;
  const V r = (v - k * A::splat(0.693359375f)) - k * A::splat(-2.12194440e-4f);
  V p = A::splat(1.9875691500e-4f);
  p = p * r + A::splat(1.3981999507e-3f);
  p = p * r + A::splat(8.3334519073e-3f);
  p = p * r + A::splat(4.1665795894e-2f);
  p = p * r + A::splat(1.6666665459e-1f);
  p = p * r + A::splat(5.0000001201e-1f);
  p = (p * (r * r) + r) + A::splat(1.0f);
  const V k1 = (k * A::splat(0.5f) + round) - round, k2 = k - k1;
  // 2^j from j + 1.5 * 2^23: the biased exponent j + 127 (between 47 and
  // 127 here) in the exponent field.
  const U bias = bits_as<V, U>(round) - 127u;
  const V s1 = bits_as<U, V>((bits_as<V, U>(k1 + round) - bias) << 23),
          s2 = bits_as<U, V>((bits_as<V, U>(k2 + round) - bias) << 23);
  return (p * s1) * s2;
}

// Asks for the cache lines of the bytes at p, ahead of their use.
KELM_SIMD_INLINE void prefetch(const void* p, std::size_t bytes) {
  const char* const c = static_cast<const char*>(p);
  for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
}

// Transposes the block of n x n values (n the lanes of V) whose rows start
// at src[i * src_step] into the rows dst[i * dst_step].
template<typename V> void transpose(const float* src, std::size_t src_step, float* dst, std::size_t dst_step);

template<>
KELM_SIMD_INLINE void transpose<vfloat4>(const float* src, std::size_t src_step, float* dst, std::size_t dst_step) {
  typedef lanes<vfloat4> A;
  const vfloat4 r0 = A::load(src), r1 = A::load(src + src_step), r2 = A::load(src + 2 * src_step),
                r3 = A::load(src + 3 * src_step);
  const vfloat4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7),
                t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  A::store(dst, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
  A::store(dst + dst_step, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
  A::store(dst + 2 * dst_step, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
  A::store(dst + 3 * dst_step, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
}

template<>
KELM_SIMD_INLINE void transpose<vfloat>(const float* src, std::size_t src_step, float* dst, std::size_t dst_step) {
  typedef lanes<vfloat> A;
#define KELM_LO(a, b) __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13)
#define KELM_HI(a, b) __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15)
#define KELM_LO2(a, b) __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13)
#define KELM_HI2(a, b) __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15)
#define KELM_LO4(a, b) __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11)
#define KELM_HI4(a, b) __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15)
  const vfloat r0 = A::load(src), r1 = A::load(src + src_step), r2 = A::load(src + 2 * src_step),
               r3 = A::load(src + 3 * src_step), r4 = A::load(src + 4 * src_step), r5 = A::load(src + 5 * src_step),
               r6 = A::load(src + 6 * src_step), r7 = A::load(src + 7 * src_step);
  const vfloat t0 = KELM_LO(r0, r1), t1 = KELM_HI(r0, r1), t2 = KELM_LO(r2, r3), t3 = KELM_HI(r2, r3),
               t4 = KELM_LO(r4, r5), t5 = KELM_HI(r4, r5), t6 = KELM_LO(r6, r7), t7 = KELM_HI(r6, r7);
  const vfloat u0 = KELM_LO2(t0, t2), u1 = KELM_HI2(t0, t2), u2 = KELM_LO2(t1, t3), u3 = KELM_HI2(t1, t3),
               u4 = KELM_LO2(t4, t6), u5 = KELM_HI2(t4, t6), u6 = KELM_LO2(t5, t7), u7 = KELM_HI2(t5, t7);
  A::store(dst, KELM_LO4(u0, u4));
  A::store(dst + dst_step, KELM_LO4(u1, u5));
  A::store(dst + 2 * dst_step, KELM_LO4(u2, u6));
  A::store(dst + 3 * dst_step, KELM_LO4(u3, u7));
  A::store(dst + 4 * dst_step, KELM_HI4(u0, u4));
  A::store(dst + 5 * dst_step, KELM_HI4(u1, u5));
  A::store(dst + 6 * dst_step, KELM_HI4(u2, u6));
  A::store(dst + 7 * dst_step, KELM_HI4(u3, u7));
#undef KELM_LO
#undef KELM_HI
#undef KELM_LO2
#undef KELM_HI2
#undef KELM_LO4
#undef KELM_HI4
}

// The lanes table[idx[j]] of the n lanes of V, from byte indices.
// Lanes read one by one are joined in pairs, then pairs of pairs: short
// chains of dependent inserts.
KELM_SIMD_INLINE vfloat4 join4(float a, float b, float c, float d) {
  const vfloat4 lo = { a, b, 0, 0 }, hi = { c, d, 0, 0 };
  return __builtin_shufflevector(lo, hi, 0, 1, 4, 5);
}
KELM_SIMD_INLINE vfloat join8(const vfloat4& lo, const vfloat4& hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
template<typename V> V gather_bytes(const float* table, const std::uint8_t* idx);
template<> KELM_SIMD_INLINE vfloat4 gather_bytes<vfloat4>(const float* t, const std::uint8_t* i) {
  return join4(t[i[0]], t[i[1]], t[i[2]], t[i[3]]);
}
template<> KELM_SIMD_INLINE vfloat gather_bytes<vfloat>(const float* t, const std::uint8_t* i) {
  return join8(join4(t[i[0]], t[i[1]], t[i[2]], t[i[3]]), join4(t[i[4]], t[i[5]], t[i[6]], t[i[7]]));
}

// ---- Named operations ---------------------------------------------------------
//
//   truncate(v)        the lanes of a float vector truncated toward zero to
//                      32-bit integers; NaN, infinities and values outside
//                      the range give the most negative integer (the
//                      processor's rule, and kelm::cast's)
//   truncate(lo, hi)   the same from two double vectors, the lanes of lo
//                      first (an integer vector of twice their lanes)
//   mask_bits(m)       the sign bits of the lanes of m, lane j in bit j
//   pack_bytes(k...)   the first 8 lanes of k (each in [0, 255]; one vint
//                      or two vint4) as the first 8 bytes
//   gather(table, k)   the lanes table[k[j]], read one by one (a gather
//                      instruction is slower here); the indices reach the
//                      general registers by register moves, not through
//                      memory, where each read would wait for the store
//   widen_low(v), widen_high(v)   the low and the high half of the lanes of
//                      a float vector as doubles (exact)
//   narrow(lo, hi)     two double vectors as one float vector, the lanes of
//                      lo first, each rounded to the nearest float
//                      (the compiler's conversions of the base form's
//                      halves go value by value)
//   square_root(v)     the correctly rounded square roots of the lanes of a
//                      float vector, as std::sqrt gives them (NaN below 0,
//                      -0 for -0); the compiler calls the library's sqrt
//                      lane by lane for the extensions' form
//
// The kernels that call them are generic templates inlined into the AVX2
// form, which the compiler does not let take functions or intrinsics marked
// for AVX: the AVX2 forms are instructions (asm) and extension operations.
// The truncations are instructions in the base form too: the compiler takes
// their intrinsics for C conversions, whose results outside the range are
// undefined, and folds them so (a constant NaN gives 0, not the most
// negative integer).

// Plain lane loops: the base form on processors without SSE2, and the
// reference of the other forms in the tests. The lanes go through arrays
// (GCC's bounds checks of the sanitizer build misread vector subscripts in
// loops).
namespace portable {
template<typename I, typename V> KELM_SIMD_INLINE I truncate(const V& v) {
  const int n = static_cast<int>(sizeof(I) / sizeof(std::int32_t));
  float in[n];
  std::int32_t out[n];
  std::memcpy(in, &v, sizeof in);
  for (int j = 0; j < n; ++j) out[j] = conv_detail::trunc_i32(static_cast<double>(in[j]));
  I r;
  std::memcpy(&r, out, sizeof r);
  return r;
}
template<typename I, typename D> KELM_SIMD_INLINE I truncate(const D& lo, const D& hi) {
  const int h = static_cast<int>(sizeof(D) / sizeof(double));
  double in[2 * h];
  std::int32_t out[2 * h];
  std::memcpy(in, &lo, sizeof lo);
  std::memcpy(in + h, &hi, sizeof hi);
  for (int j = 0; j < 2 * h; ++j) out[j] = conv_detail::trunc_i32(in[j]);
  I r;
  std::memcpy(&r, out, sizeof r);
  return r;
}
template<typename I> KELM_SIMD_INLINE unsigned int mask_bits(const I& m) {
  const int n = static_cast<int>(sizeof(I) / sizeof(std::int32_t));
  std::int32_t k[n];
  std::memcpy(k, &m, sizeof k);
  unsigned int b = 0;
  for (int j = 0; j < n; ++j) b |= (k[j] < 0 ? 1u : 0u) << j;
  return b;
}
KELM_SIMD_INLINE vbytes pack_bytes(const std::int32_t* k) {
  unsigned char w[16] = {};
  for (int j = 0; j < 8; ++j) w[j] = static_cast<unsigned char>(k[j]);
  vbytes r;
  std::memcpy(&r, w, sizeof r);
  return r;
}
template<typename V, typename I> KELM_SIMD_INLINE V gather(const float* table, const I& k) {
  const int n = static_cast<int>(sizeof(V) / sizeof(float));
  std::uint32_t idx[n];
  float out[n];
  std::memcpy(idx, &k, sizeof idx);
  for (int j = 0; j < n; ++j) out[j] = table[idx[j]];
  V r;
  std::memcpy(&r, out, sizeof r);
  return r;
}
template<typename D, typename V> KELM_SIMD_INLINE D widen(const V& v, int from) {
  const int n = static_cast<int>(sizeof(D) / sizeof(double));
  float in[2 * n];
  double out[n];
  std::memcpy(in, &v, sizeof in);
  for (int j = 0; j < n; ++j) out[j] = static_cast<double>(in[from + j]);
  D r;
  std::memcpy(&r, out, sizeof r);
  return r;
}
template<typename V, typename D> KELM_SIMD_INLINE V narrow(const D& lo, const D& hi) {
  const int n = static_cast<int>(sizeof(D) / sizeof(double));
  double in[2 * n];
  float out[2 * n];
  std::memcpy(in, &lo, sizeof lo);
  std::memcpy(in + n, &hi, sizeof hi);
  for (int j = 0; j < 2 * n; ++j) out[j] = static_cast<float>(in[j]);
  V r;
  std::memcpy(&r, out, sizeof r);
  return r;
}
template<typename V> KELM_SIMD_INLINE V square_root(const V& v) {
  const int n = static_cast<int>(sizeof(V) / sizeof(float));
  float t[n];
  std::memcpy(t, &v, sizeof t);
  for (int j = 0; j < n; ++j) t[j] = std::sqrt(t[j]);
  V r;
  std::memcpy(&r, t, sizeof r);
  return r;
}
}  // namespace portable

// %v selects the VEX encoding where the code lands in AVX code (GCC).
#if defined(__clang__)
#define KELM_SIMD_VEX_ ""
#else
#define KELM_SIMD_VEX_ "%v"
#endif

// Base form (16-byte vectors).
KELM_SIMD_INLINE vint4 truncate(const vfloat4& v) {
#if defined(__SSE2__)
  vint4 r;
  __asm__(KELM_SIMD_VEX_ "cvttps2dq %1, %0" : "=x"(r) : "x"(v));
  return r;
#else
  return portable::truncate<vint4>(v);
#endif
}
KELM_SIMD_INLINE vint4 truncate(const vdouble2& lo, const vdouble2& hi) {
#if defined(__SSE2__)
  vint4 a, b;
  __asm__(KELM_SIMD_VEX_ "cvttpd2dq %1, %0" : "=x"(a) : "x"(lo));
  __asm__(KELM_SIMD_VEX_ "cvttpd2dq %1, %0" : "=x"(b) : "x"(hi));
  return __builtin_shufflevector(a, b, 0, 1, 4, 5);
#else
  return portable::truncate<vint4>(lo, hi);
#endif
}
KELM_SIMD_INLINE unsigned int mask_bits(const vint4& m) {
#if defined(__SSE2__)
  return static_cast<unsigned int>(_mm_movemask_ps(_mm_castsi128_ps((__m128i)m)));
#else
  return portable::mask_bits(m);
#endif
}
KELM_SIMD_INLINE vbytes pack_bytes(const vint4& a, const vint4& b) {
#if defined(__SSE2__)
  const __m128i h = _mm_packs_epi32((__m128i)a, (__m128i)b);  // the lanes fit in 16 signed bits
  return (vbytes)_mm_packus_epi16(h, h);
#else
  std::int32_t k[8];
  std::memcpy(k, &a, sizeof a);
  std::memcpy(k + 4, &b, sizeof b);
  return portable::pack_bytes(k);
#endif
}
KELM_SIMD_INLINE vdouble2 widen_low(const vfloat4& v) {
#if defined(__SSE2__)
  return (vdouble2)_mm_cvtps_pd((__m128)v);
#else
  return portable::widen<vdouble2>(v, 0);
#endif
}
KELM_SIMD_INLINE vdouble2 widen_high(const vfloat4& v) {
#if defined(__SSE2__)
  return (vdouble2)_mm_cvtps_pd(_mm_movehl_ps((__m128)v, (__m128)v));
#else
  return portable::widen<vdouble2>(v, 2);
#endif
}
KELM_SIMD_INLINE vfloat4 narrow(const vdouble2& lo, const vdouble2& hi) {
#if defined(__SSE2__)
  return (vfloat4)_mm_movelh_ps(_mm_cvtpd_ps((__m128d)lo), _mm_cvtpd_ps((__m128d)hi));
#else
  return portable::narrow<vfloat4>(lo, hi);
#endif
}
KELM_SIMD_INLINE vfloat4 square_root(const vfloat4& v) {
#if defined(__SSE2__)
  return (vfloat4)_mm_sqrt_ps((__m128)v);
#else
  return portable::square_root(v);
#endif
}
KELM_SIMD_INLINE vfloat4 gather(const float* table, const vint4& k) {
  const vlong2 p = (vlong2)k;  // two indices per 64-bit lane
  const std::uint64_t p0 = static_cast<std::uint64_t>(p[0]), p1 = static_cast<std::uint64_t>(p[1]);
  return join4(table[static_cast<std::uint32_t>(p0)], table[p0 >> 32], table[static_cast<std::uint32_t>(p1)],
               table[p1 >> 32]);
}

#if KELM_SIMD_HAS_AVX2
// AVX2 form (32-byte vectors), inside AVX2 code only.
KELM_SIMD_INLINE vint truncate(const vfloat& v) {
  vint r;
  __asm__("vcvttps2dq %1, %0" : "=x"(r) : "x"(v));
  return r;
}
KELM_SIMD_INLINE vint truncate(const vdouble& lo, const vdouble& hi) {
  vint4 a, b;
  __asm__("vcvttpd2dq %1, %0" : "=x"(a) : "x"(lo));
  __asm__("vcvttpd2dq %1, %0" : "=x"(b) : "x"(hi));
  return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}
KELM_SIMD_INLINE unsigned int mask_bits(const vint& m) {
  unsigned int r;
  __asm__("vmovmskps %1, %0" : "=r"(r) : "x"(m));
  return r;
}
KELM_SIMD_INLINE vbytes pack_bytes(const vint& k) {
  vbytes r;
  __asm__("vextracti128 $1, %1, %0\n\t"
          "vpackusdw %0, %x1, %0\n\t"
          "vpackuswb %0, %0, %0"
          : "=&x"(r)
          : "x"(k));
  return r;
}
// (Converted with the extensions in generic code, the halves go through
// memory.)
KELM_SIMD_INLINE vdouble widen_low(const vfloat& v) {
  vdouble r;
  __asm__("vcvtps2pd %x1, %0" : "=x"(r) : "x"(v));
  return r;
}
KELM_SIMD_INLINE vdouble widen_high(const vfloat& v) {
  vdouble r;
  __asm__("vextractf128 $1, %1, %x0\n\t"
          "vcvtps2pd %x0, %0"
          : "=&x"(r)
          : "x"(v));
  return r;
}
KELM_SIMD_INLINE vfloat narrow(const vdouble& lo, const vdouble& hi) {
  return __builtin_shufflevector(__builtin_convertvector(lo, vfloat4), __builtin_convertvector(hi, vfloat4), 0, 1, 2,
                                 3, 4, 5, 6, 7);
}
KELM_SIMD_INLINE vfloat square_root(const vfloat& v) {
  vfloat r;
  __asm__("vsqrtps %1, %0" : "=x"(r) : "x"(v));
  return r;
}
KELM_SIMD_INLINE vfloat gather(const float* table, const vint& k) {
  const vlong p = (vlong)k;  // two indices per 64-bit lane
  const std::uint64_t p0 = static_cast<std::uint64_t>(p[0]), p1 = static_cast<std::uint64_t>(p[1]),
                      p2 = static_cast<std::uint64_t>(p[2]), p3 = static_cast<std::uint64_t>(p[3]);
  return join8(join4(table[static_cast<std::uint32_t>(p0)], table[p0 >> 32], table[static_cast<std::uint32_t>(p1)],
                     table[p1 >> 32]),
               join4(table[static_cast<std::uint32_t>(p2)], table[p2 >> 32], table[static_cast<std::uint32_t>(p3)],
                     table[p3 >> 32]));
}
#endif

}  // namespace simd
}  // namespace kelm
}  // namespace kelm_library

#undef KELM_SIMD_VEX_
#pragma GCC diagnostic pop

// Defines name##_avx2 and name##_base, the instances name##_body<vfloat> and
// name##_body<vfloat4> of a kernel template (KELM_SIMD_INLINE), and
// name(args), which runs the form the processor has:
//   KELM_SIMD_DISPATCH(name, params, args)           in a source file: the
//       forms static, their loops unrolled (the line filters keep their
//       states in registers so), name a void function of external linkage;
//   KELM_SIMD_DISPATCH_INLINE(ret, name, params, args)   in a header: the
//       three inline, name returning ret, the loops as the kernel has them;
//   KELM_SIMD_DISPATCH_INLINE_UNROLLED(ret, name, params, args)   the same
//       with the loops of the forms unrolled.
#if KELM_SIMD_HAS_AVX2
#define KELM_SIMD_FORMS_(kind, options, ret, name, params, args)                           \
  kind KELM_SIMD_AVX2 options ret name##_avx2 params {                                     \
    return name##_body<::kelm_library::kelm::simd::vfloat> args;                           \
  }                                                                                       \
  kind options ret name##_base params { return name##_body<::kelm_library::kelm::simd::vfloat4> args; }
#define KELM_SIMD_PICK_(name, args)                                    \
  if (::kelm_library::kelm::simd::has_avx2()) return name##_avx2 args; \
  return name##_base args;
#else
#define KELM_SIMD_FORMS_(kind, options, ret, name, params, args) \
  kind options ret name##_base params { return name##_body<::kelm_library::kelm::simd::vfloat4> args; }
#define KELM_SIMD_PICK_(name, args) return name##_base args;
#endif
#define KELM_SIMD_DISPATCH(name, params, args) \
  KELM_SIMD_FORMS_(static, KELM_SIMD_UNROLL, void, name, params, args) void name params { KELM_SIMD_PICK_(name, args) }
#define KELM_SIMD_DISPATCH_INLINE(ret, name, params, args) \
  KELM_SIMD_FORMS_(inline, , ret, name, params, args) inline ret name params { KELM_SIMD_PICK_(name, args) }
#define KELM_SIMD_DISPATCH_INLINE_UNROLLED(ret, name, params, args)            \
  KELM_SIMD_FORMS_(inline, KELM_SIMD_UNROLL, ret, name, params, args) inline ret name params { \
    KELM_SIMD_PICK_(name, args)                                                \
  }
