// Inner loops of the resize passes that run over contiguous values. The
// generic forms are plain loops; float images take vector forms that do the
// same IEEE operations lane by lane, in the same order, so that every value
// is bit for bit the one of the plain loop. Included only by the resize
// implementation headers.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/image.h"
#include "kelm/geometry/resize_levels.h"
#include "kelm/geometry/resize_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KELM_RESIZE_SSE2 1
#endif
#if defined(__GNUC__) || defined(__clang__)
#define KELM_RESIZE_INLINE_BASE inline __attribute__((always_inline))
#else
#define KELM_RESIZE_INLINE_BASE inline
#endif

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// acc[j] = (first ? 0 : acc[j]) + in[j] * m, for j < n.
template<typename A, typename T>
inline void average_slab_step(A* __restrict acc, const T* __restrict in, uint64 n, A m, bool first) {
  if (first)
    for (uint64 j = 0; j < n; ++j) acc[j] = A(0) + static_cast<A>(in[j]) * m;
  else
    for (uint64 j = 0; j < n; ++j) acc[j] = acc[j] + static_cast<A>(in[j]) * m;
}

template<typename A> inline void average_slab_divide(A* acc, uint64 n, A divisor) {
  for (uint64 j = 0; j < n; ++j) acc[j] = acc[j] / divisor;
}

// One target slab of a growing pass: out[j] from the tap slabs rows[d][j].
template<typename T>
inline void linear_slab(const T* __restrict r0, const T* __restrict r1, T* __restrict out, uint64 n, double t, double u) {
  for (uint64 j = 0; j < n; ++j)
    out[j] = pixel_rules<T>::store(static_cast<double>(r1[j]) * t + static_cast<double>(r0[j]) * u);
}

template<typename T> inline T cubic_value(double a, double b, double c, double d, double t, double t2, double t3);
template<typename T>
inline void cubic_slab(const T* const* rows, T* __restrict out, uint64 n, double t, double t2, double t3) {
  const T *const ra = rows[0], *const rb = rows[1], *const rc = rows[2], *const rd = rows[3];
  for (uint64 j = 0; j < n; ++j)
    out[j] = cubic_value<T>(static_cast<double>(ra[j]), static_cast<double>(rb[j]), static_cast<double>(rc[j]),
                            static_cast<double>(rd[j]), t, t2, t3);
}

template<typename T> inline T lanczos_value(double am2, double am1, double a0, double ap1, double ap2, const double* w);
template<typename T> inline void lanczos_slab(const T* const* rows, T* __restrict out, uint64 n, const double* w) {
  const T *const r0 = rows[0], *const r1 = rows[1], *const r2 = rows[2], *const r3 = rows[3], *const r4 = rows[4];
  for (uint64 j = 0; j < n; ++j)
    out[j] = lanczos_value<T>(static_cast<double>(r0[j]), static_cast<double>(r1[j]), static_cast<double>(r2[j]),
                              static_cast<double>(r3[j]), static_cast<double>(r4[j]), w);
}

#if KELM_RESIZE_SSE2
// Float forms: four lanes per step, double arithmetic two lanes at a time,
// each lane doing exactly the operations of the plain loop.
inline void average_slab_step_sse2(float* __restrict acc, const float* __restrict in, uint64 n, float m, bool first) {
  const __m128 vm = _mm_set1_ps(m);
  uint64 j = 0;
  if (first) {
    const __m128 z = _mm_setzero_ps();
    for (; j + 4 <= n; j += 4) _mm_storeu_ps(acc + j, _mm_add_ps(z, _mm_mul_ps(_mm_loadu_ps(in + j), vm)));
    for (; j < n; ++j) acc[j] = 0.0f + in[j] * m;
  } else {
    for (; j + 4 <= n; j += 4)
      _mm_storeu_ps(acc + j, _mm_add_ps(_mm_loadu_ps(acc + j), _mm_mul_ps(_mm_loadu_ps(in + j), vm)));
    for (; j < n; ++j) acc[j] = acc[j] + in[j] * m;
  }
}

