// Growing x passes of float images computed along the rows with AVX-512:
// sixteen consecutive targets read their taps from one 32-value window of
// the row, picked by permutes, and run the kernel's lane operations in
// double precision, eight lanes at a time, in the order of the plain loop.
// Included only by the resize implementation headers.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"
#include "kelm/geometry/resize_simd_impl.h"

#if KELM_RESIZE_WIDE && defined(__x86_64__)
#include <immintrin.h>
#define KELM_RESIZE_ROWS 1
#endif

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// For each group of 16 targets: the first value of its window and, per tap
// and lane, the position in the window. A group whose taps do not fit in 32
// values, or whose window passes the end of the row, is computed value by
// value.
struct row_plan {
  unsigned int n_old, n_new, taps, groups;
  Kelm<int> lanes;           // (16 * taps, groups): positions in the window
  Kelm<unsigned int> start;  // (groups): first value of the window, or ~0 for a group done value by value
  row_plan(const unsigned int* tap_index, int n_taps, unsigned int o, unsigned int n)
      : n_old(o), n_new(n), taps(static_cast<unsigned int>(n_taps)), groups(n / 16) {
    if (!groups) return;
    lanes.assign(16 * taps, groups, 1, 1);
    start.assign(groups, 1, 1, 1);
    for (unsigned int g = 0; g < groups; ++g) {
      const unsigned int base = tap_index[g * 16];
      bool fits = static_cast<uint64>(base) + 32 <= o;
      for (unsigned int d = 0; d < taps; ++d)
        for (unsigned int l = 0; l < 16; ++l) {
          const unsigned int k = tap_index[static_cast<uint64>(d) * n + g * 16 + l];
          const long long rel = static_cast<long long>(k) - base;
          if (rel < 0 || rel >= 32) fits = false;
          lanes[static_cast<uint64>(g) * 16 * taps + d * 16 + l] = static_cast<int>(rel < 0 || rel >= 32 ? 0 : rel);
        }
      start[g] = fits ? base : ~0U;
    }
  }
};

#if KELM_RESIZE_ROWS
// GCC 12 reports the undefined sources inside its AVX-512 intrinsics as
// possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define KELM_ROWS_TARGET __attribute__((target("avx512f")))

// The 16 values of a tap as two vectors of 8 doubles.
KELM_ROWS_TARGET inline void row_taps(__m512 lo, __m512 hi, const int* rel, __m512d& a, __m512d& b) {
  const __m512 v = _mm512_permutex2var_ps(lo, _mm512_loadu_si512(rel), hi);
  // The zero-masking forms (all lanes kept) are the same instructions.
  a = _mm512_maskz_cvtps_pd(0xFF, _mm512_castps512_ps256(v));
  b = _mm512_maskz_cvtps_pd(0xFF, _mm512_castps512_ps256(_mm512_shuffle_f32x4(v, v, 0xEE)));
}
KELM_ROWS_TARGET inline __m512d row_clamp(__m512d v) {
  const __m512d hi = _mm512_set1_pd(3.4028234663852886e38), lo = _mm512_set1_pd(-3.4028234663852886e38);
  v = _mm512_mask_mov_pd(v, _mm512_cmp_pd_mask(v, lo, _CMP_LT_OQ), lo);
  return _mm512_mask_mov_pd(v, _mm512_cmp_pd_mask(v, hi, _CMP_GE_OQ), hi);
}
KELM_ROWS_TARGET inline void row_store(float* out, __m512d a, __m512d b) {
  _mm256_storeu_ps(out, _mm512_maskz_cvtpd_ps(0xFF, a));
  _mm256_storeu_ps(out + 8, _mm512_maskz_cvtpd_ps(0xFF, b));
}

