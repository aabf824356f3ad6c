// The structure and diffusion tensor fields of Kelm<float>: per pixel the
// upper triangle of a symmetric matrix (xx, xy, yy in 2D; xx, xy, xz, yy,
// yz, zz in 3D). Structure tensors sum the outer products of the channels'
// gradients; diffusion tensors weight the eigenvectors of the blurred
// structure tensors. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/filters/arguments.h"
#include "kelm/filters/neighbours.h"
#include "kelm/filters/tensor_matrix.h"

namespace kelm_library {

namespace kelm {
namespace tensors_detail {

using filters_detail::next_of;
using filters_detail::previous_of;
using filters_detail::row_window;
using filters_detail::tensor_matrix;

// The mean of the four products of the one-sided differences of two axes.
inline float mixed(const float fa, const float ba, const float fe, const float be) {
  return (fa * fe + fa * be + ba * fe + ba * be) * 0.25f;
}

// Adds the tensors of one channel of a W x H image (depth 1) to the field
// planes t[0..2] (xx, xy, yy).
template<bool is_forward_backward>
void add_tensors_2d(const float* const src, const unsigned int W, const unsigned int H, float* const* const t) {
  Abort_poll poll;
  for (unsigned int y = 0; y < H; ++y) {
    poll(W);
    const uint64 row = static_cast<uint64>(y) * W;
    const float* const ym = src + static_cast<uint64>(previous_of(y)) * W;
    const float* const yp = src + static_cast<uint64>(next_of(y, H)) * W;
    float* const txx = t[0] + row, * const txy = t[1] + row, * const tyy = t[2] + row;
    row_window c;
    c.start(src + row, W);
    for (unsigned int x = 0; x < W; ++x) {
      if constexpr (is_forward_backward) {
        const float I = c.centre;
        const float fx = c.next - I, bx = I - c.prev, fy = yp[x] - I, by = I - ym[x];
        txx[x] += (fx * fx + bx * bx) * 0.5f;
        txy[x] += mixed(fx, bx, fy, by);
        tyy[x] += (fy * fy + by * by) * 0.5f;
      } else {
        const float ix = (c.next - c.prev) * 0.5f, iy = (yp[x] - ym[x]) * 0.5f;
        txx[x] += ix * ix;
        txy[x] += ix * iy;
        tyy[x] += iy * iy;
      }
      c.advance(x);
    }
  }
}

// Adds the tensors of one channel of a W x H x D volume to the field planes
// t[0..5] (xx, xy, xz, yy, yz, zz).
template<bool is_forward_backward>
void add_tensors_3d(const float* const src, const unsigned int W, const unsigned int H, const unsigned int D,
                    float* const* const t) {
  const uint64 slice = static_cast<uint64>(W) * H;
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const float* const plane = src + z * slice;
    const float* const before = src + previous_of(z) * slice;
    const float* const after = src + next_of(z, D) * slice;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const uint64 row = static_cast<uint64>(y) * W, o = z * slice + row;
      const float* const ym = plane + static_cast<uint64>(previous_of(y)) * W;
      const float* const yp = plane + static_cast<uint64>(next_of(y, H)) * W;
      const float* const zm = before + row;
      const float* const zp = after + row;
      float* const txx = t[0] + o, * const txy = t[1] + o, * const txz = t[2] + o;
      float* const tyy = t[3] + o, * const tyz = t[4] + o, * const tzz = t[5] + o;
      row_window c;
      c.start(plane + row, W);
      for (unsigned int x = 0; x < W; ++x) {
        if constexpr (is_forward_backward) {
          const float I = c.centre;
          const float fx = c.next - I, bx = I - c.prev, fy = yp[x] - I, by = I - ym[x];
          const float fz = zp[x] - I, bz = I - zm[x];
          txx[x] += (fx * fx + bx * bx) * 0.5f;
          txy[x] += mixed(fx, bx, fy, by);
          txz[x] += mixed(fx, bx, fz, bz);
          tyy[x] += (fy * fy + by * by) * 0.5f;
          tyz[x] += mixed(fy, by, fz, bz);
          tzz[x] += (fz * fz + bz * bz) * 0.5f;
        } else {
          const float ix = (c.next - c.prev) * 0.5f, iy = (yp[x] - ym[x]) * 0.5f, iz = (zp[x] - zm[x]) * 0.5f;
          txx[x] += ix * ix;
          txy[x] += ix * iy;
          txz[x] += ix * iz;
          tyy[x] += iy * iy;
          tyz[x] += iy * iz;
          tzz[x] += iz * iz;
        }
        c.advance(x);
      }
    }
  }
}

// Deriche smoothing with nearest-edge continuation along every axis of at
// least two positions.
template<typename T>
void deriche_blur_xyz(Kelm<T>& img, const float sigma) {
  if (img.is_empty()) return;
  if (img.width >= 2) img.deriche(sigma, 0, 'x', true);
  if (img.height >= 2) img.deriche(sigma, 0, 'y', true);
  if (img.depth >= 2) img.deriche(sigma, 0, 'z', true);
}

}  // namespace tensors_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_structure_tensors(const bool is_forward_backward) const {
  using namespace kelm::tensors_detail;
  if (is_empty()) return Kelm<T>(*this, false);
  const bool is_3d = depth > 1;
  const unsigned int n = is_3d ? 6 : 3;
  Kelm<T> res(width, height, depth, n, T(0));
  const uint64 channel = static_cast<uint64>(width) * height * depth;
  float* t[6];
  for (unsigned int k = 0; k < n; ++k) t[k] = res.data + k * channel;
  for (unsigned int c = 0; c < spectrum; ++c) {
    const float* const src = data + c * channel;
    if (is_3d) {
      if (is_forward_backward) add_tensors_3d<true>(src, width, height, depth, t);
      else add_tensors_3d<false>(src, width, height, depth, t);
    } else {
      if (is_forward_backward) add_tensors_2d<true>(src, width, height, t);
      else add_tensors_2d<false>(src, width, height, t);
    }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::structure_tensors(const bool is_forward_backward) {
  return get_structure_tensors(is_forward_backward).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::diffusion_tensors(const float sharpness, const float anisotropy, float alpha, float sigma,
                                    const bool is_sqrt) {
  using namespace kelm::tensors_detail;
  using kelm::filters_detail::max_whd;
  using kelm::filters_detail::percentage_of;
  const float factor = is_sqrt ? 0.5f : 1.0f;
  alpha = percentage_of(alpha, max_whd(*this));
  deriche_blur_xyz(*this, alpha);
  normalize(0, 255);
  const float p1 = std::max(0.00001f, sharpness) * factor, p2 = p1 / (1.0000001f - anisotropy);

  Kelm<T> G = get_structure_tensors(false);
  sigma = percentage_of(sigma, max_whd(G));
  deriche_blur_xyz(G, sigma);

  // Per pixel, the tensor's eigenvectors weighted by the powers of
  // s = 1 + the sum of its positive eigenvalues; the result overwrites the
  // tensor it came from.
  if (!G.is_empty()) {
    const bool is_3d = G.spectrum == 6;
    const unsigned int n = is_3d ? 3 : 2;
    const uint64 channel = static_cast<uint64>(G.width) * G.height * G.depth;
    Kelm<T> M(n, n, 1, 1), val(1, n, 1, 1), vec(n, n, 1, 1);
    kelm::Abort_poll poll;
    for (uint64 off = 0; off < channel; ++off) {
      poll(64);  // a decomposition and two powers
      T* const p = G.data + off;
      if (!is_3d) {
        // The decomposition of a 2 x 2 matrix by eigen() and
        // symmetric_eigen() written out, the same operations in the same
        // precision; a negative discriminant (which they report) goes to
        // them.
        const double xx = p[0], xy = p[channel], yy = p[2 * channel];
        const double tr = xx + yy, D = (yy * xx - xy * xy) * (-4) + tr * tr;
        if (!(D < 0)) {
          const double sD = std::sqrt(D), l1 = (tr + sD) * 0.5, l2 = (tr - sD) * 0.5;
          const double lp = l1 - xx, mk = std::sqrt(lp * lp + xy * xy);
          const T ux = mk > 0 ? static_cast<T>(xy / mk) : T(1), uy = mk > 0 ? static_cast<T>(lp / mk) : T(0);
          const T vx = -uy, vy = ux;
          const T s = T(1) + std::max(static_cast<T>(l1), T(0)) + std::max(static_cast<T>(l2), T(0));
          const T w1 = std::pow(s, -p1), w2 = std::pow(s, -p2);
          p[0] = w1 * vx * vx + w2 * ux * ux;
          p[channel] = w1 * vx * vy + w2 * ux * uy;
          p[2 * channel] = w1 * vy * vy + w2 * uy * uy;
          continue;
        }
      }
      tensor_matrix(p, channel, is_3d, M.data);
      M.symmetric_eigen(val, vec);
      const uint64 vw = vec.width;
      // Component r of eigenvector k (column k of vec).
      auto e = [&vec, vw](const unsigned int k, const unsigned int r) { return vec.data[k + r * vw]; };
      const T l1 = val.data[0], l2 = val.data[1];
      if (is_3d) {
        const T l3 = val.data[2];
        const T s = T(1) + std::max(l1, T(0)) + std::max(l2, T(0)) + std::max(l3, T(0));
        const T w1 = std::pow(s, -p1), w2 = std::pow(s, -p2);
        const T ux = e(0, 0), uy = e(0, 1), uz = e(0, 2);
        const T vx = e(1, 0), vy = e(1, 1), vz = e(1, 2);
        const T nx = e(2, 0), ny = e(2, 1), nz = e(2, 2);
        p[0] = w1 * (ux * ux + vx * vx) + w2 * nx * nx;
        p[channel] = w1 * (ux * uy + vx * vy) + w2 * nx * ny;
        p[2 * channel] = w1 * (ux * uz + vx * vz) + w2 * nx * nz;
        p[3 * channel] = w1 * (uy * uy + vy * vy) + w2 * ny * ny;
        p[4 * channel] = w1 * (uy * uz + vy * vz) + w2 * ny * nz;
        p[5 * channel] = w1 * (uz * uz + vz * vz) + w2 * nz * nz;
      } else {
        const T s = T(1) + std::max(l1, T(0)) + std::max(l2, T(0));
        const T w1 = std::pow(s, -p1), w2 = std::pow(s, -p2);
        const T ux = e(0, 0), uy = e(0, 1), vx = e(1, 0), vy = e(1, 1);
        p[0] = w1 * vx * vx + w2 * ux * ux;
        p[channel] = w1 * vx * vy + w2 * ux * uy;
        p[2 * channel] = w1 * vy * vy + w2 * uy * uy;
      }
    }
  }
  return G.move_to(*this);
}

}  // namespace kelm_library