inline void average_slab_divide(float* acc, uint64 n, float divisor) {
  const __m128 vd = _mm_set1_ps(divisor);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) _mm_storeu_ps(acc + j, _mm_div_ps(_mm_loadu_ps(acc + j), vd));
  for (; j < n; ++j) acc[j] = acc[j] / divisor;
}

// Four floats as two pairs of doubles, and back.
inline void widen(__m128 v, __m128d& lo, __m128d& hi) {
  lo = _mm_cvtps_pd(v);
  hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
}
inline __m128 narrow(__m128d lo, __m128d hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
// The float clamp of the cubic and lanczos modes: below -max gives -max, at
// or above max gives max, NaN stays.
inline __m128d clamp_float_range(__m128d v) {
  const __m128d hi = _mm_set1_pd(3.4028234663852886e38), lo = _mm_set1_pd(-3.4028234663852886e38);
  const __m128d below = _mm_cmplt_pd(v, lo);
  v = _mm_or_pd(_mm_and_pd(below, lo), _mm_andnot_pd(below, v));
  const __m128d above = _mm_cmpge_pd(v, hi);
  return _mm_or_pd(_mm_and_pd(above, hi), _mm_andnot_pd(above, v));
}

inline void linear_slab_sse2(const float* __restrict r0, const float* __restrict r1, float* __restrict out, uint64 n,
                             double t, double u) {
  const __m128d vt = _mm_set1_pd(t), vu = _mm_set1_pd(u);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) {
    __m128d a0, a1, b0, b1;
    widen(_mm_loadu_ps(r0 + j), a0, a1);
    widen(_mm_loadu_ps(r1 + j), b0, b1);
    _mm_storeu_ps(out + j, narrow(_mm_add_pd(_mm_mul_pd(b0, vt), _mm_mul_pd(a0, vu)),
                                  _mm_add_pd(_mm_mul_pd(b1, vt), _mm_mul_pd(a1, vu))));
  }
  for (; j < n; ++j) out[j] = static_cast<float>(static_cast<double>(r1[j]) * t + static_cast<double>(r0[j]) * u);
}

inline __m128d cubic_lanes(__m128d a, __m128d b, __m128d c, __m128d d, __m128d t, __m128d t2, __m128d t3) {
  const __m128d A = _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(-5), b), _mm_mul_pd(_mm_set1_pd(2), a)),
                                          _mm_mul_pd(_mm_set1_pd(4), c)), d);
  const __m128d B = _mm_add_pd(_mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(3), b), a), _mm_mul_pd(_mm_set1_pd(3), c)), d);
  const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(B, t3), _mm_add_pd(_mm_mul_pd(A, t2),
                                                                                    _mm_mul_pd(_mm_sub_pd(c, a), t))),
                                          _mm_set1_pd(0.5)), b);
  return clamp_float_range(v);
}

inline void cubic_slab_sse2(const float* const* rows, float* __restrict out, uint64 n, double t, double t2, double t3) {
  const float *const ra = rows[0], *const rb = rows[1], *const rc = rows[2], *const rd = rows[3];
  const __m128d vt = _mm_set1_pd(t), vt2 = _mm_set1_pd(t2), vt3 = _mm_set1_pd(t3);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) {
    __m128d a0, a1, b0, b1, c0, c1, d0, d1;
    widen(_mm_loadu_ps(ra + j), a0, a1);
    widen(_mm_loadu_ps(rb + j), b0, b1);
    widen(_mm_loadu_ps(rc + j), c0, c1);
    widen(_mm_loadu_ps(rd + j), d0, d1);
    _mm_storeu_ps(out + j, narrow(cubic_lanes(a0, b0, c0, d0, vt, vt2, vt3), cubic_lanes(a1, b1, c1, d1, vt, vt2, vt3)));
  }
  for (; j < n; ++j)
    out[j] = cubic_value<float>(static_cast<double>(ra[j]), static_cast<double>(rb[j]), static_cast<double>(rc[j]),
                                static_cast<double>(rd[j]), t, t2, t3);
}

