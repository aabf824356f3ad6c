// Anisotropic smoothing of Kelm<float> along a field of diffusion tensors:
// line integrals along the curves of G.d for a fan of directions d, with
// Gaussian or flat weights, or iterated explicit steps of the oriented
// Laplacian trace(G.H); the structure form builds G from the image itself.
// Included only by instantiation units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "kelm/filters/arguments.h"
#include "kelm/geometry/interpolate_impl.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace anisotropic_detail {

const double pi = 3.14159265358979323846;

// An angle in degrees as single-precision radians (the product in double).
inline float radians(const float degrees) { return static_cast<float>(static_cast<double>(degrees) * pi / 180); }

// Half of what remains of range after the whole steps of da: the first
// angle of a fan that is centred in the range.
inline float first_angle(const double range, const float da) {
  return static_cast<float>(range - std::floor(range / da) * da) * 0.5f;
}

using interpolate_detail::plane_point;

using interpolate_detail::volume_point;

// One pass of the line-integral mode: the image, the direction field of the
// current direction (step components, then the norm, as channels), the
// accumulator, the per-pixel sums of the S channels, and the constants.
struct line_pass {
  const float* img;
  const float* dir;
  float* acc;
  float* val;
  unsigned int W, H, D, S;
  uint64 WH, WHD;
  float r, precision, dl, xmax, ymax, zmax;
  // Read before every curve and every 2^16 steps of one: a tiny dl makes
  // each curve some 2^24 steps long.
  const std::atomic<bool>* abort;
  // The nearest curves of a plane read the steps as (u, v) pairs at dir and,
  // for 3 or 4 channels, the values as records of 4 at rec (see
  // direction_field_pairs): one read of each per lane and step.
  const float* rec;
};

const unsigned int abort_steps = 0xFFFF;

// The cell of the nearest reader: floor(v + 0.5) for 0 <= v <= size - 1.
inline uint64 nearest_cell(const float v, const unsigned int size) {
  const uint64 c = static_cast<uint64>(v + 0.5f);
  return c < size ? c : size - 1;
}