// Linear: t and 1 - t per target (coefficients c, c + n).
KELM_ROWS_TARGET inline void linear_rows_avx512(const row_plan& p, const float* in, float* out, uint64 rows,
                                                const double* c) {
  const unsigned int n = p.n_new;
  for (uint64 r = 0; r < rows; ++r, in += p.n_old, out += n)
    for (unsigned int g = 0; g < p.groups; ++g) {
      const unsigned int s = p.start[g];
      if (s == ~0U) continue;
      const int* const rel = p.lanes.data + static_cast<uint64>(g) * 16 * p.taps;
      const __m512 lo = _mm512_loadu_ps(in + s), hi = _mm512_loadu_ps(in + s + 16);
      __m512d a[2], b[2], v[2];
      row_taps(lo, hi, rel, a[0], a[1]);
      row_taps(lo, hi, rel + 16, b[0], b[1]);
      for (int h = 0; h < 2; ++h) {
        const __m512d t = _mm512_loadu_pd(c + g * 16 + h * 8), u = _mm512_loadu_pd(c + n + g * 16 + h * 8);
        v[h] = _mm512_add_pd(_mm512_mul_pd(b[h], t), _mm512_mul_pd(a[h], u));
      }
      row_store(out + g * 16, v[0], v[1]);
    }
}

// Cubic: t, t^2, t^3 per target.
KELM_ROWS_TARGET inline void cubic_rows_avx512(const row_plan& p, const float* in, float* out, uint64 rows,
                                               const double* c) {
  const unsigned int n = p.n_new;
  const __m512d m5 = _mm512_set1_pd(-5), k2 = _mm512_set1_pd(2), k4 = _mm512_set1_pd(4), k3 = _mm512_set1_pd(3),
                half = _mm512_set1_pd(0.5);
  for (uint64 r = 0; r < rows; ++r, in += p.n_old, out += n)
    for (unsigned int g = 0; g < p.groups; ++g) {
      const unsigned int s = p.start[g];
      if (s == ~0U) continue;
      const int* const rel = p.lanes.data + static_cast<uint64>(g) * 16 * p.taps;
      const __m512 lo = _mm512_loadu_ps(in + s), hi = _mm512_loadu_ps(in + s + 16);
      __m512d a[2], b[2], cc[2], d[2], v[2];
      row_taps(lo, hi, rel, a[0], a[1]);
      row_taps(lo, hi, rel + 16, b[0], b[1]);
      row_taps(lo, hi, rel + 32, cc[0], cc[1]);
      row_taps(lo, hi, rel + 48, d[0], d[1]);
      for (int h = 0; h < 2; ++h) {
        const uint64 i = g * 16ULL + h * 8;
        const __m512d t = _mm512_loadu_pd(c + i), t2 = _mm512_loadu_pd(c + n + i), t3 = _mm512_loadu_pd(c + 2ULL * n + i);
        const __m512d A = _mm512_sub_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m5, b[h]), _mm512_mul_pd(k2, a[h])),
                                                      _mm512_mul_pd(k4, cc[h])), d[h]);
        const __m512d B = _mm512_add_pd(_mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(k3, b[h]), a[h]), _mm512_mul_pd(k3, cc[h])),
                                        d[h]);
        const __m512d w = _mm512_add_pd(_mm512_mul_pd(B, t3), _mm512_add_pd(_mm512_mul_pd(A, t2),
                                                                           _mm512_mul_pd(_mm512_sub_pd(cc[h], a[h]), t)));
        v[h] = row_clamp(_mm512_add_pd(_mm512_mul_pd(w, half), b[h]));
      }
      row_store(out + g * 16, v[0], v[1]);
    }
}