inline void lanczos_slab_sse2(const float* const* rows, float* __restrict out, uint64 n, const double* w) {
  const float *const r0 = rows[0], *const r1 = rows[1], *const r2 = rows[2], *const r3 = rows[3], *const r4 = rows[4];
  const __m128d w0 = _mm_set1_pd(w[0]), w1 = _mm_set1_pd(w[1]), w2 = _mm_set1_pd(w[2]), w3 = _mm_set1_pd(w[3]),
                w4 = _mm_set1_pd(w[4]), ws = _mm_set1_pd(w[5]);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) {
    __m128d m2[2], m1[2], a0[2], p1[2], p2[2], r[2];
    widen(_mm_loadu_ps(r0 + j), m2[0], m2[1]);
    widen(_mm_loadu_ps(r1 + j), m1[0], m1[1]);
    widen(_mm_loadu_ps(r2 + j), a0[0], a0[1]);
    widen(_mm_loadu_ps(r3 + j), p1[0], p1[1]);
    widen(_mm_loadu_ps(r4 + j), p2[0], p2[1]);
    for (int h = 0; h < 2; ++h) {
      const __m128d s = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(m1[h], w1), _mm_mul_pd(m2[h], w0)),
                                                         _mm_mul_pd(a0[h], w2)), _mm_mul_pd(p1[h], w3)),
                                   _mm_mul_pd(p2[h], w4));
      r[h] = clamp_float_range(_mm_div_pd(s, ws));
    }
    _mm_storeu_ps(out + j, narrow(r[0], r[1]));
  }
  for (; j < n; ++j)
    out[j] = lanczos_value<float>(static_cast<double>(r0[j]), static_cast<double>(r1[j]), static_cast<double>(r2[j]),
                                  static_cast<double>(r3[j]), static_cast<double>(r4[j]), w);
}
#endif

// Wider forms for processors with AVX2 or AVX-512, chosen at run time: the
// same lane operations on 4 or 8 doubles (and 8 or 16 floats).
#if KELM_RESIZE_SSE2 && (defined(__GNUC__) || defined(__clang__))
#define KELM_RESIZE_WIDE 1
#define KELM_RESIZE_INLINE inline __attribute__((always_inline))

// Vector types of N doubles, N floats and N 64-bit masks.
template<int N> struct wide_lanes;
template<> struct wide_lanes<4> {
  typedef double d __attribute__((vector_size(32)));
  typedef float f __attribute__((vector_size(16)));
  typedef long long m __attribute__((vector_size(32)));
  typedef float f2 __attribute__((vector_size(32)));  // 2N floats
};
template<> struct wide_lanes<8> {
  typedef double d __attribute__((vector_size(64)));
  typedef float f __attribute__((vector_size(32)));
  typedef long long m __attribute__((vector_size(64)));
  typedef float f2 __attribute__((vector_size(64)));
};

#define KELM_LOAD_WIDE(L, p, out)      \
  do {                                 \
    typename L::f f_;                  \
    std::memcpy(&f_, (p), sizeof(f_)); \
    out = __builtin_convertvector(f_, typename L::d); \
  } while (0)
#define KELM_STORE_WIDE(L, p, v)                                   \
  do {                                                             \
    const typename L::f f_ = __builtin_convertvector((v), typename L::f); \
    std::memcpy((p), &f_, sizeof(f_));                             \
  } while (0)
// Below -max gives -max, at or above max gives max, NaN stays.
#define KELM_CLAMP_WIDE(L, v)                                                              \
  do {                                                                                     \
    typedef typename L::d d_;                                                              \
    typedef typename L::m m_;                                                              \
    const d_ hi_ = d_{} + 3.4028234663852886e38, lo_ = d_{} - 3.4028234663852886e38;       \
    const m_ below_ = (m_)(v < lo_);                                                       \
    v = (d_)(((m_)v & ~below_) | ((m_)lo_ & below_));                                      \
    const m_ above_ = (m_)(v >= hi_);                                                      \
    v = (d_)(((m_)v & ~above_) | ((m_)hi_ & above_));                                      \
  } while (0)