// Integrates along the curve that starts at the pixel (x, y, z) and adds
// the weighted mean of its samples (or the pixel's own values when it has
// none) to the accumulator there. Curves of a 3-channel field (is_3d false)
// stay in the slice z, those of a 6-channel field move in the volume.
template<bool is_3d, unsigned int interpolation, bool is_fast_approx>
inline void integrate_at(const line_pass& p, const unsigned int x, const unsigned int y, const unsigned int z) {
  const unsigned int S = p.S;
  const uint64 WHD = p.WHD, o = x + y * static_cast<uint64>(p.W) + z * p.WH;
  float* const val = p.val;
  if (p.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
  for (unsigned int c = 0; c < S; ++c) val[c] = 0;
  float s = 0;
  const float n = p.dir[o + (is_3d ? 3 : 2) * WHD];
  const float sigma = n * p.r, sigma2 = 2 * sigma * sigma, length = p.precision * sigma;
  if (length > 0) {
    // Slice base (3-channel field) or volume base of the readers.
    const uint64 base = is_3d ? 0 : z * p.WH;
    const float* const dx_field = p.dir + base, * const dy_field = dx_field + WHD, * const dz_field = dy_field + WHD;
    const float* const img = p.img + base;
    float X = static_cast<float>(x), Y = static_cast<float>(y), Z = static_cast<float>(z), l = 0;
    unsigned int steps = 0;
    while (l < length && X >= 0 && X <= p.xmax && Y >= 0 && Y <= p.ymax &&
           (!is_3d || (Z >= 0 && Z <= p.zmax))) {
      if (!(++steps & abort_steps) && p.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
      const float w = is_fast_approx ? 1.0f : std::exp(-l * l / sigma2);
      float u, v, t = 0;
      if constexpr (interpolation == 0) {
        const uint64 q = nearest_cell(X, p.W) + nearest_cell(Y, p.H) * static_cast<uint64>(p.W) +
                         (is_3d ? nearest_cell(Z, p.D) * p.WH : 0);
        u = dx_field[q];
        v = dy_field[q];
        if constexpr (is_3d) t = dz_field[q];
        for (unsigned int c = 0; c < S; ++c) val[c] += w * img[q + c * WHD];
      } else if constexpr (is_3d) {
        const volume_point P(X, Y, Z, p.W, p.H, p.D);
        if constexpr (interpolation == 1) {
          u = P.at(dx_field);
          v = P.at(dy_field);
          t = P.at(dz_field);
        } else {
          const float hx = 0.5f * P.at(dx_field), hy = 0.5f * P.at(dy_field), hz = 0.5f * P.at(dz_field);
          const volume_point M(X + hx, Y + hy, Z + hz, p.W, p.H, p.D);
          u = M.at(dx_field);
          v = M.at(dy_field);
          t = M.at(dz_field);
        }
        for (unsigned int c = 0; c < S; ++c) val[c] += w * P.at(img + c * WHD);
      } else {
        const plane_point P(X, Y, p.W, p.H);
        if constexpr (interpolation == 1) {
          u = P.at(dx_field);
          v = P.at(dy_field);
        } else {
          const float hx = 0.5f * P.at(dx_field), hy = 0.5f * P.at(dy_field);
          const plane_point M(X + hx, Y + hy, p.W, p.H);
          u = M.at(dx_field);
          v = M.at(dy_field);
        }
        for (unsigned int c = 0; c < S; ++c) val[c] += w * P.at(img + c * WHD);
      }
      s += w;
      X += u;
      Y += v;
      if constexpr (is_3d) Z += t;
      else (void)t;
      // An arc length that no longer grows (far beyond 2^24 steps) ends the
      // curve: the loop would never end otherwise.
      const float next_l = l + p.dl;
      if (!(next_l > l)) break;
      l = next_l;
    }
  }
  float* const a = p.acc + o;
  if (s > 0) {
    for (unsigned int c = 0; c < S; ++c) a[c * WHD] += val[c] / s;
  } else {
    const float* const own = p.img + o;
    for (unsigned int c = 0; c < S; ++c) a[c * WHD] += own[c * WHD];
  }
}

// The curves of the nearest mode in a plane, one per lane for the pixels
// x0.. of row y, each lane computing what integrate_at<false, 0, ...>
// computes: a lane leaves the loop for good when its curve ends, and the
// arc length is the same in every lane. For up to 4 channels, planes whose
// indices fit 31 bits.
const unsigned int vector_channels = 4;

// The pixels of the lanes of q (through 64-bit lanes: register moves).
KELM_SIMD_INLINE void lane_pixels(const simd::vint4& q, std::uint32_t (&i)[4]) {
  const simd::vlong2 p = (simd::vlong2)q;
  for (int h = 0; h < 2; ++h) {
    const std::uint64_t v = static_cast<std::uint64_t>(p[h]);
    i[2 * h] = static_cast<std::uint32_t>(v);
    i[2 * h + 1] = static_cast<std::uint32_t>(v >> 32);
  }
}
KELM_SIMD_INLINE simd::vfloat4 load_pairs(const float* const a, const float* const b) {
  simd::vfloat2 x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return __builtin_shufflevector(x, y, 0, 1, 2, 3);
}
KELM_SIMD_INLINE simd::vfloat4 load_record(const float* const a) { return simd::lanes<simd::vfloat4>::load(a); }

// The steps (u, v) at the pixels q of the pairs uv.
KELM_SIMD_INLINE void read_steps(const float* const uv, const simd::vint4& q, simd::vfloat4& u, simd::vfloat4& v) {
  std::uint32_t i[4];
  lane_pixels(q, i);
  const simd::vfloat4 a = load_pairs(uv + 2 * uint64(i[0]), uv + 2 * uint64(i[1])),
                      b = load_pairs(uv + 2 * uint64(i[2]), uv + 2 * uint64(i[3]));
  u = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  v = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}
// The 4 values of the records rec at the pixels q.
KELM_SIMD_INLINE void read_records(const float* const rec, const simd::vint4& q, simd::vfloat4 (&c)[4]) {
  std::uint32_t i[4];
  lane_pixels(q, i);
  const simd::vfloat4 r0 = load_record(rec + 4 * uint64(i[0])), r1 = load_record(rec + 4 * uint64(i[1])),
                      r2 = load_record(rec + 4 * uint64(i[2])), r3 = load_record(rec + 4 * uint64(i[3]));
  const simd::vfloat4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7),
                      t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  c[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  c[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
#if KELM_SIMD_HAS_AVX2
// The same for 8 lanes, inside AVX2 code only: the halves of each vector
// hold lanes j and j + 4, so that the shuffles stay within the halves.
KELM_SIMD_INLINE void lane_pixels(const simd::vint& q, std::uint32_t (&i)[8]) {
  const simd::vlong p = (simd::vlong)q;
  for (int h = 0; h < 4; ++h) {
    const std::uint64_t v = static_cast<std::uint64_t>(p[h]);
    i[2 * h] = static_cast<std::uint32_t>(v);
    i[2 * h + 1] = static_cast<std::uint32_t>(v >> 32);
  }
}
KELM_SIMD_INLINE void read_steps(const float* const uv, const simd::vint& q, simd::vfloat& u, simd::vfloat& v) {
  std::uint32_t i[8];
  lane_pixels(q, i);
  const simd::vfloat4 a0 = load_pairs(uv + 2 * uint64(i[0]), uv + 2 * uint64(i[1])),
                      a1 = load_pairs(uv + 2 * uint64(i[2]), uv + 2 * uint64(i[3])),
                      a2 = load_pairs(uv + 2 * uint64(i[4]), uv + 2 * uint64(i[5])),
                      a3 = load_pairs(uv + 2 * uint64(i[6]), uv + 2 * uint64(i[7]));
  const simd::vfloat a = simd::join8(a0, a2), b = simd::join8(a1, a3);
  u = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14);
  v = __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
}
KELM_SIMD_INLINE void read_records(const float* const rec, const simd::vint& q, simd::vfloat (&c)[4]) {
  std::uint32_t i[8];
  lane_pixels(q, i);
  simd::vfloat r[4];
  for (int k = 0; k < 4; ++k)
    r[k] = simd::join8(load_record(rec + 4 * uint64(i[k])), load_record(rec + 4 * uint64(i[k + 4])));
  const simd::vfloat t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13),
                     t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15),
                     t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13),
                     t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
  c[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  c[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  c[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  c[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}
#endif

// NG groups of lanes side by side (pixels x0 on), stepped together: the
// steps of a curve wait for one another, those of the groups do not.
template<typename V, bool is_fast_approx, unsigned int S, int NG>
KELM_SIMD_INLINE void integrate_nearest_lanes(const line_pass& p, const unsigned int x0, const unsigned int end,
                                              const unsigned int y) {
  typedef simd::lanes<V> A;
  typedef typename A::I I;
  const int L = A::n;
  const unsigned int W = p.W;
  const uint64 WHD = p.WHD;
  const V zero = A::splat(0.0f), one = A::splat(1.0f);
  const V xmax = A::splat(p.xmax), ymax = A::splat(p.ymax), half = A::splat(0.5f);
  const I last_x = I{} + static_cast<int>(W - 1), last_y = I{} + static_cast<int>(p.H - 1), width = I{} + static_cast<int>(W);
  unsigned int n[NG];
  uint64 o[NG];
  V X[NG], Y[NG], sigma2[NG], length[NG], val[NG][S], s[NG];
  I active[NG];
  for (int g = 0; g < NG; ++g) {
    const unsigned int xg = x0 + static_cast<unsigned int>(g * L);
    n[g] = xg < end ? std::min<unsigned int>(static_cast<unsigned int>(L), end - xg) : 0;
    o[g] = xg + y * static_cast<uint64>(W);
    V norm;
    I lane_valid{};  // (every lane is set below)
    if (n[g] == static_cast<unsigned int>(L)) {
      I column;
      for (int j = 0; j < L; ++j) column[j] = static_cast<int>(xg) + j;
      X[g] = __builtin_convertvector(column, V);
      norm = A::load(p.dir + o[g] + 2 * WHD);
      lane_valid = lane_valid == lane_valid;
    } else {
      float lane_x[L], lane_norm[L];
      for (int j = 0; j < L; ++j) {
        const bool is_valid = static_cast<unsigned int>(j) < n[g];
        lane_x[j] = static_cast<float>(xg + static_cast<unsigned int>(j));
        lane_norm[j] = is_valid ? p.dir[o[g] + j + 2 * WHD] : 0.0f;
        lane_valid[j] = is_valid ? -1 : 0;
      }
      X[g] = A::load(lane_x);
      norm = A::load(lane_norm);
    }
    Y[g] = A::splat(static_cast<float>(y));
    const V sigma = norm * A::splat(p.r);
    sigma2[g] = A::splat(2.0f) * sigma * sigma;
    length[g] = A::splat(p.precision) * sigma;
    s[g] = zero;
    for (unsigned int c = 0; c < S; ++c) val[g][c] = zero;
    active[g] = lane_valid & (length[g] > zero);
  }
  if (p.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
  unsigned int steps = 0;
  for (float l = 0;;) {
    bool any = false;
    for (int g = 0; g < NG; ++g) {
      active[g] &= (A::splat(l) < length[g]) & (X[g] >= zero) & (X[g] <= xmax) & (Y[g] >= zero) & (Y[g] <= ymax);
      any = any || simd::mask_bits(active[g]);
    }
    if (!any) break;
    if (!(++steps & abort_steps) && p.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
    for (int g = 0; g < NG; ++g) {
      if (NG > 1 && !simd::mask_bits(active[g])) continue;
      V w = one;
      if constexpr (!is_fast_approx) {
        const V e = A::splat(-l * l) / simd::select(active[g], sigma2[g], one);
        float lanes_e[L];
        A::store(lanes_e, e);
        for (int j = 0; j < L; ++j) lanes_e[j] = std::exp(lanes_e[j]);
        w = A::load(lanes_e);
      }
      const I cx = simd::minimum(simd::truncate(X[g] + half), last_x),
              cy = simd::minimum(simd::truncate(Y[g] + half), last_y);
      const I q = simd::select(active[g], cx + cy * width, I{});
      V u, v;
      read_steps(p.dir, q, u, v);
      if constexpr (S >= 3) {
        V r[4];
        read_records(p.rec, q, r);
        for (unsigned int c = 0; c < S; ++c) val[g][c] = simd::select(active[g], val[g][c] + w * r[c], val[g][c]);
      } else {
        for (unsigned int c = 0; c < S; ++c)
          val[g][c] = simd::select(active[g], val[g][c] + w * simd::gather(p.img + c * WHD, q), val[g][c]);
      }
      s[g] = simd::select(active[g], s[g] + w, s[g]);
      X[g] = simd::select(active[g], X[g] + u, X[g]);
      Y[g] = simd::select(active[g], Y[g] + v, Y[g]);
    }
    const float next_l = l + p.dl;
    if (!(next_l > l)) break;
    l = next_l;
  }
  for (int g = 0; g < NG; ++g) {
    if (n[g] == static_cast<unsigned int>(L)) {
      const I has_samples = s[g] > zero;
      for (unsigned int c = 0; c < S; ++c) {
        float* const a = p.acc + o[g] + c * WHD;
        A::store(a, A::load(a) + simd::select(has_samples, val[g][c] / s[g], A::load(p.img + o[g] + c * WHD)));
      }
      continue;
    }
    float lane_s[L], lane_val[S][L];
    A::store(lane_s, s[g]);
    for (unsigned int c = 0; c < S; ++c) A::store(lane_val[c], val[g][c]);
    for (unsigned int j = 0; j < n[g]; ++j)
      for (unsigned int c = 0; c < S; ++c) {
        float& a = p.acc[o[g] + j + c * WHD];
        a += lane_s[j] > 0 ? lane_val[c][j] / lane_s[j] : p.img[o[g] + j + c * WHD];
      }
  }
}

const int nearest_groups = 4;

// (the channel count fixed, so that the sums stay in registers)
template<typename V, bool is_fast_approx, unsigned int S>
KELM_SIMD_INLINE void integrate_nearest_rows(const line_pass& p) {
  const unsigned int step = nearest_groups * static_cast<unsigned int>(simd::lanes<V>::n);
  for (unsigned int y = 0; y < p.H; ++y)
    for (unsigned int x0 = 0; x0 < p.W; x0 += step)
      integrate_nearest_lanes<V, is_fast_approx, S, nearest_groups>(p, x0, p.W, y);
}
template<typename V, bool is_fast_approx>
KELM_SIMD_INLINE void integrate_nearest_plane(const line_pass& p) {
  switch (p.S) {
    case 1: integrate_nearest_rows<V, is_fast_approx, 1>(p); break;
    case 2: integrate_nearest_rows<V, is_fast_approx, 2>(p); break;
    case 3: integrate_nearest_rows<V, is_fast_approx, 3>(p); break;
    default: integrate_nearest_rows<V, is_fast_approx, 4>(p);
  }
}
template<typename V> KELM_SIMD_INLINE void integrate_nearest_flat_body(const line_pass& p) {
  integrate_nearest_plane<V, true>(p);
}
template<typename V> KELM_SIMD_INLINE void integrate_nearest_gaussian_body(const line_pass& p) {
  integrate_nearest_plane<V, false>(p);
}
// (unrolled: the loops over the channels too, so that the sums of a step
// stay in registers instead of going through memory)
KELM_SIMD_DISPATCH_INLINE_UNROLLED(void, integrate_nearest_flat, (const line_pass& p), (p))
KELM_SIMD_DISPATCH_INLINE_UNROLLED(void, integrate_nearest_gaussian, (const line_pass& p), (p))

inline bool has_nearest_lanes(const line_pass& p) {
  return p.D == 1 && p.S <= vector_channels && p.W < (1u << 30) && p.H < (1u << 30) && p.WH < (uint64(1) << 31);
}

template<bool is_3d, unsigned int interpolation, bool is_fast_approx>
void integrate_all(const line_pass& p) {
  if constexpr (!is_3d && interpolation == 0) {
    if (has_nearest_lanes(p)) {
      if (is_fast_approx) integrate_nearest_flat(p);
      else integrate_nearest_gaussian(p);
      return;
    }
  }
  for (unsigned int z = 0; z < p.D; ++z)
    for (unsigned int y = 0; y < p.H; ++y)
      for (unsigned int x = 0; x < p.W; ++x) integrate_at<is_3d, interpolation, is_fast_approx>(p, x, y, z);
}

template<bool is_3d>
void integrate_all(const line_pass& p, const unsigned int interpolation, const bool is_fast_approx) {
  switch (interpolation) {
    case 0:
      if (is_fast_approx) integrate_all<is_3d, 0, true>(p);
      else integrate_all<is_3d, 0, false>(p);
      break;
    case 1:
      if (is_fast_approx) integrate_all<is_3d, 1, true>(p);
      else integrate_all<is_3d, 1, false>(p);
      break;
    default:
      if (is_fast_approx) integrate_all<is_3d, 2, true>(p);
      else integrate_all<is_3d, 2, false>(p);
  }
}

// The direction field of the unit vector d: at every pixel t = G.d, its norm
// n (at least 0.00001 in 2D, plus 0.00001 in 3D) and the step t.(dl / n).
inline void direction_field_2d(const float* const G, float* const dir, const uint64 WHD, const float dx,
                               const float dy, const float dl) {
  const float* const g0 = G, * const g1 = G + WHD, * const g2 = G + 2 * WHD;
  float* const u = dir, * const v = dir + WHD, * const norm = dir + 2 * WHD;
  for (uint64 k = 0; k < WHD; ++k) {
    const float tx = g0[k] * dx + g1[k] * dy, ty = g1[k] * dx + g2[k] * dy;
    const float n = std::max(0.00001f, std::sqrt(tx * tx + ty * ty)), f = dl / n;
    u[k] = tx * f;
    v[k] = ty * f;
    norm[k] = n;
  }
}

// The same with the steps as (u, v) pairs in the first two planes' room,
// for the nearest curves of a plane; the pixels from k on one by one, or by
// vectors (the same operations lane by lane: the square root and the
// division are correctly rounded in both).
inline void direction_field_pairs_from(uint64 k, const float* const G, float* const dir, const uint64 WHD,
                                       const float dx, const float dy, const float dl) {
  const float* const g0 = G, * const g1 = G + WHD, * const g2 = G + 2 * WHD;
  float* const uv = dir, * const norm = dir + 2 * WHD;
  for (; k < WHD; ++k) {
    const float tx = g0[k] * dx + g1[k] * dy, ty = g1[k] * dx + g2[k] * dy;
    const float n = std::max(0.00001f, std::sqrt(tx * tx + ty * ty)), f = dl / n;
    uv[2 * k] = tx * f;
    uv[2 * k + 1] = ty * f;
    norm[k] = n;
  }
}

KELM_SIMD_INLINE void store_pairs(float* const out, const simd::vfloat4& u, const simd::vfloat4& v) {
  typedef simd::lanes<simd::vfloat4> A;
  A::store(out, __builtin_shufflevector(u, v, 0, 4, 1, 5));
  A::store(out + 4, __builtin_shufflevector(u, v, 2, 6, 3, 7));
}
#if KELM_SIMD_HAS_AVX2
// (inside AVX2 code only)
KELM_SIMD_INLINE void store_pairs(float* const out, const simd::vfloat& u, const simd::vfloat& v) {
  typedef simd::lanes<simd::vfloat> A;
  A::store(out, __builtin_shufflevector(u, v, 0, 8, 1, 9, 2, 10, 3, 11));
  A::store(out + 8, __builtin_shufflevector(u, v, 4, 12, 5, 13, 6, 14, 7, 15));
}
#endif

template<typename V>
KELM_SIMD_INLINE void direction_field_pairs_body(const float* const G, float* const dir, const uint64 WHD,
                                                 const float dx, const float dy, const float dl) {
  typedef simd::lanes<V> A;
  const unsigned int L = A::n;
  const float* const g0 = G, * const g1 = G + WHD, * const g2 = G + 2 * WHD;
  float* const uv = dir, * const norm = dir + 2 * WHD;
  const V vdx = A::splat(dx), vdy = A::splat(dy), vdl = A::splat(dl), lo = A::splat(0.00001f);
  uint64 k = 0;
  for (; k + L <= WHD; k += L) {
    const V a = A::load(g0 + k), b = A::load(g1 + k), c = A::load(g2 + k);
    const V tx = a * vdx + b * vdy, ty = b * vdx + c * vdy;
    const V r = simd::square_root(tx * tx + ty * ty);
    const V n = simd::select(lo < r, r, lo), f = vdl / n;  // std::max(lo, r)
    store_pairs(uv + 2 * k, tx * f, ty * f);
    A::store(norm + k, n);
  }
  direction_field_pairs_from(k, G, dir, WHD, dx, dy, dl);
}
KELM_SIMD_DISPATCH_INLINE(void, direction_field_pairs,
                          (const float* G, float* dir, uint64 WHD, float dx, float dy, float dl),
                          (G, dir, WHD, dx, dy, dl))

inline void direction_field_3d(const float* const G, float* const dir, const uint64 WHD, const float dx,
                               const float dy, const float dz, const float dl) {
  const float* const g0 = G, * const g1 = G + WHD, * const g2 = G + 2 * WHD;
  const float* const g3 = G + 3 * WHD, * const g4 = G + 4 * WHD, * const g5 = G + 5 * WHD;
  float* const u = dir, * const v = dir + WHD, * const w = dir + 2 * WHD, * const norm = dir + 3 * WHD;
  for (uint64 k = 0; k < WHD; ++k) {
    const float tx = g0[k] * dx + g1[k] * dy + g2[k] * dz, ty = g1[k] * dx + g3[k] * dy + g4[k] * dz,
                tz = g2[k] * dx + g4[k] * dy + g5[k] * dz;
    const float n = std::sqrt(tx * tx + ty * ty + tz * tz) + 0.00001f, f = dl / n;
    u[k] = tx * f;
    v[k] = ty * f;
    w[k] = tz * f;
    norm[k] = n;
  }
}

// Velocities of one channel of the iterated mode into out, and the largest
// magnitude met into vmax: trace(T.H) from the central second differences
// (neighbours clamped to the image). A 3-channel field gives the in-plane
// form with the tensors of the first slice for every slice.
inline void update_vmax(const float v, float& vmax) {
  if (v > vmax) vmax = v;
  else if (-v > vmax) vmax = -v;
}

inline void velocity_2d(const float* const I, const float* const G, float* const out, const unsigned int W,
                        const unsigned int H, const unsigned int D, float& vmax) {
  const uint64 w = W, WH = w * H, WHD = WH * D;
  const float* const g0 = G, * const g1 = G + WHD, * const g2 = G + 2 * WHD;
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const float* const plane = I + z * WH;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const float* const rc = plane + y * w;
      const float* const rm = plane + (y ? y - 1 : 0) * w;
      const float* const rp = plane + (y + 1 < H ? y + 1 : y) * w;
      const uint64 t = y * w;
      float* const o = out + z * WH + t;
      for (unsigned int x = 0; x < W; ++x) {
        const unsigned int xm = x ? x - 1 : 0, xp = x + 1 < W ? x + 1 : x;
        const float Ic = rc[x];
        const float ixx = rc[xm] + rc[xp] - 2 * Ic, iyy = rm[x] + rp[x] - 2 * Ic;
        const float ixy = (rm[xm] + rp[xp] - rp[xm] - rm[xp]) * 0.25f;
        const float v = g0[t + x] * ixx + 2 * g1[t + x] * ixy + g2[t + x] * iyy;
        o[x] = v;
        update_vmax(v, vmax);
      }
    }
  }
}

inline void velocity_3d(const float* const I, const float* const G, float* const out, const unsigned int W,
                        const unsigned int H, const unsigned int D, float& vmax) {
  const uint64 w = W, WH = w * H, WHD = WH * D;
  const float* const g0 = G, * const g1 = G + WHD, * const g2 = G + 2 * WHD;
  const float* const g3 = G + 3 * WHD, * const g4 = G + 4 * WHD, * const g5 = G + 5 * WHD;
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const float* const pc = I + z * WH;
    const float* const pm = I + (z ? z - 1 : 0) * WH;
    const float* const pp = I + (z + 1 < D ? z + 1 : z) * WH;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const uint64 yc = y * w, ym = (y ? y - 1 : 0) * w, yp = (y + 1 < H ? y + 1 : y) * w;
      const float* const rc = pc + yc;
      const float* const rym = pc + ym, * const ryp = pc + yp;
      const float* const rzm = pm + yc, * const rzp = pp + yc;
      const float* const rymzm = pm + ym, * const rypzp = pp + yp, * const rypzm = pm + yp, * const rymzp = pp + ym;
      const uint64 t0 = z * WH + yc;
      for (unsigned int x = 0; x < W; ++x) {
        const unsigned int xm = x ? x - 1 : 0, xp = x + 1 < W ? x + 1 : x;
        const float Ic = rc[x];
        const float ixx = rc[xm] + rc[xp] - 2 * Ic;
        const float ixy = (rym[xm] + ryp[xp] - ryp[xm] - rym[xp]) * 0.25f;
        const float ixz = (rzm[xm] + rzp[xp] - rzp[xm] - rzm[xp]) * 0.25f;
        const float iyy = rym[x] + ryp[x] - 2 * Ic;
        const float iyz = (rymzm[x] + rypzp[x] - rymzp[x] - rypzm[x]) * 0.25f;
        const float izz = rzm[x] + rzp[x] - 2 * Ic;
        const uint64 t = t0 + x;
        const float v = g0[t] * ixx + 2 * g1[t] * ixy + 2 * g2[t] * ixz + g3[t] * iyy + 2 * g4[t] * iyz +
                        g5[t] * izz;
        out[t] = v;
        update_vmax(v, vmax);
      }
    }
  }
}

}  // namespace anisotropic_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::blur_anisotropic(const Kelm<T>& G, float amplitude, const float dl, const float da,
                                   const float precision, const unsigned int interpolation,
                                   const bool is_fast_approx) {
  using namespace kelm::anisotropic_detail;
  if (G.width != width || G.height != height || G.depth != depth || (G.spectrum != 3 && G.spectrum != 6))
    throw KelmArgumentException(KELM_INSTANCE "blur_anisotropic(): Invalid specified diffusion tensor field "
                                "(%u,%u,%u,%u,%p).",
                                KELM_INSTANCE_ARGS, G.width, G.height, G.depth, G.spectrum,
                                static_cast<const void*>(G.data));
  const bool is_iterated = da <= 0;
  // dl = 0 with line integrals: curves that never grow; nothing to do.
  if (is_empty() || dl < 0 || (dl == 0 && !is_iterated)) return *this;
  amplitude = kelm::filters_detail::percentage_of(amplitude, kelm::filters_detail::max_whd(*this));
  T m = 0;
  const T M = max_min(m);
  const std::atomic<bool>& abort_flag = kelm::abort_flag();
  // A field that shares this image's values is read from a copy.
  const Kelm<T> field_copy = G.is_overlapped(*this) ? Kelm<T>(G, false) : Kelm<T>();
  const Kelm<T>& field = field_copy.is_empty() ? G : field_copy;
  const bool is_3d = field.spectrum == 6;
  const uint64 WH = static_cast<uint64>(width) * height, WHD = WH * depth;

  if (is_iterated) {
    const unsigned int iterations =
        kelm::cast_saturate<unsigned int>(std::floor(static_cast<double>(amplitude) + 0.5));
    Kelm<T> velocity(width, height, depth, spectrum);
    const uint64 n = velocity.size();
    for (unsigned int iteration = 0; iteration < iterations; ++iteration) {
      float vmax = 0;
      for (unsigned int c = 0; c < spectrum; ++c) {
        if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
        if (is_3d) velocity_3d(data + c * WHD, field.data, velocity.data + c * WHD, width, height, depth, vmax);
        else velocity_2d(data + c * WHD, field.data, velocity.data + c * WHD, width, height, depth, vmax);
      }
      if (vmax > 0) {
        const float factor = dl / vmax;
        kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
          for (uint64 k = begin; k < end; ++k) data[k] += velocity.data[k] * factor;
        });
      }
    }
  } else {
    Kelm<T> accumulator(width, height, depth, spectrum, T(0)), dir(width, height, depth, is_3d ? 4 : 3),
        values(spectrum, 1, 1, 1);
    line_pass p;
    p.img = data;
    p.dir = dir.data;
    p.acc = accumulator.data;
    p.val = values.data;
    p.W = width;
    p.H = height;
    p.D = depth;
    p.S = spectrum;
    p.WH = WH;
    p.WHD = WHD;
    p.r = std::sqrt(2 * amplitude);
    p.precision = precision;
    p.dl = dl;
    p.xmax = static_cast<float>(width - 1);
    p.ymax = static_cast<float>(height - 1);
    p.zmax = static_cast<float>(depth - 1);
    p.abort = &abort_flag;
    p.rec = nullptr;
    const bool is_paired = !is_3d && interpolation == 0 && has_nearest_lanes(p);
    Kelm<T> records;
    if (is_paired && spectrum >= 3) {
      Kelm<T>(4, width, height, 1, T(0)).move_to(records);
      for (uint64 k = 0; k < WH; ++k)
        for (unsigned int c = 0; c < spectrum; ++c) records.data[4 * k + c] = data[k + c * WHD];
      p.rec = records.data;
    }
    unsigned int N = 0;
    if (is_3d) {
      for (float phi = first_angle(180, da); phi <= 180;) {
        const float phi_r = radians(phi), cphi = std::cos(phi_r), sphi = std::sin(phi_r);
        const float da_c = da / cphi, da2 = da_c < 1 ? 360.0f : da_c;
        for (float theta = 0; theta < 360; theta += da2) {
          const float theta_r = radians(theta);
          direction_field_3d(field.data, dir.data, WHD, std::cos(theta_r) * cphi, std::sin(theta_r) * cphi, sphi,
                             dl);
          if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
          integrate_all<true>(p, interpolation, is_fast_approx);
          ++N;
        }
        // An angle step too small to change the angle would never end.
        const float next = phi + da;
        if (!(next > phi)) break;
        phi = next;
      }
    } else {
      for (float theta = first_angle(360, da); theta < 360;) {
        const float theta_r = radians(theta);
        if (is_paired) direction_field_pairs(field.data, dir.data, WHD, std::cos(theta_r), std::sin(theta_r), dl);
        else direction_field_2d(field.data, dir.data, WHD, std::cos(theta_r), std::sin(theta_r), dl);
        if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
        integrate_all<false>(p, interpolation, is_fast_approx);
        ++N;
        const float next = theta + da;
        if (!(next > theta)) break;
        theta = next;
      }
    }
    // Without any direction (an angle step that is not a number, or
    // infinite) the image stays as it is.
    if (N) {
      const float count = static_cast<float>(N);
      kelm::for_polled_runs(size(), 1, [&](const uint64 begin, const uint64 end) {
        for (uint64 k = begin; k < end; ++k) {
          const float v = accumulator.data[k] / count;
          data[k] = v < m ? m : std::min(M, v);
        }
      });
    }
  }
  if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_anisotropic(const float amplitude, const float sharpness, const float anisotropy, float alpha,
                                   float sigma, const float dl, const float da, const float precision,
                                   const unsigned int interpolation, const bool is_fast_approx) {
  using kelm::filters_detail::max_whd;
  using kelm::filters_detail::percentage_of;
  // Nothing would change: spare the tensors (an empty image still reaches
  // the field check below).
  if (!is_empty() && (dl < 0 || (dl == 0 && !(da <= 0)))) return *this;
  const unsigned int reference = max_whd(*this);
  alpha = percentage_of(alpha, reference);
  sigma = percentage_of(sigma, reference);
  Kelm<T> G(*this, false);
  G.diffusion_tensors(sharpness, anisotropy, alpha, sigma, interpolation != 3);
  return blur_anisotropic(G, amplitude, dl, da, precision, interpolation, is_fast_approx);
}

}  // namespace kelm_library