// Lanczos: the five weights and their sum per target (planar, c + k * n).
KELM_ROWS_TARGET inline void lanczos_rows_avx512(const row_plan& p, const float* in, float* out, uint64 rows,
                                                 const double* c) {
  const unsigned int n = p.n_new;
  for (uint64 r = 0; r < rows; ++r, in += p.n_old, out += n)
    for (unsigned int g = 0; g < p.groups; ++g) {
      const unsigned int s = p.start[g];
      if (s == ~0U) continue;
      const int* const rel = p.lanes.data + static_cast<uint64>(g) * 16 * p.taps;
      const __m512 lo = _mm512_loadu_ps(in + s), hi = _mm512_loadu_ps(in + s + 16);
      __m512d m2[2], m1[2], a0[2], p1[2], p2[2], v[2];
      row_taps(lo, hi, rel, m2[0], m2[1]);
      row_taps(lo, hi, rel + 16, m1[0], m1[1]);
      row_taps(lo, hi, rel + 32, a0[0], a0[1]);
      row_taps(lo, hi, rel + 48, p1[0], p1[1]);
      row_taps(lo, hi, rel + 64, p2[0], p2[1]);
      for (int h = 0; h < 2; ++h) {
        const uint64 i = g * 16ULL + h * 8;
        const __m512d w0 = _mm512_loadu_pd(c + i), w1 = _mm512_loadu_pd(c + n + i), w2 = _mm512_loadu_pd(c + 2ULL * n + i),
                      w3 = _mm512_loadu_pd(c + 3ULL * n + i), w4 = _mm512_loadu_pd(c + 4ULL * n + i),
                      ws = _mm512_loadu_pd(c + 5ULL * n + i);
        const __m512d num = _mm512_add_pd(
            _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(m1[h], w1), _mm512_mul_pd(m2[h], w0)),
                                        _mm512_mul_pd(a0[h], w2)), _mm512_mul_pd(p1[h], w3)),
            _mm512_mul_pd(p2[h], w4));
        v[h] = row_clamp(_mm512_div_pd(num, ws));
      }
      row_store(out + g * 16, v[0], v[1]);
    }
}
// The slab forms of the y, z and c passes, sixteen values per step.
KELM_ROWS_TARGET inline __m512d load8(const float* p) { return _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(p)); }

KELM_ROWS_TARGET inline void linear_slab_avx512(const float* r0, const float* r1, float* out, uint64 n, double t,
                                                double u, uint64& j) {
  const __m512d vt = _mm512_set1_pd(t), vu = _mm512_set1_pd(u);
  for (; j + 16 <= n; j += 16) {
    const __m512d a0 = load8(r0 + j), a1 = load8(r0 + j + 8), b0 = load8(r1 + j), b1 = load8(r1 + j + 8);
    row_store(out + j, _mm512_add_pd(_mm512_mul_pd(b0, vt), _mm512_mul_pd(a0, vu)),
              _mm512_add_pd(_mm512_mul_pd(b1, vt), _mm512_mul_pd(a1, vu)));
  }
}

KELM_ROWS_TARGET inline __m512d cubic_lanes512(__m512d a, __m512d b, __m512d c, __m512d d, __m512d t, __m512d t2,
                                               __m512d t3) {
  const __m512d A = _mm512_sub_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(-5), b),
                                                              _mm512_mul_pd(_mm512_set1_pd(2), a)),
                                                _mm512_mul_pd(_mm512_set1_pd(4), c)), d);
  const __m512d B = _mm512_add_pd(_mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(3), b), a),
                                                _mm512_mul_pd(_mm512_set1_pd(3), c)), d);
  const __m512d w = _mm512_add_pd(_mm512_mul_pd(B, t3), _mm512_add_pd(_mm512_mul_pd(A, t2),
                                                                     _mm512_mul_pd(_mm512_sub_pd(c, a), t)));
  return row_clamp(_mm512_add_pd(_mm512_mul_pd(w, _mm512_set1_pd(0.5)), b));
}

KELM_ROWS_TARGET inline void cubic_slab_avx512(const float* const* rows, float* out, uint64 n, double t, double t2,
                                               double t3, uint64& j) {
  const float *const ra = rows[0], *const rb = rows[1], *const rc = rows[2], *const rd = rows[3];
  const __m512d vt = _mm512_set1_pd(t), vt2 = _mm512_set1_pd(t2), vt3 = _mm512_set1_pd(t3);
  for (; j + 16 <= n; j += 16)
    row_store(out + j, cubic_lanes512(load8(ra + j), load8(rb + j), load8(rc + j), load8(rd + j), vt, vt2, vt3),
              cubic_lanes512(load8(ra + j + 8), load8(rb + j + 8), load8(rc + j + 8), load8(rd + j + 8), vt, vt2, vt3));
}