template<int N> KELM_RESIZE_INLINE void linear_slab_wide(const float* r0, const float* r1, float* out, uint64 n,
                                                         double t, double u, uint64& j) {
  typedef wide_lanes<N> L;
  typedef typename L::d D;
  const D vt = D{} + t, vu = D{} + u;
  for (; j + N <= n; j += N) {
    D a, b;
    KELM_LOAD_WIDE(L, r0 + j, a);
    KELM_LOAD_WIDE(L, r1 + j, b);
    const D v = b * vt + a * vu;
    KELM_STORE_WIDE(L, out + j, v);
  }
}

template<int N> KELM_RESIZE_INLINE void cubic_slab_wide(const float* const* rows, float* out, uint64 n, double t,
                                                        double t2, double t3, uint64& j) {
  typedef wide_lanes<N> L;
  typedef typename L::d D;
  const D vt = D{} + t, vt2 = D{} + t2, vt3 = D{} + t3;
  for (; j + N <= n; j += N) {
    D a, b, c, d;
    KELM_LOAD_WIDE(L, rows[0] + j, a);
    KELM_LOAD_WIDE(L, rows[1] + j, b);
    KELM_LOAD_WIDE(L, rows[2] + j, c);
    KELM_LOAD_WIDE(L, rows[3] + j, d);
    const D A = ((-5 * b + 2 * a) + 4 * c) - d, B = ((3 * b - a) - 3 * c) + d;
    D v = ((B * vt3) + ((A * vt2) + (c - a) * vt)) * 0.5 + b;
    KELM_CLAMP_WIDE(L, v);
    KELM_STORE_WIDE(L, out + j, v);
  }
}

template<int N> KELM_RESIZE_INLINE void lanczos_slab_wide(const float* const* rows, float* out, uint64 n,
                                                          const double* w, uint64& j) {
  typedef wide_lanes<N> L;
  typedef typename L::d D;
  const D w0 = D{} + w[0], w1 = D{} + w[1], w2 = D{} + w[2], w3 = D{} + w[3], w4 = D{} + w[4], ws = D{} + w[5];
  for (; j + N <= n; j += N) {
    D m2, m1, a0, p1, p2;
    KELM_LOAD_WIDE(L, rows[0] + j, m2);
    KELM_LOAD_WIDE(L, rows[1] + j, m1);
    KELM_LOAD_WIDE(L, rows[2] + j, a0);
    KELM_LOAD_WIDE(L, rows[3] + j, p1);
    KELM_LOAD_WIDE(L, rows[4] + j, p2);
    D v = ((((m1 * w1 + m2 * w0) + a0 * w2) + p1 * w3) + p2 * w4) / ws;
    KELM_CLAMP_WIDE(L, v);
    KELM_STORE_WIDE(L, out + j, v);
  }
}

template<int N> KELM_RESIZE_INLINE void average_step_wide(float* acc, const float* in, uint64 n, float m, bool first,
                                                          uint64& j) {
  typedef typename wide_lanes<N>::f2 F;  // 2N floats
  const F vm = F{} + m, z = F{};
  for (; j + 2 * N <= n; j += 2 * N) {
    F a, x;
    std::memcpy(&x, in + j, sizeof(F));
    if (first) a = z;
    else std::memcpy(&a, acc + j, sizeof(F));
    a = a + x * vm;
    std::memcpy(acc + j, &a, sizeof(F));
  }
}

#define KELM_RESIZE_TARGETS(name, params, args)                                                    \
  __attribute__((target("avx2"))) inline void name##_avx2 params { name##_wide<4> args; }
#define KELM_RESIZE_TARGETS_512(name, params, args)                                                \
  KELM_RESIZE_TARGETS(name, params, args)                                                          \
  __attribute__((target("avx512f"))) inline void name##_avx512 params { name##_wide<8> args; }
KELM_RESIZE_TARGETS(linear_slab, (const float* r0, const float* r1, float* out, uint64 n, double t, double u, uint64& j),
                    (r0, r1, out, n, t, u, j))
