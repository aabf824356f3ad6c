// Inner loops of the resize passes that run over contiguous values. The
// generic forms are plain loops; float images take forms of the vector layer
// that do the same IEEE operations lane by lane, in the same order, so that
// every value is bit for bit the one of the plain loop. Included only by the
// resize implementation headers.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "kelm/geometry/resize_types.h"

KELM_SIMD_KERNELS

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

// The float forms, written once over the float vector V of a form of the
// vector layer (kelm/core/simd.h) and the double vector D of its width:
// each lane does the operations of the plain loop, in its order, and the
// values past the last whole vector take the plain loop.

// The float clamp of the cubic and lanczos modes: below -max gives -max, at
// or above max gives max, NaN stays.
template<typename D> KELM_SIMD_INLINE D clamp_float_range(const D& v) {
  typedef simd::lanes<D> DA;
  const D hi = DA::splat(3.4028234663852886e38), lo = DA::splat(-3.4028234663852886e38);
  const D low_cut = simd::select(v < lo, lo, v);
  return simd::select(low_cut >= hi, hi, low_cut);
}

template<typename V>
KELM_SIMD_INLINE void average_slab_step_body(float* acc, const float* in, uint64 n, float m, bool first) {
  typedef simd::lanes<V> A;
  const uint64 L = A::n;
  const V vm = A::splat(m), zero = A::splat(0.0f);
  uint64 j = 0;
  if (first) {
    for (; j + L <= n; j += L) A::store(acc + j, zero + A::load(in + j) * vm);
    for (; j < n; ++j) acc[j] = 0.0f + in[j] * m;
  } else {
    for (; j + L <= n; j += L) A::store(acc + j, A::load(acc + j) + A::load(in + j) * vm);
    for (; j < n; ++j) acc[j] = acc[j] + in[j] * m;
  }
}
KELM_SIMD_DISPATCH_INLINE(void, average_slab_step, (float* acc, const float* in, uint64 n, float m, bool first),
                          (acc, in, n, m, first))

template<typename V> KELM_SIMD_INLINE void average_slab_divide_body(float* acc, uint64 n, float divisor) {
  typedef simd::lanes<V> A;
  const uint64 L = A::n;
  const V vd = A::splat(divisor);
  uint64 j = 0;
  for (; j + L <= n; j += L) A::store(acc + j, A::load(acc + j) / vd);
  for (; j < n; ++j) acc[j] = acc[j] / divisor;
}
KELM_SIMD_DISPATCH_INLINE(void, average_slab_divide, (float* acc, uint64 n, float divisor), (acc, n, divisor))

// Four floats as doubles, the step of the interpolating slabs: one vector
// of four doubles in the AVX2 form, two of two in the base form (a load and
// a store of four floats each time).
template<typename D> struct four {
  static const unsigned int k = 4 / simd::lanes<D>::n;
};
template<typename D> KELM_SIMD_INLINE void load_four(const float* p, D (&d)[four<D>::k]) {
  if constexpr (four<D>::k == 1) {
    d[0] = simd::lanes<D>::load(p);
  } else {
    const simd::vfloat4 f = simd::lanes<simd::vfloat4>::load(p);
    d[0] = simd::widen_low(f);
    d[1] = simd::widen_high(f);
  }
}
template<typename D> KELM_SIMD_INLINE void store_four(float* p, const D (&d)[four<D>::k]) {
  if constexpr (four<D>::k == 1)
    simd::lanes<D>::store(p, d[0]);
  else
    simd::lanes<simd::vfloat4>::store(p, simd::narrow(d[0], d[1]));
}

