// The patch-based denoising of Kelm<float>: every pixel becomes the average
// of its lookup window, each candidate weighted by the squared differences
// between its patch and the pixel's patch in a guide (the image or its blur)
// and by its distance. Pixels whose whole window and patches lie inside the
// rows run side by side in vector lanes, each lane computing what the
// one-pixel code computes. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "kelm/filters/arguments.h"

KELM_SIMD_KERNELS

namespace kelm_library {

namespace kelm {
namespace patch_denoise_detail {

// Above this distance exp(-D) is 0 in single precision (0 from 103.98 on).
// The weights exp(-D) are simd::exp_negative's, in the lanes and in the
// one-pixel code alike.
constexpr float zero_weight_distance = 110;

// For every position p of an axis of the given size, the n patch positions
// p - before + i (i < n), each clamped into the axis: the nearest-edge
// values outside the image.
inline void clamped_positions(unsigned int* const t, const unsigned int size, const unsigned int n,
                              const unsigned int before) {
  for (unsigned int p = 0; p < size; ++p)
    for (unsigned int i = 0; i < n; ++i) {
      const std::int64_t v = static_cast<std::int64_t>(p) - before + i;
      t[static_cast<uint64>(p) * n + i] =
          v < 0 ? 0 : v >= static_cast<std::int64_t>(size) ? size - 1 : static_cast<unsigned int>(v);
    }
}

// D from the spatial term and the sum of squares: in single precision on the
// specialised paths, the sum and its division in double precision on the
// general one.
KELM_SIMD_INLINE float distance_of(const float spatial, const float ssd, const float Np) {
  return spatial + ssd / Np;
}
KELM_SIMD_INLINE float distance_of(const float spatial, const double ssd, const float Np) {
  return static_cast<float>(static_cast<double>(spatial) + ssd / static_cast<double>(Np));
}

// A sum of squares above which D passes stop (stop above the spatial term)
// whatever squares follow: with a margin of 0.1% and 1e-6 stop, far beyond
// the rounding errors of D's three operations, so that the sum of the whole
// patch gives D > stop too. Not a number when spatial is not one, and then
// no sum passes it.
inline float sum_limit(const float spatial, const float stop, const float Np) {
  const double s = static_cast<double>(stop);
  return static_cast<float>(((s - spatial) + s * 1e-6) * static_cast<double>(Np) * 1.001);
}

// What the kernels of one call read.
template<typename T>
struct job {
  const T* G;  // guide
  const T* V;  // image
  T* R;        // result
  unsigned int W, H, D, S;
  uint64 wh, whd;
  unsigned int n, nz;        // patch size; patch slices (n in 3D, 1 in 2D)
  unsigned int bp, bw, aw;   // patch positions before the centre, window positions before and after
  float Ns, Np, T_fast;      // spatial and patch normalisers, pretest threshold
  float stop_above;          // a distance past which the weight is known to be 0
  // The guide holds only finite values and Np > 0: D then only grows with
  // each squared difference, so a candidate whose spatial term already
  // passes stop_above is given up unread, and in the fast mode one whose
  // partial sum passes sum_limit is given up after that patch row.
  bool can_stop;
  const unsigned int *xs, *ys, *zs;  // clamped patch positions of every column, row and slice
  T* P;                              // the patch of the pixel (one-pixel path)
  T* acc;                            // weighted channel sums
  // The run's abort flag, read for every row of a window: one pixel of a
  // large window may take long.
  const std::atomic<bool>* abort;