KELM_ROWS_TARGET inline __m512d lanczos_lanes512(const float* const* r, uint64 j, const __m512d* w) {
  const __m512d num = _mm512_add_pd(
      _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(load8(r[1] + j), w[1]), _mm512_mul_pd(load8(r[0] + j), w[0])),
                                  _mm512_mul_pd(load8(r[2] + j), w[2])), _mm512_mul_pd(load8(r[3] + j), w[3])),
      _mm512_mul_pd(load8(r[4] + j), w[4]));
  return row_clamp(_mm512_div_pd(num, w[5]));
}

KELM_ROWS_TARGET inline void lanczos_slab_avx512(const float* const* rows, float* out, uint64 n, const double* w,
                                                 uint64& j) {
  const __m512d vw[6] = { _mm512_set1_pd(w[0]), _mm512_set1_pd(w[1]), _mm512_set1_pd(w[2]),
                          _mm512_set1_pd(w[3]), _mm512_set1_pd(w[4]), _mm512_set1_pd(w[5]) };
  for (; j + 16 <= n; j += 16) row_store(out + j, lanczos_lanes512(rows, j, vw), lanczos_lanes512(rows, j + 8, vw));
}
// Two target slabs that read the same tap slabs (targets i and i + 1 of an
// enlargement often do): the taps are loaded and widened once, and the
// parts of the cubic that do not depend on the fraction computed once; each
// target then does the remaining operations of its own plain loop.
KELM_ROWS_TARGET inline void linear_slab2_avx512(const float* r0, const float* r1, float* o0, float* o1, uint64 n,
                                                 const double* tu, uint64& j) {
  const __m512d t0 = _mm512_set1_pd(tu[0]), u0 = _mm512_set1_pd(tu[1]), t1 = _mm512_set1_pd(tu[2]),
                u1 = _mm512_set1_pd(tu[3]);
  for (; j + 16 <= n; j += 16) {
    const __m512d a0 = load8(r0 + j), a1 = load8(r0 + j + 8), b0 = load8(r1 + j), b1 = load8(r1 + j + 8);
    row_store(o0 + j, _mm512_add_pd(_mm512_mul_pd(b0, t0), _mm512_mul_pd(a0, u0)),
              _mm512_add_pd(_mm512_mul_pd(b1, t0), _mm512_mul_pd(a1, u0)));
    row_store(o1 + j, _mm512_add_pd(_mm512_mul_pd(b0, t1), _mm512_mul_pd(a0, u1)),
              _mm512_add_pd(_mm512_mul_pd(b1, t1), _mm512_mul_pd(a1, u1)));
  }
}

// A = ((-5b + 2a) + 4c) - d, B = ((3b - a) - 3c) + d and c - a of one tap set.
struct cubic_parts512 {
  __m512d A, B, ca, b;
};
KELM_ROWS_TARGET inline cubic_parts512 cubic_split512(__m512d a, __m512d b, __m512d c, __m512d d) {
  cubic_parts512 p;
  p.A = _mm512_sub_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(-5), b), _mm512_mul_pd(_mm512_set1_pd(2), a)),
                                    _mm512_mul_pd(_mm512_set1_pd(4), c)), d);
  p.B = _mm512_add_pd(_mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(_mm512_set1_pd(3), b), a), _mm512_mul_pd(_mm512_set1_pd(3), c)),
                      d);
  p.ca = _mm512_sub_pd(c, a);
  p.b = b;
  return p;
}
// ((B t^3) + ((A t^2) + (c - a) t)) 0.5 + b, clamped.
KELM_ROWS_TARGET inline __m512d cubic_poly512(const cubic_parts512& p, __m512d t, __m512d t2, __m512d t3) {
  const __m512d w = _mm512_add_pd(_mm512_mul_pd(p.B, t3), _mm512_add_pd(_mm512_mul_pd(p.A, t2), _mm512_mul_pd(p.ca, t)));
  return row_clamp(_mm512_add_pd(_mm512_mul_pd(w, _mm512_set1_pd(0.5)), p.b));
}