template<typename V>
KELM_SIMD_INLINE void linear_slab_body(const float* r0, const float* r1, float* out, uint64 n, double t, double u) {
  typedef typename simd::wide<V>::type D;
  typedef simd::lanes<D> DA;
  constexpr unsigned int K = four<D>::k;
  const D vt = DA::splat(t), vu = DA::splat(u);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) {
    D a[K], b[K], v[K];
    load_four(r0 + j, a);
    load_four(r1 + j, b);
#pragma GCC unroll 2
    for (unsigned int h = 0; h < K; ++h) v[h] = b[h] * vt + a[h] * vu;
    store_four(out + j, v);
  }
  for (; j < n; ++j) out[j] = static_cast<float>(static_cast<double>(r1[j]) * t + static_cast<double>(r0[j]) * u);
}
KELM_SIMD_DISPATCH_INLINE(void, linear_slab,
                          (const float* r0, const float* r1, float* out, uint64 n, double t, double u),
                          (r0, r1, out, n, t, u))

template<typename V>
KELM_SIMD_INLINE void cubic_slab_body(const float* const* rows, float* out, uint64 n, double t, double t2, double t3) {
  typedef typename simd::wide<V>::type D;
  typedef simd::lanes<D> DA;
  constexpr unsigned int K = four<D>::k;
  const float *const ra = rows[0], *const rb = rows[1], *const rc = rows[2], *const rd = rows[3];
  const D vt = DA::splat(t), vt2 = DA::splat(t2), vt3 = DA::splat(t3);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) {
    D a[K], b[K], c[K], d[K], v[K];
    load_four(ra + j, a);
    load_four(rb + j, b);
    load_four(rc + j, c);
    load_four(rd + j, d);
#pragma GCC unroll 2
    for (unsigned int h = 0; h < K; ++h) {
      const D A = ((-5 * b[h] + 2 * a[h]) + 4 * c[h]) - d[h], B = ((3 * b[h] - a[h]) - 3 * c[h]) + d[h];
      v[h] = clamp_float_range<D>(((B * vt3) + ((A * vt2) + (c[h] - a[h]) * vt)) * 0.5 + b[h]);
    }
    store_four(out + j, v);
  }
  for (; j < n; ++j)
    out[j] = cubic_value<float>(static_cast<double>(ra[j]), static_cast<double>(rb[j]), static_cast<double>(rc[j]),
                                static_cast<double>(rd[j]), t, t2, t3);
}
KELM_SIMD_DISPATCH_INLINE(void, cubic_slab,
                          (const float* const* rows, float* out, uint64 n, double t, double t2, double t3),
                          (rows, out, n, t, t2, t3))

template<typename V>
KELM_SIMD_INLINE void lanczos_slab_body(const float* const* rows, float* out, uint64 n, const double* w) {
  typedef typename simd::wide<V>::type D;
  typedef simd::lanes<D> DA;
  constexpr unsigned int K = four<D>::k;
  const float *const r0 = rows[0], *const r1 = rows[1], *const r2 = rows[2], *const r3 = rows[3], *const r4 = rows[4];
  const D w0 = DA::splat(w[0]), w1 = DA::splat(w[1]), w2 = DA::splat(w[2]), w3 = DA::splat(w[3]),
          w4 = DA::splat(w[4]), ws = DA::splat(w[5]);
  uint64 j = 0;
  for (; j + 4 <= n; j += 4) {
    D m2[K], m1[K], a0[K], p1[K], p2[K], v[K];
    load_four(r0 + j, m2);
    load_four(r1 + j, m1);
    load_four(r2 + j, a0);
    load_four(r3 + j, p1);
    load_four(r4 + j, p2);
#pragma GCC unroll 2
    for (unsigned int h = 0; h < K; ++h)
      v[h] = clamp_float_range<D>(((((m1[h] * w1 + m2[h] * w0) + a0[h] * w2) + p1[h] * w3) + p2[h] * w4) / ws);
    store_four(out + j, v);
  }
  for (; j < n; ++j)
    out[j] = lanczos_value<float>(static_cast<double>(r0[j]), static_cast<double>(r1[j]), static_cast<double>(r2[j]),
                                  static_cast<double>(r3[j]), static_cast<double>(r4[j]), w);
}
KELM_SIMD_DISPATCH_INLINE(void, lanczos_slab, (const float* const* rows, float* out, uint64 n, const double* w),
                          (rows, out, n, w))