  // First value of patch row j of slice kk of channel c around row q of
  // slice r.
  KELM_SIMD_INLINE const T* patch_row(const unsigned int c, const unsigned int kk, const unsigned int j,
                                      const unsigned int q, const unsigned int r) const {
    return G + c * whd + static_cast<uint64>(zs[static_cast<uint64>(r) * nz + kk]) * wh +
           static_cast<uint64>(ys[static_cast<uint64>(q) * n + j]) * W;
  }
  // The window positions lo to hi around p on an axis of the given size,
  // cut at the borders.
  KELM_SIMD_INLINE void window(const unsigned int p, const unsigned int size, unsigned int& lo,
                               unsigned int& hi) const {
    lo = p > bw ? p - bw : 0;
    const uint64 h = static_cast<uint64>(p) + aw;
    hi = h < size ? static_cast<unsigned int>(h) : size - 1;
  }
};

// One pixel, any position: patches gathered through the clamped positions,
// the window cut at every border. N: the patch size (0: any, k.n).
template<unsigned int N, bool fast, typename Acc, typename T>
inline void denoise_pixel(const job<T>& k, const unsigned int x, const unsigned int y, const unsigned int z) {
  const unsigned int n = N ? N : k.n, nz = k.nz, S = k.S, W = k.W, H = k.H;
  const uint64 whd = k.whd;
  const T* const G = k.G;
  const T* const V = k.V;
  T* const acc = k.acc;
  {
    const unsigned int* const xi = k.xs + static_cast<uint64>(x) * n;
    T* pv = k.P;
    for (unsigned int c = 0; c < S; ++c)
      for (unsigned int kk = 0; kk < nz; ++kk)
        for (unsigned int j = 0; j < n; ++j, pv += n) {
          const T* const row = k.patch_row(c, kk, j, y, z);
          for (unsigned int i = 0; i < n; ++i) pv[i] = row[xi[i]];
        }
  }
  // D of the candidate (p, q, r); a value above stop_above when given up.
  auto candidate_distance = [&](const unsigned int p, const unsigned int q, const unsigned int r,
                                const float spatial) -> float {
    if (k.can_stop && spatial > k.stop_above) return spatial;
    const bool check_rows = fast && k.can_stop;
    const Acc limit = check_rows ? static_cast<Acc>(sum_limit(spatial, k.stop_above, k.Np)) : Acc(0);
    const unsigned int* const xi = k.xs + static_cast<uint64>(p) * n;
    const bool inside_x = p >= k.bp && static_cast<uint64>(p - k.bp) + n <= W;
    const T* pv = k.P;
    Acc ssd = 0;
    for (unsigned int c = 0; c < S; ++c)
      for (unsigned int kk = 0; kk < nz; ++kk)
        for (unsigned int j = 0; j < n; ++j, pv += n) {
          const T* const row = k.patch_row(c, kk, j, q, r);
          if (inside_x) {
            const T* const qv = row + (p - k.bp);
            for (unsigned int i = 0; i < n; ++i) {
              const T d = qv[i] - pv[i];
              ssd += static_cast<Acc>(d * d);
            }
          } else {
            for (unsigned int i = 0; i < n; ++i) {
              const T d = row[xi[i]] - pv[i];
              ssd += static_cast<Acc>(d * d);
            }
          }
          if (check_rows && ssd > limit) return distance_of(spatial, ssd, k.Np);
        }
    return distance_of(spatial, ssd, k.Np);
  };

  unsigned int x0, x1, y0, y1, z0, z1;
  k.window(x, W, x0, x1);
  k.window(y, H, y0, y1);
  k.window(z, k.D, z0, z1);
  const uint64 centre = (static_cast<uint64>(z) * H + y) * W + x;
  const T g0 = G[centre];
  for (unsigned int c = 0; c < S; ++c) acc[c] = 0;
  float total = 0, wmax = 0;
  for (unsigned int r = z0; r <= z1; ++r) {
    const float dz = static_cast<float>(static_cast<std::int64_t>(z) - r);
    for (unsigned int q = y0; q <= y1; ++q) {
      if (k.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
      const float dy = static_cast<float>(static_cast<std::int64_t>(y) - q);
      const uint64 line = (static_cast<uint64>(r) * H + q) * W;
      for (unsigned int p = x0; p <= x1; ++p) {
        const uint64 off = line + p;
        if (!fast && off == centre) continue;
        if (fast && !(std::abs(g0 - G[off]) < k.T_fast)) continue;
        const float dx = static_cast<float>(static_cast<std::int64_t>(x) - p);
        // In 2D dz is 0 and adds nothing.
        const float spatial = (dx * dx + dy * dy + dz * dz) / k.Ns;
        const float Dc = candidate_distance(p, q, r, spatial);
        float w;
        if (fast) {
          w = Dc > 3 ? 0.0f : 1.0f;
        } else {
          w = k.can_stop && Dc > k.stop_above ? 0.0f : simd::exp_negative(-Dc);
          if (w > wmax) wmax = w;
        }
        total += w;
        for (unsigned int c = 0; c < S; ++c) acc[c] += w * V[off + c * whd];
      }
    }
  }
  if (!fast) {
    total += wmax;
    for (unsigned int c = 0; c < S; ++c) acc[c] += wmax * V[centre + c * whd];
  }
  T* const R = k.R;
  if (total > 0)
    for (unsigned int c = 0; c < S; ++c) R[centre + c * whd] = acc[c] / total;
  else
    for (unsigned int c = 0; c < S; ++c) R[centre + c * whd] = V[centre + c * whd];
}

template<typename M> KELM_SIMD_INLINE bool all_lanes(const M& m) {
  int v[sizeof(M) / sizeof(int)];
  std::memcpy(v, &m, sizeof v);
  for (int l = 0; l < static_cast<int>(sizeof(M) / sizeof(int)); ++l)
    if (!v[l]) return false;
  return true;
}

// NV vectors of consecutive pixels from x on, each of whose windows and
// candidate patches lie inside its row (only rows and slices are clamped).
// VA: the lanes of the sums of squares (float, or double on the general
// path).
template<typename VA, int NV, bool fast, typename T>
KELM_SIMD_INLINE void denoise_group(const job<T>& k, const unsigned int x, const unsigned int y,
                                    const unsigned int z) {
  typedef simd::lanes<VA> A;
  typedef typename A::F VF;
  typedef simd::lanes<VF> B;
  typedef typename B::I M;  // lane masks
  constexpr int L = A::n, NL = NV * L;
  constexpr bool is_wide = !std::is_same<VA, VF>::value;
  const unsigned int n = k.n, nz = k.nz, S = k.S, W = k.W, H = k.H;
  const uint64 whd = k.whd;
  const T* const G = k.G;
  const T* const V = k.V;
  T* const acc = k.acc;
  const VF zero = B::splat(0.0f), one = B::splat(1.0f), T_fast = B::splat(k.T_fast);
  const VF three = B::splat(3.0f);
  const bool check_rows = fast && k.can_stop;
  const uint64 centre = (static_cast<uint64>(z) * H + y) * W + x;
  VF g0[NV], total[NV], wmax[NV];
  for (int v = 0; v < NV; ++v) {
    if (fast) g0[v] = B::load(G + centre + v * L);
    total[v] = wmax[v] = zero;
  }
  for (unsigned int c = 0; c < S; ++c)
    for (int v = 0; v < NV; ++v) B::store(acc + c * NL + v * L, zero);
  auto to_acc = [](const VF& f) __attribute__((always_inline)) -> VA {
    if constexpr (is_wide) return __builtin_convertvector(f, VA);
    else return f;
  };
  auto distance = [&](const float spatial, const VA& ssd) __attribute__((always_inline)) -> VF {
    if constexpr (is_wide)
      return A::to_float(A::splat(static_cast<double>(spatial)) + ssd / A::splat(static_cast<double>(k.Np)));
    else return B::splat(spatial) + ssd / B::splat(k.Np);
  };

  unsigned int y0, y1, z0, z1;
  k.window(y, H, y0, y1);
  k.window(z, k.D, z0, z1);
  const std::int64_t bw = k.bw, aw = k.aw;
  for (unsigned int r = z0; r <= z1; ++r) {
    const float dz = static_cast<float>(static_cast<std::int64_t>(z) - r);
    for (unsigned int q = y0; q <= y1; ++q) {
      if (k.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
      const float dy = static_cast<float>(static_cast<std::int64_t>(y) - q);
      const uint64 line = (static_cast<uint64>(r) * H + q) * W;
      for (std::int64_t dxo = -bw; dxo <= aw; ++dxo) {
        if (!fast && r == z && q == y && dxo == 0) continue;
        const uint64 off = line + static_cast<uint64>(x + dxo);  // the candidate of the first lane
        M pass[NV] = {};
        if constexpr (fast) {
          bool any = false;
          for (int v = 0; v < NV; ++v) {
            const VF d = g0[v] - B::load(G + off + v * L);
            pass[v] = (d < T_fast) & (-d < T_fast);
            any = any || !all_lanes(pass[v] == 0);
          }
          if (!any) continue;
        }
        const float dx = static_cast<float>(-dxo);
        const float spatial = (dx * dx + dy * dy + dz * dz) / k.Ns;
        VA ssd[NV], limit[NV];
        for (int v = 0; v < NV; ++v) ssd[v] = A::splat(0);
        bool given_up = k.can_stop && spatial > k.stop_above;
        if (check_rows && !given_up) {
          // Lanes out by the pretest are done from the start (-1: below any
          // sum).
          const VF lim = B::splat(sum_limit(spatial, k.stop_above, k.Np)), below = B::splat(-1.0f);
          for (int v = 0; v < NV; ++v) limit[v] = to_acc(pass[v] ? lim : below);
        }
        if (!given_up) {
          const std::int64_t first = static_cast<std::int64_t>(x) - k.bp;
          for (unsigned int c = 0; c < S && !given_up; ++c)
            for (unsigned int kk = 0; kk < nz && !given_up; ++kk)
              for (unsigned int j = 0; j < n; ++j) {
                const T* const prow = k.patch_row(c, kk, j, y, z) + first;
                const T* const qrow = k.patch_row(c, kk, j, q, r) + (first + dxo);
                for (unsigned int i = 0; i < n; ++i)
                  for (int v = 0; v < NV; ++v) {
                    const VF d = B::load(qrow + i + v * L) - B::load(prow + i + v * L);
                    ssd[v] += to_acc(d * d);
                  }
                if (check_rows) {
                  bool all = true;
                  for (int v = 0; v < NV && all; ++v) all = all_lanes(ssd[v] > limit[v]);
                  if (all) {
                    given_up = true;
                    break;
                  }
                }
              }
        }
        VF w[NV];
        if (given_up) {
          for (int v = 0; v < NV; ++v) w[v] = zero;
        } else if (fast) {
          for (int v = 0; v < NV; ++v) w[v] = distance(spatial, ssd[v]) > three ? zero : one;
        } else {
          const VF stop = B::splat(k.stop_above);
          for (int v = 0; v < NV; ++v) {
            const VF Dv = distance(spatial, ssd[v]), e = simd::exp_negative(-Dv);
            w[v] = k.can_stop ? simd::select(Dv > stop, zero, e) : e;
          }
        }
        // Fast: a lane out by the pretest adds nothing (+0 leaves a sum as
        // it is).
        for (int v = 0; v < NV; ++v) {
          if constexpr (fast) {
            total[v] += pass[v] ? w[v] : zero;
          } else {
            wmax[v] = w[v] > wmax[v] ? w[v] : wmax[v];
            total[v] += w[v];
          }
        }
        for (unsigned int c = 0; c < S; ++c)
          for (int v = 0; v < NV; ++v) {
            float* const a = acc + c * NL + v * L;
            VF contribution = w[v] * B::load(V + off + c * whd + v * L);
            if constexpr (fast) contribution = pass[v] ? contribution : zero;
            B::store(a, B::load(a) + contribution);
          }
      }
    }
  }
  T* const R = k.R;
  for (unsigned int c = 0; c < S; ++c)
    for (int v = 0; v < NV; ++v) {
      const T* const own = V + centre + c * whd + v * L;
      VF a = B::load(acc + c * NL + v * L), t = total[v];
      const VF value = B::load(own);
      if (!fast) {
        a += wmax[v] * value;
        t += wmax[v];
      }
      B::store(R + centre + c * whd + v * L, t > zero ? a / t : value);
    }
}

// The pixels xa to xb - 1 of row (y, z) by groups of two vectors, the last
// group moved back to end at xb (the pixels it computes again get the same
// values); returns the first pixel left to the one-pixel code: xa when the
// pixels do not fill a group.
template<typename VA, bool fast, typename T>
KELM_SIMD_INLINE unsigned int denoise_row_body(const job<T>& k, const unsigned int y, const unsigned int z,
                                               const unsigned int xa, const unsigned int xb) {
  constexpr unsigned int NL = 2 * simd::lanes<VA>::n;
  if (xb - xa < NL) return xa;
  unsigned int x = xa;
  for (; x + NL <= xb; x += NL) denoise_group<VA, 2, fast>(k, x, y, z);
  if (x < xb) denoise_group<VA, 2, fast>(k, xb - NL, y, z);
  return xb;
}

#if KELM_SIMD_HAS_AVX2
template<bool fast, bool is_wide, typename T>
KELM_SIMD_AVX2 KELM_SIMD_UNROLL unsigned int denoise_row_avx2(const job<T>& k, const unsigned int y,
                                                              const unsigned int z, const unsigned int xa,
                                                              const unsigned int xb) {
  typedef typename std::conditional<is_wide, simd::vdouble, simd::vfloat>::type VA;
  return denoise_row_body<VA, fast>(k, y, z, xa, xb);
}
#endif
template<bool fast, bool is_wide, typename T>
KELM_SIMD_UNROLL unsigned int denoise_row_base(const job<T>& k, const unsigned int y, const unsigned int z,
                                               const unsigned int xa, const unsigned int xb) {
  typedef typename std::conditional<is_wide, simd::vdouble2, simd::vfloat4>::type VA;
  return denoise_row_body<VA, fast>(k, y, z, xa, xb);
}

// The band form of the exact mode in 2D: band_rows rows whose windows and
// candidate patches lie wholly inside the image, by tiles of columns, one
// candidate offset at a time. The squared differences between the guide and
// its shift by the offset are computed once for the tile and the patch sums
// read from them, term by term in the order of the other paths, so that each
// pixel gets the same sums, weights and result as there; the weighted sums
// of the pixels wait in the scratch until the last offset.
constexpr unsigned int band_rows = 8, band_columns = 512;

// The floats of the band scratch for patch size n and S channels.
inline uint64 band_scratch_size(const unsigned int n, const unsigned int S) {
  return static_cast<uint64>(S) * (band_rows + n - 1) * (band_columns + n - 1) +
         static_cast<uint64>(2 + S) * band_rows * band_columns;
}

// Rows y0 to y0 + rows - 1, columns xa to the returned end (xa plus the most
// whole vectors up to xb).
template<typename VF, typename T>
KELM_SIMD_INLINE unsigned int denoise_band_body(const job<T>& k, const unsigned int y0, const unsigned int rows,
                                                const unsigned int xa, const unsigned int xb, T* const scratch) {
  typedef simd::lanes<VF> B;
  constexpr unsigned int L = B::n, NV = 4;
  const unsigned int n = k.n, S = k.S, W = k.W;
  const uint64 whd = k.whd;
  const T* const G = k.G;
  const T* const V = k.V;
  const unsigned int xe = xa + (xb - xa) / L * L;
  const VF zero = B::splat(0.0f), stop = B::splat(k.stop_above), Np = B::splat(k.Np);
  const int bw = static_cast<int>(k.bw), aw = static_cast<int>(k.aw), bp = static_cast<int>(k.bp);
  for (unsigned int tx = xa; tx < xe; tx += band_columns) {
    const unsigned int tw = std::min(band_columns, xe - tx), dw = tw + n - 1, dr = rows + n - 1;
    T* const d2 = scratch;
    T* const total = d2 + static_cast<uint64>(S) * (band_rows + n - 1) * (band_columns + n - 1);
    T* const wmax = total + band_rows * band_columns;
    T* const acc = wmax + band_rows * band_columns;
    for (T* p = total, *const pe = acc + static_cast<uint64>(S) * band_rows * band_columns; p < pe; ++p) *p = 0;
    for (int dy = -bw; dy <= aw; ++dy) {
      if (k.abort->load(std::memory_order_relaxed)) throw KelmAbortException();
      const float fy = static_cast<float>(-dy), fz = 0;
      for (int dxo = -bw; dxo <= aw; ++dxo) {
        if (dy == 0 && dxo == 0) continue;
        const float dx = static_cast<float>(-dxo);
        const float spatial = (dx * dx + fy * fy + fz * fz) / k.Ns;
        const bool given_up = k.can_stop && spatial > k.stop_above;
        if (!given_up)
          for (unsigned int c = 0; c < S; ++c)
            for (unsigned int t = 0; t < dr; ++t) {
              const std::int64_t a = static_cast<std::int64_t>(y0) - bp + t;
              const T* const prow = G + c * whd + static_cast<uint64>(a) * W + (tx - bp);
              const T* const qrow = G + c * whd + static_cast<uint64>(a + dy) * W + (static_cast<std::int64_t>(tx) - bp + dxo);
              T* const out = d2 + (static_cast<uint64>(c) * dr + t) * dw;
              unsigned int i = 0;
              for (; i + L <= dw; i += L) {
                const VF d = B::load(qrow + i) - B::load(prow + i);
                B::store(out + i, d * d);
              }
              for (; i < dw; ++i) {
                const T d = qrow[i] - prow[i];
                out[i] = d * d;
              }
            }
        const VF sp = B::splat(spatial);
        for (unsigned int b = 0; b < rows; ++b) {
          const uint64 line = static_cast<uint64>(y0 + b + dy) * W + (static_cast<std::int64_t>(tx) + dxo);
          T* const tb = total + b * band_columns, *const mb = wmax + b * band_columns;
          // The weights, the pixels of NV vectors at a time or one vector.
          auto add = [&](const unsigned int xi, const VF& w) __attribute__((always_inline)) {
            const VF m = B::load(mb + xi);
            B::store(mb + xi, w > m ? w : m);
            B::store(tb + xi, B::load(tb + xi) + w);
            for (unsigned int c = 0; c < S; ++c) {
              T* const ab = acc + (static_cast<uint64>(c) * band_rows + b) * band_columns + xi;
              B::store(ab, B::load(ab) + w * B::load(V + c * whd + line + xi));
            }
          };
          auto weight = [&](const VF& ssd) __attribute__((always_inline)) -> VF {
            const VF Dv = sp + ssd / Np, e = simd::exp_negative(-Dv);
            return k.can_stop ? simd::select(Dv > stop, zero, e) : e;
          };
          unsigned int xi = 0;
          if (given_up) {
            for (; xi < tw; xi += L) add(xi, zero);
            continue;
          }
          for (; xi + NV * L <= tw; xi += NV * L) {
            VF ssd[NV];
            for (unsigned int v = 0; v < NV; ++v) ssd[v] = zero;
            for (unsigned int c = 0; c < S; ++c)
              for (unsigned int j = 0; j < n; ++j) {
                const T* const r = d2 + (static_cast<uint64>(c) * dr + b + j) * dw + xi;
                for (unsigned int i = 0; i < n; ++i)
                  for (unsigned int v = 0; v < NV; ++v) ssd[v] += B::load(r + i + v * L);
              }
            for (unsigned int v = 0; v < NV; ++v) add(xi + v * L, weight(ssd[v]));
          }
          for (; xi < tw; xi += L) {
            VF ssd = zero;
            for (unsigned int c = 0; c < S; ++c)
              for (unsigned int j = 0; j < n; ++j) {
                const T* const r = d2 + (static_cast<uint64>(c) * dr + b + j) * dw + xi;
                for (unsigned int i = 0; i < n; ++i) ssd += B::load(r + i);
              }
            add(xi, weight(ssd));
          }
        }
      }
    }
    T* const R = k.R;
    for (unsigned int b = 0; b < rows; ++b) {
      const uint64 line = static_cast<uint64>(y0 + b) * W + tx;
      for (unsigned int xi = 0; xi < tw; xi += L) {
        const VF m = B::load(wmax + b * band_columns + xi);
        VF t = B::load(total + b * band_columns + xi);
        t += m;
        for (unsigned int c = 0; c < S; ++c) {
          const VF value = B::load(V + c * whd + line + xi);
          VF a = B::load(acc + (static_cast<uint64>(c) * band_rows + b) * band_columns + xi);
          a += m * value;
          B::store(R + c * whd + line + xi, t > zero ? a / t : value);
        }
      }
    }
  }
  return xe;
}

#if KELM_SIMD_HAS_AVX2
template<typename T>
KELM_SIMD_AVX2 KELM_SIMD_UNROLL unsigned int denoise_band_avx2(const job<T>& k, const unsigned int y0,
                                                               const unsigned int rows, const unsigned int xa,
                                                               const unsigned int xb, T* const scratch) {
  return denoise_band_body<simd::vfloat>(k, y0, rows, xa, xb, scratch);
}
#endif
template<typename T>
KELM_SIMD_UNROLL unsigned int denoise_band_base(const job<T>& k, const unsigned int y0, const unsigned int rows,
                                                const unsigned int xa, const unsigned int xb, T* const scratch) {
  return denoise_band_body<simd::vfloat4>(k, y0, rows, xa, xb, scratch);
}

// The most lanes of a vector group (two AVX2 vectors of floats).
constexpr unsigned int max_group_lanes = 16;

// Every pixel, for patch size N (0: any size, k.n) and the accumulator Acc
// of the squared differences.
template<unsigned int N, bool fast, typename Acc, typename T>
void denoise(const Kelm<T>& img, const Kelm<T>& guide, Kelm<T>& res, job<T> k) {
  const unsigned int n = k.n, W = img.width, H = img.height, D = img.depth;
  // The patch first: a patch size that no memory holds fails at once.
  Kelm<T> P(n, n, k.nz, img.spectrum), sums(max_group_lanes, img.spectrum, 1, 1);
  Kelm<unsigned int> xs(n, W, 1, 1), ys(n, H, 1, 1), zs(k.nz, D, 1, 1);
  clamped_positions(xs.data, W, n, k.bp);
  clamped_positions(ys.data, H, n, k.bp);
  clamped_positions(zs.data, D, k.nz, k.nz > 1 ? k.bp : 0);
  k.G = guide.data;
  k.V = img.data;
  k.R = res.data;
  k.xs = xs.data;
  k.ys = ys.data;
  k.zs = zs.data;
  k.P = P.data;
  k.acc = sums.data;
  // Pixels xa to xb - 1: every window column and patch column inside.
  const std::int64_t xa = static_cast<std::int64_t>(k.bw) + k.bp,
                     xb = static_cast<std::int64_t>(W) - k.aw - (n - k.bp - 1);
  constexpr bool is_wide = std::is_same<Acc, double>::value;
  // Rows ya to yb - 1: every window row and patch row inside; the band form
  // takes them in the exact mode in 2D.
  const std::int64_t ya = static_cast<std::int64_t>(k.bw) + k.bp,
                     yb = static_cast<std::int64_t>(H) - k.aw - (n - k.bp - 1);
  const bool has_bands = !fast && !is_wide && D == 1 && xb > xa && yb > ya &&
                         band_scratch_size(n, img.spectrum) < (uint64(1) << 31);
  Kelm<T> scratch;
  if (has_bands) scratch.assign(static_cast<unsigned int>(band_scratch_size(n, img.spectrum)), 1, 1, 1);
  for (unsigned int z = 0; z < D; ++z)
    for (unsigned int y = 0; y < H; ++y) {
      if (has_bands && y == ya) {
        for (; y < yb; y += band_rows) {
          const unsigned int rows = static_cast<unsigned int>(std::min<std::int64_t>(band_rows, yb - y));
          const unsigned int from = static_cast<unsigned int>(xa), to = static_cast<unsigned int>(xb);
          unsigned int end;
#if KELM_SIMD_HAS_AVX2
          if (simd::has_avx2()) end = denoise_band_avx2(k, y, rows, from, to, scratch.data);
          else
#endif
            end = denoise_band_base(k, y, rows, from, to, scratch.data);
          for (unsigned int b = 0; b < rows; ++b) {
            for (unsigned int x = 0; x < from; ++x) denoise_pixel<N, fast, Acc>(k, x, y + b, z);
            for (unsigned int x = end; x < W; ++x) denoise_pixel<N, fast, Acc>(k, x, y + b, z);
          }
        }
        y = static_cast<unsigned int>(yb) - 1;
        continue;
      }
      unsigned int x = 0;
      if (xb > xa) {
        for (; x < xa; ++x) denoise_pixel<N, fast, Acc>(k, x, y, z);
        const unsigned int from = static_cast<unsigned int>(xa), to = static_cast<unsigned int>(xb);
#if KELM_SIMD_HAS_AVX2
        if (simd::has_avx2()) x = denoise_row_avx2<fast, is_wide>(k, y, z, from, to);
        else
#endif
          x = denoise_row_base<fast, is_wide>(k, y, z, from, to);
      }
      for (; x < W; ++x) denoise_pixel<N, fast, Acc>(k, x, y, z);
    }
}

// Specialised code for the common patch sizes (2 to 9 in 2D, 2 and 3 in 3D)
// in single precision; every other size takes the general path.
template<bool fast, typename T>
void denoise_sized(const Kelm<T>& img, const Kelm<T>& guide, Kelm<T>& res, const job<T>& k) {
  if (img.depth == 1) {
    switch (k.n) {
      case 2: return denoise<2, fast, T>(img, guide, res, k);
      case 3: return denoise<3, fast, T>(img, guide, res, k);
      case 4: return denoise<4, fast, T>(img, guide, res, k);
      case 5: return denoise<5, fast, T>(img, guide, res, k);
      case 6: return denoise<6, fast, T>(img, guide, res, k);
      case 7: return denoise<7, fast, T>(img, guide, res, k);
      case 8: return denoise<8, fast, T>(img, guide, res, k);
      case 9: return denoise<9, fast, T>(img, guide, res, k);
      default: break;
    }
  } else if (k.n == 2 || k.n == 3) {
    return k.n == 2 ? denoise<2, fast, T>(img, guide, res, k) : denoise<3, fast, T>(img, guide, res, k);
  }
  denoise<0, fast, double>(img, guide, res, k);
}

}  // namespace patch_denoise_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_blur_patch(const float std_deviation_s, const float std_deviation_p,
                                const unsigned int patch_size, const unsigned int lookup_size,
                                const float smoothness, const bool fast_approx) const {
  using namespace kelm::patch_denoise_detail;
  using kelm::filters_detail::max_whd;
  using kelm::filters_detail::percentage_of;
  if (is_empty() || !patch_size || !lookup_size) return Kelm<T>(*this, false);
  Kelm<T> res(width, height, depth, spectrum);
  const Kelm<T> blurred = smoothness > 0 ? get_blur(smoothness, true, false) : Kelm<T>();
  const Kelm<T>& guide = smoothness > 0 ? blurred : *this;

  job<T> k{};
  k.W = width;
  k.H = height;
  k.D = depth;
  k.S = spectrum;
  k.wh = static_cast<uint64>(width) * height;
  k.whd = k.wh * depth;
  k.n = patch_size;
  k.nz = depth > 1 ? patch_size : 1;
  k.bp = patch_size - patch_size / 2 - 1;
  k.aw = lookup_size / 2;
  k.bw = lookup_size - k.aw - 1;
  const float sigma_s = percentage_of(std_deviation_s, max_whd(*this));
  k.Ns = sigma_s * sigma_s;
  // patch_size² per channel in 3D too.
  k.Np = std_deviation_p * std_deviation_p * static_cast<float>(spectrum) * static_cast<float>(patch_size) *
         static_cast<float>(patch_size);
  k.T_fast = 3 * std_deviation_p;
  k.stop_above = fast_approx ? 3.0f : zero_weight_distance;
  k.abort = &kelm::abort_flag();
  k.can_stop = k.Np > 0;
  for (uint64 i = 0, count = guide.size(); k.can_stop && i < count; ++i)
    if (!std::isfinite(guide.data[i])) k.can_stop = false;

  if (fast_approx) denoise_sized<true>(*this, guide, res, k);
  else denoise_sized<false>(*this, guide, res, k);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_patch(const float std_deviation_s, const float std_deviation_p,
                             const unsigned int patch_size, const unsigned int lookup_size, const float smoothness,
                             const bool fast_approx) {
  if (is_empty() || !patch_size || !lookup_size) return *this;
  return get_blur_patch(std_deviation_s, std_deviation_p, patch_size, lookup_size, smoothness, fast_approx)
      .move_to(*this);
}

}  // namespace kelm_library