KELM_RESIZE_TARGETS(cubic_slab, (const float* const* rows, float* out, uint64 n, double t, double t2, double t3,
                                 uint64& j), (rows, out, n, t, t2, t3, j))
KELM_RESIZE_TARGETS(lanczos_slab, (const float* const* rows, float* out, uint64 n, const double* w, uint64& j),
                    (rows, out, n, w, j))
KELM_RESIZE_TARGETS_512(average_step, (float* acc, const float* in, uint64 n, float m, bool first, uint64& j),
                        (acc, in, n, m, first, j))
#undef KELM_RESIZE_TARGETS_512
#undef KELM_RESIZE_TARGETS
// The AVX-512 slab forms, written with intrinsics (kelm/geometry/resize_rows_impl.h).
__attribute__((target("avx512f"))) inline void linear_slab_avx512(const float* r0, const float* r1, float* out,
                                                                   uint64 n, double t, double u, uint64& j);
__attribute__((target("avx512f"))) inline void cubic_slab_avx512(const float* const* rows, float* out, uint64 n,
                                                                  double t, double t2, double t3, uint64& j);
__attribute__((target("avx512f"))) inline void lanczos_slab_avx512(const float* const* rows, float* out, uint64 n,
                                                                    const double* w, uint64& j);

// 2 for AVX-512, 1 for AVX2, 0 otherwise, within the cap.
inline int wide_level() {
  static const int level = __builtin_cpu_supports("avx512f") ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
  const int cap = kelm::resize_vector_level_cap();
  return level < cap ? level : cap;
}
#endif

#if KELM_RESIZE_SSE2
// The float slab loops: the widest form the processor has for the bulk, the
// SSE2 form for the rest.
inline void average_slab_step(float* __restrict acc, const float* __restrict in, uint64 n, float m, bool first) {
  uint64 j = 0;
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) average_step_avx512(acc, in, n, m, first, j);
  else if (level == 1) average_step_avx2(acc, in, n, m, first, j);
#endif
  average_slab_step_sse2(acc + j, in + j, n - j, m, first);
}
inline void linear_slab(const float* __restrict r0, const float* __restrict r1, float* __restrict out, uint64 n,
                        double t, double u) {
  uint64 j = 0;
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) linear_slab_avx512(r0, r1, out, n, t, u, j);
  else if (level == 1) linear_slab_avx2(r0, r1, out, n, t, u, j);
#endif
  linear_slab_sse2(r0 + j, r1 + j, out + j, n - j, t, u);
}
inline void cubic_slab(const float* const* rows, float* __restrict out, uint64 n, double t, double t2, double t3) {
  uint64 j = 0;
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) cubic_slab_avx512(rows, out, n, t, t2, t3, j);
  else if (level == 1) cubic_slab_avx2(rows, out, n, t, t2, t3, j);
#endif
  const float* const rest[4] = { rows[0] + j, rows[1] + j, rows[2] + j, rows[3] + j };
  cubic_slab_sse2(rest, out + j, n - j, t, t2, t3);
}
inline void lanczos_slab(const float* const* rows, float* __restrict out, uint64 n, const double* w) {
  uint64 j = 0;
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) lanczos_slab_avx512(rows, out, n, w, j);
  else if (level == 1) lanczos_slab_avx2(rows, out, n, w, j);
#endif
  const float* const rest[5] = { rows[0] + j, rows[1] + j, rows[2] + j, rows[3] + j, rows[4] + j };
  lanczos_slab_sse2(rest, out + j, n - j, w);
}
#endif