// The area average of one strip (strip_rows lanes per position) from a
// table of the steps of the line: source position, overlap, completion.
// Each lane adds its terms in step order, from +0, and is divided once.
template<typename V>
KELM_SIMD_INLINE void average_strip_body(const float* col_in, float* col_out, const unsigned int* source,
                                         const unsigned int* done, const float* weight, unsigned int steps,
                                         float divisor) {
  typedef simd::lanes<V> A;
  constexpr unsigned int L = A::n, K = 16 / L;
  static_assert(K * L == 16, "a strip is 16 lanes");
  V acc[K];
  for (unsigned int k = 0; k < K; ++k) acc[k] = A::splat(0.0f);
  const V vd = A::splat(divisor);
  float* o = col_out;
  for (unsigned int q = 0; q < steps; ++q) {
    const float* const c = col_in + static_cast<uint64>(source[q]) * 16;
    const V m = A::splat(weight[q]);
    for (unsigned int k = 0; k < K; ++k) acc[k] = acc[k] + A::load(c + k * L) * m;
    if (done[q]) {
      for (unsigned int k = 0; k < K; ++k) {
        A::store(o + k * L, acc[k] / vd);
        acc[k] = A::splat(0.0f);
      }
      o += 16;
    }
  }
}
KELM_SIMD_DISPATCH_INLINE(void, average_strip,
                          (const float* ci, float* co, const unsigned int* s, const unsigned int* d, const float* w,
                           unsigned int n, float div),
                          (ci, co, s, d, w, n, div))

// out[j] = ((first ? 0 : out[j]) + rows[0][j] w[0] + ... ) (divided when
// last): the terms of one target row of an average, added in order.
template<typename V>
KELM_SIMD_INLINE void average_rows_body(const float* const* rows, const float* w, unsigned int count, float* out,
                                        uint64 n, bool first, bool last, float divisor) {
  typedef simd::lanes<V> A;
  const uint64 L = A::n;
  const V vd = A::splat(divisor);
  uint64 j = 0;
  for (; j + L <= n; j += L) {
    V acc = first ? A::splat(0.0f) : A::load(out + j);
    for (unsigned int k = 0; k < count; ++k) acc = acc + A::load(rows[k] + j) * A::splat(w[k]);
    if (last) acc = acc / vd;
    A::store(out + j, acc);
  }
  for (; j < n; ++j) {
    float acc = first ? 0.0f : out[j];
    for (unsigned int k = 0; k < count; ++k) acc = acc + rows[k][j] * w[k];
    out[j] = last ? acc / divisor : acc;
  }
}
KELM_SIMD_DISPATCH_INLINE(void, average_rows,
                          (const float* const* rows, const float* w, unsigned int count, float* out, uint64 n,
                           bool first, bool last, float divisor),
                          (rows, w, count, out, n, first, last, divisor))

