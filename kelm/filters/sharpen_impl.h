// Sharpening of Kelm<float> by one explicit step: inverse diffusion (the
// image minus its Laplacian) or a shock filter that moves values along the
// gradient direction of the structure tensors, with the sign of the second
// derivative along it. The step is scaled to a given largest change and the
// result clamped into the image's own value range. Neighbours outside the
// image are read as the nearest pixel inside. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/filters/neighbours.h"
#include "kelm/filters/tensor_matrix.h"

namespace kelm_library {

namespace kelm {
namespace sharpen_detail {

using filters_detail::around;
using filters_detail::tensor_matrix;

// Keeps in vmax the largest magnitude among the velocities seen (a NaN
// never enters it).
inline void keep_largest(const float v, float& vmax) {
  if (v > vmax) vmax = v;
  else if (-v > vmax) vmax = -v;
}

// The one of a and b of smaller magnitude when both have the same sign,
// else 0.
inline float minmod(const float a, const float b) {
  if (a * b <= 0) return 0;
  return a > 0 ? std::min(a, b) : std::max(a, b);
}

inline float sign_of(const float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// Inverse-diffusion velocity of one channel of a W x H plane; returns the
// largest magnitude.
inline float laplacian_2d(const float* const src, float* const dst, const unsigned int W, const unsigned int H) {
  float vmax = 0;
  Abort_poll poll;
  for (unsigned int y = 0; y < H; ++y) {
    poll(W);
    const around b(y, H);
    const float* const r = src + static_cast<uint64>(y) * W;
    const float* const rm = src + static_cast<uint64>(b.m) * W;
    const float* const rp = src + static_cast<uint64>(b.p) * W;
    float* const out = dst + static_cast<uint64>(y) * W;
    for (unsigned int x = 0; x < W; ++x) {
      const around a(x, W);
      const float v = 4 * r[x] - r[a.m] - r[a.p] - rm[x] - rp[x];
      out[x] = v;
      keep_largest(v, vmax);
    }
  }
  return vmax;
}

// Inverse-diffusion velocity of one channel of a W x H x D volume (six
// neighbours); returns the largest magnitude.
inline float laplacian_3d(const float* const src, float* const dst, const unsigned int W, const unsigned int H,
                          const unsigned int D) {
  const uint64 slice = static_cast<uint64>(W) * H;
  float vmax = 0;
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const around c(z, D);
    const float* const plane = src + z * slice;
    const float* const before = src + c.m * slice;
    const float* const after = src + c.p * slice;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const around b(y, H);
      const uint64 row = static_cast<uint64>(y) * W;
      const float* const r = plane + row;
      const float* const rm = plane + static_cast<uint64>(b.m) * W;
      const float* const rp = plane + static_cast<uint64>(b.p) * W;
      const float* const zm = before + row;
      const float* const zp = after + row;
      float* const out = dst + z * slice + row;
      for (unsigned int x = 0; x < W; ++x) {
        const around a(x, W);
        const float v = 6 * r[x] - r[a.m] - r[a.p] - rm[x] - rp[x] - zm[x] - zp[x];
        out[x] = v;
        keep_largest(v, vmax);
      }
    }
  }
  return vmax;
}

// Shock-filter velocity of one channel of a W x H plane, along the
// directions and strengths of g (channels gx, gy, amp, each whd values);
// returns the largest magnitude.
inline float shock_2d(const float* const src, float* const dst, const float* const g, const uint64 whd,
                      const unsigned int W, const unsigned int H) {
  const float* const gx = g, * const gy = g + whd, * const amp = g + 2 * whd;
  float vmax = 0;
  Abort_poll poll;
  for (unsigned int y = 0; y < H; ++y) {
    poll(W);
    const around b(y, H);
    const uint64 row = static_cast<uint64>(y) * W;
    const float* const r = src + row;
    const float* const rm = src + static_cast<uint64>(b.m) * W;
    const float* const rp = src + static_cast<uint64>(b.p) * W;
    for (unsigned int x = 0; x < W; ++x) {
      const around a(x, W);
      const float I = r[x], Ixm = r[a.m], Ixp = r[a.p], Iym = rm[x], Iyp = rp[x];
      const float ixx = Ixm + Ixp - 2 * I, iyy = Iym + Iyp - 2 * I;
      const float ixy = (rm[a.m] + rp[a.p] - rp[a.m] - rm[a.p]) * 0.25f;
      const uint64 o = row + x;
      const float u = gx[o], w = gy[o];
      const float itt = u * u * ixx + w * w * iyy + 2 * u * w * ixy;
      const float it = u * minmod(Ixp - I, I - Ixm) + w * minmod(Iyp - I, I - Iym);
      const float v = -amp[o] * sign_of(itt) * std::abs(it);
      dst[o] = v;
      keep_largest(v, vmax);
    }
  }
  return vmax;
}

// The same for one channel of a W x H x D volume (g: gx, gy, gz, amp).
inline float shock_3d(const float* const src, float* const dst, const float* const g, const uint64 whd,
                      const unsigned int W, const unsigned int H, const unsigned int D) {
  const float* const gx = g, * const gy = g + whd, * const gz = g + 2 * whd, * const amp = g + 3 * whd;
  const uint64 slice = static_cast<uint64>(W) * H;
  float vmax = 0;
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const around c(z, D);
    const float* const plane = src + z * slice;
    const float* const before = src + c.m * slice;
    const float* const after = src + c.p * slice;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const around b(y, H);
      const uint64 row = static_cast<uint64>(y) * W, row_m = static_cast<uint64>(b.m) * W,
                   row_p = static_cast<uint64>(b.p) * W;
      // Rows of the plane (y - 1, y, y + 1), and of the planes before and
      // after it (y - 1, y, y + 1).
      const float* const r = plane + row, * const rm = plane + row_m, * const rp = plane + row_p;
      const float* const zr = before + row, * const zrm = before + row_m, * const zrp = before + row_p;
      const float* const pr = after + row, * const prm = after + row_m, * const prp = after + row_p;
      for (unsigned int x = 0; x < W; ++x) {
        const around a(x, W);
        const float I = r[x], Ixm = r[a.m], Ixp = r[a.p], Iym = rm[x], Iyp = rp[x], Izm = zr[x], Izp = pr[x];
        const float ixx = Ixm + Ixp - 2 * I, iyy = Iym + Iyp - 2 * I, izz = Izm + Izp - 2 * I;
        const float ixy = (rm[a.m] + rp[a.p] - rp[a.m] - rm[a.p]) * 0.25f;
        const float ixz = (zr[a.m] + pr[a.p] - pr[a.m] - zr[a.p]) * 0.25f;
        const float iyz = (zrm[x] + prp[x] - prm[x] - zrp[x]) * 0.25f;
        const uint64 o = z * slice + row + x;
        const float u = gx[o], w = gy[o], t = gz[o];
        const float itt = u * u * ixx + w * w * iyy + t * t * izz + 2 * u * w * ixy + 2 * u * t * ixz +
                          2 * w * t * iyz;
        const float it =
            u * minmod(Ixp - I, I - Ixm) + w * minmod(Iyp - I, I - Iym) + t * minmod(Izp - I, I - Izm);
        const float v = -amp[o] * sign_of(itt) * std::abs(it);
        dst[o] = v;
        keep_largest(v, vmax);
      }
    }
  }
  return vmax;
}