// The area average of one strip (strip_rows lanes per position) from a
// table of the steps of the line: source position, overlap, completion.
// Each lane adds its terms in step order, from +0, and is divided once.
template<typename V>
KELM_RESIZE_INLINE_BASE void average_strip_lanes(const float* col_in, float* col_out, const unsigned int* source,
                                                 const unsigned int* done, const float* weight, unsigned int steps,
                                                 float divisor) {
  constexpr unsigned int L = sizeof(V) / sizeof(float), K = 16 / L;
  static_assert(K * L == 16, "a strip is 16 lanes");
  V acc[K];
  for (unsigned int k = 0; k < K; ++k) acc[k] = V{};
  const V vd = V{} + divisor;
  float* o = col_out;
  for (unsigned int q = 0; q < steps; ++q) {
    const float* const c = col_in + static_cast<uint64>(source[q]) * 16;
    const V m = V{} + weight[q];
    for (unsigned int k = 0; k < K; ++k) {
      V x;
      std::memcpy(&x, c + k * L, sizeof(V));
      acc[k] = acc[k] + x * m;
    }
    if (done[q]) {
      for (unsigned int k = 0; k < K; ++k) {
        const V r = acc[k] / vd;
        std::memcpy(o + k * L, &r, sizeof(V));
        acc[k] = V{};
      }
      o += 16;
    }
  }
}

// out[j] = ((first ? 0 : out[j]) + rows[0][j] w[0] + ... ) (divided when
// last): the terms of one target row of an average, added in order.
template<typename V>
KELM_RESIZE_INLINE_BASE void average_rows_lanes(const float* const* rows, const float* w, unsigned int count,
                                                float* out, uint64 n, bool first, bool last, float divisor,
                                                uint64& j) {
  constexpr unsigned int L = sizeof(V) / sizeof(float);
  const V vd = V{} + divisor;
  for (; j + L <= n; j += L) {
    V acc;
    if (first) acc = V{};
    else std::memcpy(&acc, out + j, sizeof(V));
    for (unsigned int k = 0; k < count; ++k) {
      V x;
      std::memcpy(&x, rows[k] + j, sizeof(V));
      acc = acc + x * (V{} + w[k]);
    }
    if (last) acc = acc / vd;
    std::memcpy(out + j, &acc, sizeof(V));
  }
}

#if KELM_RESIZE_WIDE
// One call per strip: every target of a growing x pass on 16 lanes.
template<int N> KELM_RESIZE_INLINE void linear_strip_wide(const float* ci, float* co, const unsigned int* taps,
                                                          unsigned int n, const double* c) {
  for (unsigned int i = 0; i < n; ++i) {
    uint64 j = 0;
    linear_slab_wide<N>(ci + taps[i] * 16ULL, ci + taps[n + i] * 16ULL, co + i * 16ULL, 16, c[i], c[n + i], j);
  }
}
template<int N> KELM_RESIZE_INLINE void cubic_strip_wide(const float* ci, float* co, const unsigned int* taps,
                                                         unsigned int n, const double* c) {
  for (unsigned int i = 0; i < n; ++i) {
    const float* const rows[4] = { ci + taps[i] * 16ULL, ci + taps[n + i] * 16ULL, ci + taps[2ULL * n + i] * 16ULL,
                                   ci + taps[3ULL * n + i] * 16ULL };
    uint64 j = 0;
    cubic_slab_wide<N>(rows, co + i * 16ULL, 16, c[i], c[n + i], c[2ULL * n + i], j);
  }
}
template<int N> KELM_RESIZE_INLINE void lanczos_strip_wide(const float* ci, float* co, const unsigned int* taps,
                                                           unsigned int n, const double* c) {
  for (unsigned int i = 0; i < n; ++i) {
    const float* const rows[5] = { ci + taps[i] * 16ULL, ci + taps[n + i] * 16ULL, ci + taps[2ULL * n + i] * 16ULL,
                                   ci + taps[3ULL * n + i] * 16ULL, ci + taps[4ULL * n + i] * 16ULL };
    const double w[6] = { c[i], c[n + i], c[2ULL * n + i], c[3ULL * n + i], c[4ULL * n + i], c[5ULL * n + i] };
    uint64 j = 0;
    lanczos_slab_wide<N>(rows, co + i * 16ULL, 16, w, j);
  }
}
template<int N> KELM_RESIZE_INLINE void average_rows_wide(const float* const* rows, const float* w, unsigned int count,
                                                          float* out, uint64 n, bool first, bool last, float divisor,
                                                          uint64& j) {
  typedef typename wide_lanes<N>::f2 F;
  average_rows_lanes<F>(rows, w, count, out, n, first, last, divisor, j);
}
#define KELM_STRIP_TARGETS(name)                                                                             \
  __attribute__((target("avx2"))) inline void name##_avx2(const float* ci, float* co, const unsigned int* t,  \
                                                          unsigned int n, const double* c) {                 \
    name##_wide<4>(ci, co, t, n, c);                                                                         \
  }                                                                                                          \
  __attribute__((target("avx512f"))) inline void name##_avx512(const float* ci, float* co, const unsigned int* t, \
                                                               unsigned int n, const double* c) {            \
    name##_wide<8>(ci, co, t, n, c);                                                                         \
  }