// The kernels on whole strips (16 lanes per target), in one call: targets i
// of a growing x pass from the planar tap indices and coefficients of the
// kernel (taps[d * n + i], c[k * n + i]).
template<typename V>
KELM_SIMD_INLINE void linear_strip_body(const float* ci, float* co, const unsigned int* taps, unsigned int n,
                                        const double* c) {
  for (unsigned int i = 0; i < n; ++i)
    linear_slab_body<V>(ci + taps[i] * 16ULL, ci + taps[n + i] * 16ULL, co + i * 16ULL, 16, c[i], c[n + i]);
}
template<typename V>
KELM_SIMD_INLINE void cubic_strip_body(const float* ci, float* co, const unsigned int* taps, unsigned int n,
                                       const double* c) {
  for (unsigned int i = 0; i < n; ++i) {
    const float* const rows[4] = { ci + taps[i] * 16ULL, ci + taps[n + i] * 16ULL, ci + taps[2ULL * n + i] * 16ULL,
                                   ci + taps[3ULL * n + i] * 16ULL };
    cubic_slab_body<V>(rows, co + i * 16ULL, 16, c[i], c[n + i], c[2ULL * n + i]);
  }
}
template<typename V>
KELM_SIMD_INLINE void lanczos_strip_body(const float* ci, float* co, const unsigned int* taps, unsigned int n,
                                         const double* c) {
  for (unsigned int i = 0; i < n; ++i) {
    const float* const rows[5] = { ci + taps[i] * 16ULL, ci + taps[n + i] * 16ULL, ci + taps[2ULL * n + i] * 16ULL,
                                   ci + taps[3ULL * n + i] * 16ULL, ci + taps[4ULL * n + i] * 16ULL };
    const double w[6] = { c[i], c[n + i], c[2ULL * n + i], c[3ULL * n + i], c[4ULL * n + i], c[5ULL * n + i] };
    lanczos_slab_body<V>(rows, co + i * 16ULL, 16, w);
  }
}
KELM_SIMD_DISPATCH_INLINE(void, linear_strip,
                          (const float* ci, float* co, const unsigned int* taps, unsigned int n, const double* c),
                          (ci, co, taps, n, c))
KELM_SIMD_DISPATCH_INLINE(void, cubic_strip,
                          (const float* ci, float* co, const unsigned int* taps, unsigned int n, const double* c),
                          (ci, co, taps, n, c))
KELM_SIMD_DISPATCH_INLINE(void, lanczos_strip,
                          (const float* ci, float* co, const unsigned int* taps, unsigned int n, const double* c),
                          (ci, co, taps, n, c))

// The x pass of a float image run as slab passes: strips of rows are
// transposed so that each source column becomes a slab of contiguous values,
// the slab pass runs on them, and the result is transposed back. Lanes past
// the last row are zero and their results dropped.
const unsigned int strip_rows = 16;

inline void strip_in(const float* in, uint64 rows, unsigned int n, float* col) {
  const unsigned int R = strip_rows;
  unsigned int x = 0;
  if (rows == R)
    for (; x + 4 <= n; x += 4)
      for (unsigned int g = 0; g < R; g += 4)
        simd::transpose<simd::vfloat4>(in + static_cast<uint64>(g) * n + x, n, col + static_cast<uint64>(x) * R + g, R);
  for (; x < n; ++x)
    for (unsigned int r = 0; r < R; ++r) col[static_cast<uint64>(x) * R + r] = r < rows ? in[r * static_cast<uint64>(n) + x] : 0.0f;
}

inline void strip_out(const float* col, uint64 rows, unsigned int n, float* out) {
  const unsigned int R = strip_rows;
  unsigned int x = 0;
  if (rows == R)
    for (; x + 4 <= n; x += 4)
      for (unsigned int g = 0; g < R; g += 4)
        simd::transpose<simd::vfloat4>(col + static_cast<uint64>(x) * R + g, R, out + static_cast<uint64>(g) * n + x,
                                       n);
  for (; x < n; ++x)
    for (unsigned int r = 0; r < rows; ++r) out[r * static_cast<uint64>(n) + x] = col[static_cast<uint64>(x) * R + r];
}

// pass(col_in, col_out) computes the slabs of one strip (strip_rows lanes).
template<typename P>
void x_pass_by_strips(const float* in, float* out, uint64 rows, unsigned int n_old, unsigned int n_new, P&& pass) {
  Kelm<float> col_in(strip_rows, n_old, 1, 1), col_out(strip_rows, n_new, 1, 1);
  Abort_poll poll;
  for (uint64 r = 0; r < rows; r += strip_rows) {
    poll(8 * strip_rows * (static_cast<uint64>(n_old) + n_new));
    const uint64 k = rows - r < strip_rows ? rows - r : strip_rows;
    strip_in(in + r * n_old, k, n_old, col_in.data);
    pass(col_in.data, col_out.data);
    strip_out(col_out.data, k, n_new, out + r * n_new);
  }
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