KELM_ROWS_TARGET inline void cubic_slab2_avx512(const float* const* rows, float* o0, float* o1, uint64 n,
                                                const double* c, uint64& j) {
  const float *const ra = rows[0], *const rb = rows[1], *const rc = rows[2], *const rd = rows[3];
  const __m512d t0 = _mm512_set1_pd(c[0]), t20 = _mm512_set1_pd(c[1]), t30 = _mm512_set1_pd(c[2]),
                t1 = _mm512_set1_pd(c[3]), t21 = _mm512_set1_pd(c[4]), t31 = _mm512_set1_pd(c[5]);
  for (; j + 16 <= n; j += 16) {
    const cubic_parts512 lo = cubic_split512(load8(ra + j), load8(rb + j), load8(rc + j), load8(rd + j)),
                         hi = cubic_split512(load8(ra + j + 8), load8(rb + j + 8), load8(rc + j + 8), load8(rd + j + 8));
    row_store(o0 + j, cubic_poly512(lo, t0, t20, t30), cubic_poly512(hi, t0, t20, t30));
    row_store(o1 + j, cubic_poly512(lo, t1, t21, t31), cubic_poly512(hi, t1, t21, t31));
  }
}
// The area average of a row halved in width: target t is
// ((0 + v[2t] m) + v[2t+1] m) / old, m being the new width.
KELM_ROWS_TARGET inline void halve_row_avx512(const float* in, float* out, unsigned int n_new) {
  const float m = static_cast<float>(n_new), divisor = static_cast<float>(2ULL * n_new);
  const __m512 vm = _mm512_set1_ps(m), vd = _mm512_set1_ps(divisor), zero = _mm512_setzero_ps();
  const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0),
                odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
  unsigned int t = 0;
  for (; t + 16 <= n_new; t += 16) {
    const __m512 lo = _mm512_loadu_ps(in + 2ULL * t), hi = _mm512_loadu_ps(in + 2ULL * t + 16);
    const __m512 e = _mm512_permutex2var_ps(lo, even, hi), o = _mm512_permutex2var_ps(lo, odd, hi);
    const __m512 acc = _mm512_add_ps(_mm512_add_ps(zero, _mm512_mul_ps(e, vm)), _mm512_mul_ps(o, vm));
    _mm512_storeu_ps(out + t, _mm512_div_ps(acc, vd));
  }
  for (; t < n_new; ++t) out[t] = ((0.0f + in[2ULL * t] * m) + in[2ULL * t + 1] * m) / divisor;
}
#undef KELM_ROWS_TARGET
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Halving rows when the processor has the row forms; false otherwise.
inline bool halve_rows(const float* in, float* out, uint64 rows, unsigned int n_new) {
#if KELM_RESIZE_ROWS
  if (wide_level() == 2) {
    for (uint64 r = 0; r < rows; ++r) halve_row_avx512(in + r * 2 * n_new, out + r * n_new, n_new);
    return true;
  }
#endif
  return false;
}

// Two target slabs from the same tap slabs, as two calls of the one-slab
// form would give them: tu holds t, 1 - t of the first target, then of the
// second; c holds t, t^2, t^3 of the first, then of the second.
inline void linear_slab2(const float* r0, const float* r1, float* o0, float* o1, uint64 n, const double* tu) {
  uint64 j = 0;
#if KELM_RESIZE_ROWS
  if (wide_level() == 2) linear_slab2_avx512(r0, r1, o0, o1, n, tu, j);
#endif
  if (j == n) return;
  linear_slab(r0 + j, r1 + j, o0 + j, n - j, tu[0], tu[1]);
  linear_slab(r0 + j, r1 + j, o1 + j, n - j, tu[2], tu[3]);
}
inline void cubic_slab2(const float* const* rows, float* o0, float* o1, uint64 n, const double* c) {
  uint64 j = 0;
#if KELM_RESIZE_ROWS
  if (wide_level() == 2) cubic_slab2_avx512(rows, o0, o1, n, c, j);
#endif
  if (j == n) return;
  const float* const rest[4] = { rows[0] + j, rows[1] + j, rows[2] + j, rows[3] + j };
  cubic_slab(rest, o0 + j, n - j, c[0], c[1], c[2]);
  cubic_slab(rest, o1 + j, n - j, c[3], c[4], c[5]);
}

// Whether the row forms run on this processor.
inline bool rows_available() {
#if KELM_RESIZE_ROWS
  return wide_level() == 2;
#else
  return false;
#endif
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