// Overwrites the structure tensor field G (3 or 6 channels) pixel by pixel
// with the shock direction and strength: the unit eigenvector of the
// largest eigenvalue and 1 - (1 + sum of the eigenvalues, negative ones
// taken as 0)^(-edge/2), in channels gx, gy (, gz), amp.
inline void shock_directions(Kelm<float>& G, const float edge) {
  const bool is_3d = G.spectrum == 6;
  const unsigned int n = is_3d ? 3 : 2;
  const uint64 whd = static_cast<uint64>(G.width) * G.height * G.depth;
  const float exponent = -edge / 2;
  // The tensor of the pixel, in one reused matrix; each decomposition
  // weighs as some 256 values of work.
  Kelm<float> M(n, n, 1, 1), val, vec(n, n, 1, 1);
  Abort_poll poll;
  for (uint64 off = 0; off < whd; ++off) {
    poll(256);
    float* const p = G.data + off;
    tensor_matrix(p, whd, is_3d, M.data);
    M.symmetric_eigen(val, vec);
    const uint64 vw = vec.width;
    const float l1 = std::max(val.data[0], 0.0f), l2 = std::max(val.data[1], 0.0f);
    p[0] = vec.data[0];
    p[whd] = vec.data[vw];
    if (is_3d) {
      const float l3 = std::max(val.data[2], 0.0f);
      p[2 * whd] = vec.data[2 * vw];
      p[3 * whd] = 1 - std::pow((l1 + 1) + l2 + l3, exponent);
    } else {
      p[2 * whd] = 1 - std::pow((l1 + 1) + l2, exponent);
    }
  }
}

}  // namespace sharpen_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::sharpen(const float amplitude, const bool is_shock_filter, const float edge, const float alpha,
                          const float sigma) {
  using namespace kelm::sharpen_detail;
  if (is_empty()) return *this;
  T val_min;
  const T val_max = max_min(val_min);
  const T lo = std::min(val_min, val_max), hi = std::max(val_min, val_max);
  Kelm<T> velocity(width, height, depth, spectrum), channel_max(spectrum, 1, 1, 1, T(0));
  const bool is_3d = depth > 1;
  const uint64 whd = static_cast<uint64>(width) * height * depth;

  if (is_shock_filter) {
    Kelm<T> G = alpha > 0 ? get_blur(alpha, true, false).get_structure_tensors(false) : get_structure_tensors(false);
    if (sigma > 0) {
      if (G.width >= 2) G.deriche(sigma, 0, 'x', true);
      if (G.height >= 2) G.deriche(sigma, 0, 'y', true);
      if (G.depth >= 2) G.deriche(sigma, 0, 'z', true);
    }
    shock_directions(G, edge);
    for (unsigned int c = 0; c < spectrum; ++c)
      channel_max.data[c] = is_3d ? shock_3d(data + c * whd, velocity.data + c * whd, G.data, whd, width, height, depth)
                                  : shock_2d(data + c * whd, velocity.data + c * whd, G.data, whd, width, height);
  } else {
    for (unsigned int c = 0; c < spectrum; ++c)
      channel_max.data[c] = is_3d ? laplacian_3d(data + c * whd, velocity.data + c * whd, width, height, depth)
                                  : laplacian_2d(data + c * whd, velocity.data + c * whd, width, height);
  }

  const T vmax = channel_max.max();
  if (!(vmax > 0)) return *this;
  const T factor = amplitude / vmax;
  kelm::for_polled_runs(size(), 1, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) {
      const T v = velocity.data[k] * factor + data[k];
      velocity.data[k] = v < lo ? lo : std::min(v, hi);
    }
  });
  return velocity.move_to(*this);
}

}  // namespace kelm_library