KELM_STRIP_TARGETS(linear_strip)
KELM_STRIP_TARGETS(cubic_strip)
KELM_STRIP_TARGETS(lanczos_strip)
#undef KELM_STRIP_TARGETS
__attribute__((target("avx2"))) inline void average_rows_avx2(const float* const* r, const float* w, unsigned int k,
                                                              float* o, uint64 n, bool f, bool l, float d, uint64& j) {
  average_rows_wide<4>(r, w, k, o, n, f, l, d, j);
}
__attribute__((target("avx512f"))) inline void average_rows_avx512(const float* const* r, const float* w,
                                                                   unsigned int k, float* o, uint64 n, bool f, bool l,
                                                                   float d, uint64& j) {
  average_rows_wide<8>(r, w, k, o, n, f, l, d, j);
}
#endif

typedef float plain_f4 __attribute__((vector_size(16)));

inline void average_rows(const float* const* rows, const float* w, unsigned int count, float* out, uint64 n,
                         bool first, bool last, float divisor) {
  uint64 j = 0;
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) average_rows_avx512(rows, w, count, out, n, first, last, divisor, j);
  else if (level == 1) average_rows_avx2(rows, w, count, out, n, first, last, divisor, j);
#endif
  average_rows_lanes<plain_f4>(rows, w, count, out, n, first, last, divisor, j);
  for (; j < n; ++j) {
    float acc = first ? 0.0f : out[j];
    for (unsigned int k = 0; k < count; ++k) acc = acc + rows[k][j] * w[k];
    out[j] = last ? acc / divisor : acc;
  }
}

// The kernels on whole strips (16 lanes per target), in one call of the
// widest form; false when the processor has none (the caller then runs the
// slabs one target at a time).
inline bool linear_strip(const float* ci, float* co, const unsigned int* taps, unsigned int n, const double* c) {
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) { linear_strip_avx512(ci, co, taps, n, c); return true; }
  if (level == 1) { linear_strip_avx2(ci, co, taps, n, c); return true; }
#endif
  return false;
}
inline bool cubic_strip(const float* ci, float* co, const unsigned int* taps, unsigned int n, const double* c) {
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) { cubic_strip_avx512(ci, co, taps, n, c); return true; }
  if (level == 1) { cubic_strip_avx2(ci, co, taps, n, c); return true; }
#endif
  return false;
}
inline bool lanczos_strip(const float* ci, float* co, const unsigned int* taps, unsigned int n, const double* c) {
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) { lanczos_strip_avx512(ci, co, taps, n, c); return true; }
  if (level == 1) { lanczos_strip_avx2(ci, co, taps, n, c); return true; }
#endif
  return false;
}

// The x pass of a float image run as slab passes: strips of rows are
// transposed so that each source column becomes a slab of contiguous values,
// the slab pass runs on them, and the result is transposed back. Lanes past
// the last row are zero and their results dropped.
const unsigned int strip_rows = 16;

