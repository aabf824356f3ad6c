// Small vector types for the filters' inner loops (GCC vector extensions).
// Each lane computes exactly what the scalar code computes: the vectors
// only run several independent lines or pixels side by side. Kernels are
// written once over a vector type and compiled twice: with 8-float vectors
// for processors with AVX2 and with 4-float vectors for the base x86-64
// instruction set; simd::dispatch() picks one at run time. Results do not
// depend on the choice (no contraction, IEEE operations only).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

// Every function here is inlined into its caller: the vector arguments
// never cross an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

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

namespace kelm_library {
namespace kelm {
namespace simd {

typedef float vfloat __attribute__((vector_size(32)));    // 8 floats
typedef float vfloat4 __attribute__((vector_size(16)));   // 4 floats
typedef float vfloat2 __attribute__((vector_size(8)));    // 2 floats
typedef double vdouble __attribute__((vector_size(32)));  // 4 doubles
typedef double vdouble2 __attribute__((vector_size(16))); // 2 doubles

// Set to run the base form even where AVX2 is there (the tests run both).
inline std::atomic<bool>& base_form_only() {
  static std::atomic<bool> flag(false);
  return flag;
}

// Does the processor run the AVX2 form of the kernels?
inline bool has_avx2() {
#if KELM_SIMD_HAS_AVX2
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && !base_form_only().load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// Lane access, for code written once for every vector width. Double lanes
// sit over float storage.
template<typename V> struct lanes;
template<> struct lanes<float> {
  static const int n = 1;
  typedef float F;
  static KELM_SIMD_INLINE float load(const float* p) { return *p; }
  static KELM_SIMD_INLINE void store(float* p, float v) { *p = v; }
  static KELM_SIMD_INLINE float splat(float a) { return a; }
};
template<> struct lanes<vfloat4> {
  static const int n = 4;
  typedef vfloat4 F;
  static KELM_SIMD_INLINE vfloat4 load(const float* p) { vfloat4 v; std::memcpy(&v, p, sizeof v); return v; }
  static KELM_SIMD_INLINE void store(float* p, const vfloat4& v) { std::memcpy(p, &v, sizeof v); }
  static KELM_SIMD_INLINE vfloat4 splat(float a) { return vfloat4{ a, a, a, a }; }
};
template<> struct lanes<vfloat> {
  static const int n = 8;
  typedef vfloat F;
  static KELM_SIMD_INLINE vfloat load(const float* p) { vfloat v; std::memcpy(&v, p, sizeof v); return v; }
  static KELM_SIMD_INLINE void store(float* p, const vfloat& v) { std::memcpy(p, &v, sizeof v); }
  static KELM_SIMD_INLINE vfloat splat(float a) { return vfloat{ a, a, a, a, a, a, a, a }; }
};
template<> struct lanes<vfloat2> {
  static const int n = 2;
  typedef vfloat2 F;
  static KELM_SIMD_INLINE vfloat2 load(const float* p) { vfloat2 v; std::memcpy(&v, p, sizeof v); return v; }
  static KELM_SIMD_INLINE void store(float* p, const vfloat2& v) { std::memcpy(p, &v, sizeof v); }
  static KELM_SIMD_INLINE vfloat2 splat(float a) { return vfloat2{ a, a }; }
};
template<> struct lanes<double> {
  static const int n = 1;
  typedef float F;
  static KELM_SIMD_INLINE double load(const float* p) { return static_cast<double>(*p); }
  static KELM_SIMD_INLINE void store(float* p, double v) { *p = static_cast<float>(v); }
  static KELM_SIMD_INLINE float to_float(double v) { return static_cast<float>(v); }
  static KELM_SIMD_INLINE double to_double(float v) { return static_cast<double>(v); }
  static KELM_SIMD_INLINE double splat(double a) { return a; }
};
template<> struct lanes<vdouble2> {
  static const int n = 2;
  typedef vfloat2 F;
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
template<> struct lanes<vdouble> {
  static const int n = 4;
  typedef vfloat4 F;
  static KELM_SIMD_INLINE vdouble load(const float* p) {
    vfloat4 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, vdouble);
  }
  static KELM_SIMD_INLINE void store(float* p, const vdouble& v) {
    const vfloat4 f = __builtin_convertvector(v, vfloat4);
    std::memcpy(p, &f, sizeof f);
  }
  static KELM_SIMD_INLINE vfloat4 to_float(const vdouble& v) { return __builtin_convertvector(v, vfloat4); }
  static KELM_SIMD_INLINE vdouble to_double(const vfloat4& v) { return __builtin_convertvector(v, vdouble); }
  static KELM_SIMD_INLINE vdouble splat(double a) { return vdouble{ a, a, a, a }; }
};

// The bits of a or-ed with those of b, lane by lane.
KELM_SIMD_INLINE float or_bits(float a, float b) {
  unsigned int x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  x |= y;
  std::memcpy(&a, &x, sizeof a);
  return a;
}
template<typename V> KELM_SIMD_INLINE V or_bits(const V& a, const V& b) {
  typedef int I __attribute__((vector_size(sizeof(V))));
  I x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  x |= y;
  V r;
  std::memcpy(&r, &x, sizeof r);
  return r;
}

// Asks for the cache lines of the bytes at p, ahead of their use.
KELM_SIMD_INLINE void prefetch(const void* p, std::size_t bytes) {
  const char* const c = static_cast<const char*>(p);
  for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
}

// The double vector over as many lanes as the float vector V.
template<typename V> struct wide;
template<> struct wide<vfloat4> { typedef vdouble2 type; };
template<> struct wide<vfloat> { typedef vdouble type; };

// Transposes the block of n x n values (n the lanes of V) whose rows start
// at src[i * src_step] into the rows dst[i * dst_step].
KELM_SIMD_INLINE void transpose(const float* src, std::size_t src_step, float* dst, std::size_t dst_step, vfloat4) {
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

KELM_SIMD_INLINE void transpose(const float* src, std::size_t src_step, float* dst, std::size_t dst_step, vfloat) {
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

}  // namespace simd
}  // namespace kelm
}  // namespace kelm_library

// Defines name(args) to call name##_avx2 or name##_base, two instances of
// the kernel template body<vfloat> and body<vfloat4>.
#define KELM_SIMD_DISPATCH(name, params, args)                                                   \
  static KELM_SIMD_AVX2 KELM_SIMD_UNROLL void name##_avx2 params { name##_body<::kelm_library::kelm::simd::vfloat> args; } \
  static KELM_SIMD_UNROLL void name##_base params { name##_body<::kelm_library::kelm::simd::vfloat4> args; }              \
  void name params {                                                                              \
    if (::kelm_library::kelm::simd::has_avx2()) name##_avx2 args;                                 \
    else name##_base args;                                                                        \
  }