inline void strip_in(const float* in, uint64 rows, unsigned int n, float* col) {
  const unsigned int R = strip_rows;
  unsigned int x = 0;
#if KELM_RESIZE_SSE2
  if (rows == R)
    for (; x + 4 <= n; x += 4)
      for (unsigned int g = 0; g < R; g += 4) {
        __m128 r0 = _mm_loadu_ps(in + static_cast<uint64>(g) * n + x), r1 = _mm_loadu_ps(in + (g + 1ULL) * n + x),
               r2 = _mm_loadu_ps(in + (g + 2ULL) * n + x), r3 = _mm_loadu_ps(in + (g + 3ULL) * n + x);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(col + static_cast<uint64>(x) * R + g, r0);
        _mm_storeu_ps(col + (x + 1ULL) * R + g, r1);
        _mm_storeu_ps(col + (x + 2ULL) * R + g, r2);
        _mm_storeu_ps(col + (x + 3ULL) * R + g, r3);
      }
#endif
  for (; x < n; ++x)
    for (unsigned int r = 0; r < R; ++r) col[static_cast<uint64>(x) * R + r] = r < rows ? in[r * static_cast<uint64>(n) + x] : 0.0f;
}

inline void strip_out(const float* col, uint64 rows, unsigned int n, float* out) {
  const unsigned int R = strip_rows;
  unsigned int x = 0;
#if KELM_RESIZE_SSE2
  if (rows == R)
    for (; x + 4 <= n; x += 4)
      for (unsigned int g = 0; g < R; g += 4) {
        __m128 c0 = _mm_loadu_ps(col + static_cast<uint64>(x) * R + g), c1 = _mm_loadu_ps(col + (x + 1ULL) * R + g),
               c2 = _mm_loadu_ps(col + (x + 2ULL) * R + g), c3 = _mm_loadu_ps(col + (x + 3ULL) * R + g);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_storeu_ps(out + static_cast<uint64>(g) * n + x, c0);
        _mm_storeu_ps(out + (g + 1ULL) * n + x, c1);
        _mm_storeu_ps(out + (g + 2ULL) * n + x, c2);
        _mm_storeu_ps(out + (g + 3ULL) * n + x, c3);
      }
#endif
  for (; x < n; ++x)
    for (unsigned int r = 0; r < rows; ++r) out[r * static_cast<uint64>(n) + x] = col[static_cast<uint64>(x) * R + r];
}

typedef float strip_f4 __attribute__((vector_size(16)));
#if KELM_RESIZE_WIDE
typedef float strip_f8 __attribute__((vector_size(32)));
typedef float strip_f16 __attribute__((vector_size(64)));
__attribute__((target("avx2"))) inline void average_strip_avx2(const float* ci, float* co, const unsigned int* s,
                                                               const unsigned int* d, const float* w, unsigned int n,
                                                               float div) {
  average_strip_lanes<strip_f8>(ci, co, s, d, w, n, div);
}
__attribute__((target("avx512f"))) inline void average_strip_avx512(const float* ci, float* co, const unsigned int* s,
                                                                    const unsigned int* d, const float* w,
                                                                    unsigned int n, float div) {
  average_strip_lanes<strip_f16>(ci, co, s, d, w, n, div);
}
#endif
inline void average_strip(const float* ci, float* co, const unsigned int* s, const unsigned int* d, const float* w,
                          unsigned int n, float div) {
#if KELM_RESIZE_WIDE
  const int level = wide_level();
  if (level == 2) return average_strip_avx512(ci, co, s, d, w, n, div);
  if (level == 1) return average_strip_avx2(ci, co, s, d, w, n, div);
#endif
  average_strip_lanes<strip_f4>(ci, co, s, d, w, n, div);
}

// pass(col_in, col_out) computes the slabs of one strip (strip_rows lanes).
template<typename P>
void x_pass_by_strips(const float* in, float* out, uint64 rows, unsigned int n_old, unsigned int n_new, P&& pass) {
  Kelm<float> col_in(strip_rows, n_old, 1, 1), col_out(strip_rows, n_new, 1, 1);
  for (uint64 r = 0; r < rows; r += strip_rows) {
    const uint64 k = rows - r < strip_rows ? rows - r : strip_rows;
    strip_in(in + r * n_old, k, n_old, col_in.data);
    pass(col_in.data, col_out.data);
    strip_out(col_out.data, k, n_new, out + r * n_new);
  }
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
