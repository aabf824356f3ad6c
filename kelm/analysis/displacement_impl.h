// Displacement field of Kelm<float>: a semi-implicit gradient descent on a
// data term plus a quadratic or total-variation-like regularisation, run
// coarse to fine over a pyramid of factor 1.5, optionally started from and
// pinned to a guide field. Included only by instantiation units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "kelm/geometry/interpolate_impl.h"

namespace kelm_library {

namespace kelm {
namespace displacement_detail {

// The size of an axis at a scale of factor f: n / f truncated, at least 1.
inline unsigned int scaled_size(const unsigned int n, const float f) {
  const float v = static_cast<float>(n) / f;  // 0 <= v <= n
  const unsigned int m = v >= 1 ? static_cast<unsigned int>(v) : 0u;
  return m ? m : 1u;
}

// Every value v of img becomes (v - lo) / range.
inline void normalise(Kelm<float>& img, const float lo, const float range) {
  float* const p = img.data;
  for (std::uint64_t k = 0, n = img.size(); k < n; ++k) p[k] = (p[k] - lo) / range;
}

// The value range of img over all its values, 1 for a constant image.
inline void value_range(const Kelm<float>& img, float& lo, float& range) {
  const float hi = img.max_min(lo);
  range = hi == lo ? 1.0f : hi - lo;
}

// The field at the points of [from, to) whose mask value (channel mask_c
// of Q) is not zero (NaN included) set to the guide's displacement divided
// by the scale's factor f.
inline void pin_to_guide(Kelm<float>& W, const Kelm<float>& Q, const unsigned int dims, const float f,
                         const std::uint64_t from, const std::uint64_t to) {
  const std::uint64_t whd = static_cast<std::uint64_t>(W.width) * W.height * W.depth;
  const float* const mask = Q.data + dims * whd;
  for (std::uint64_t o = from; o < to; ++o) {
    if (mask[o] == 0) continue;
    for (unsigned int j = 0; j < dims; ++j) W.data[o + j * whd] = Q.data[o + j * whd] / f;
  }
}

}  // namespace displacement_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_displacement(const Kelm<T>& source, const float smoothness, const float precision,
                                  const unsigned int nb_scales, const unsigned int iteration_max,
                                  const bool is_backward, const Kelm<T>& guide) const {
  using namespace kelm::displacement_detail;
  if (is_empty() || source.is_empty()) return Kelm<T>(*this, false);
  if (source.width != width || source.height != height || source.depth != depth || source.spectrum != spectrum)
    throw KelmArgumentException(KELM_INSTANCE "displacement(): Instance and source image (%u,%u,%u,%u,%p) have "
                                "different dimensions.",
                                KELM_INSTANCE_ARGS, source.width, source.height, source.depth, source.spectrum,
                                static_cast<const void*>(source.data));
  if (precision < 0)
    throw KelmArgumentException(KELM_INSTANCE "displacement(): Invalid specified precision %g (should be >=0)",
                                KELM_INSTANCE_ARGS, static_cast<double>(precision));
  const bool is_3d = depth > 1;
  const unsigned int dims = is_3d ? 3 : 2;
  if (!guide.is_empty() &&
      (guide.width != width || guide.height != height || guide.depth != depth || guide.spectrum < dims))
    throw KelmArgumentException(KELM_INSTANCE "displacement(): Specified guide (%u,%u,%u,%u,%p) has invalid "
                                "dimensions.",
                                KELM_INSTANCE_ARGS, guide.width, guide.height, guide.depth, guide.spectrum,
                                static_cast<const void*>(guide.data));

  // Scale count: as given (read as a signed number), or enough halvings by
  // 1.5 to bring the smallest size down to about 8.
  std::int64_t scales = static_cast<std::int32_t>(nb_scales);
  if (!nb_scales) {
    const unsigned int U = is_3d ? std::min(std::min(width, height), depth) : std::min(width, height);
    scales = static_cast<std::int64_t>(std::ceil(std::log(static_cast<double>(U) * 0.125) / std::log(1.5)));
  }
  const float threshold = static_cast<float>(std::pow(10.0, -static_cast<double>(precision)));
  float source_min = 0, source_range = 1, target_min = 0, target_range = 1;
  value_range(source, source_min, source_range);
  value_range(*this, target_min, target_range);
  if (scales <= 0) return Kelm<T>();

  const bool has_mask = guide.spectrum > dims, is_isotropic = smoothness >= 0;
  const float weight = std::fabs(smoothness);
  const float full_w = static_cast<float>(width), full_h = static_cast<float>(height),
              full_d = static_cast<float>(depth);
  Kelm<T> W;
  for (std::int64_t s = scales - 1; s >= 0; --s) {
    const float f = static_cast<float>(std::pow(1.5, static_cast<double>(s)));
    const unsigned int ws = scaled_size(width, f), hs = scaled_size(height, f), ds = scaled_size(depth, f);
    if (!(ws > 4 || hs > 4 || (is_3d && ds > 4))) continue;

    // The two images at this scale, in the unit range.
    Kelm<T> S = source.get_resize(static_cast<int>(ws), static_cast<int>(hs), static_cast<int>(ds), -100, 2, 0, 0,
                                  0, 0, 0);
    normalise(S, source_min, source_range);
    Kelm<T> I = get_resize(static_cast<int>(S.width), static_cast<int>(S.height), static_cast<int>(S.depth), -100, 2,
                           0, 0, 0, 0, 0);
    normalise(I, target_min, target_range);
    Kelm<T> Q;
    if (has_mask)
      guide.get_resize(static_cast<int>(ws), static_cast<int>(hs), static_cast<int>(ds), -100, 1, 0, 0, 0, 0, 0)
          .move_to(Q);

    // The field at this scale: the coarser one scaled up, the guide, or 0.
    if (!W.is_empty()) {
      for (std::uint64_t k = 0, n = W.size(); k < n; ++k) W.data[k] *= 1.5f;
      W.resize(static_cast<int>(ws), static_cast<int>(hs), static_cast<int>(ds), -100, 3, 0, 0, 0, 0, 0);
    } else if (!guide.is_empty()) {
      guide.get_shared_channels(0, dims - 1)
          .get_resize(static_cast<int>(ws), static_cast<int>(hs), static_cast<int>(ds), -100, 2, 0, 0, 0, 0, 0)
          .move_to(W);
    } else {
      Kelm<T>(ws, hs, ds, dims, T(0)).move_to(W);
    }

    // Only channel 0 of the gradients is read: differentiate that channel.
    const KelmList<T> G = (is_backward ? S : I).get_shared_channels(0, 0).get_gradient(nullptr, 3);
    const std::atomic<bool>& abort_flag = kelm::abort_flag();
    if (!iteration_max) continue;

    const std::uint64_t wh = static_cast<std::uint64_t>(ws) * hs, whd = wh * ds;
    const float points = static_cast<float>(whd);
    // A volume whose scale has a single slice has no z derivative: its z
    // component is driven by the regularisation alone.
    const unsigned int nb_gradients = std::min(dims, G.width);
    auto at = [is_3d](const Kelm<T>& img, const float X, const float Y, const float Z, const unsigned int c) {
      return is_3d ? img.linear_atXYZ_clamped(X, Y, Z, c) : img.linear_atXY_clamped(X, Y, 0, c);
    };
    float dt = 2, previous_energy = FLT_MAX;
    for (unsigned int k = 0; k < iteration_max; ++k) {
      if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
      float energy = 0;
      // In 3D the guide pins the whole volume after the first row; from then
      // on only the row just swept can have moved off its pinned values.
      bool is_volume_pinned = false;
      for (unsigned int z = 0; z < ds; ++z) {
        const std::int64_t dzm = z ? -static_cast<std::int64_t>(wh) : 0,
                           dzp = z + 1 < ds ? static_cast<std::int64_t>(wh) : 0;
        for (unsigned int y = 0; y < hs; ++y) {
          if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
          const std::int64_t dym = y ? -static_cast<std::int64_t>(ws) : 0,
                             dyp = y + 1 < hs ? static_cast<std::int64_t>(ws) : 0;
          const std::uint64_t row = static_cast<std::uint64_t>(y) * ws + static_cast<std::uint64_t>(z) * wh;
          for (unsigned int x = 0; x < ws; ++x) {
            const std::int64_t dxm = x ? -1 : 0, dxp = x + 1 < ws ? 1 : 0;
            const std::uint64_t o = row + x;
            float* const w0 = W.data + o;
            const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
            const float u0 = w0[0], u1 = w0[whd], u2 = is_3d ? w0[2 * whd] : 0.0f;
            const float X = is_backward ? fx - u0 : fx + u0, Y = is_backward ? fy - u1 : fy + u1,
                        Z = is_3d ? (is_backward ? fz - u2 : fz + u2) : 0.0f;
            float r = 0;
            for (unsigned int c = 0; c < spectrum; ++c)
              r += is_backward ? at(S, X, Y, Z, c) - I.data[o + c * whd] : S.data[o + c * whd] - at(I, X, Y, Z, c);
            float R = 0;
            for (unsigned int j = 0; j < dims; ++j) {
              const float g = j < nb_gradients ? at(G[j], X, Y, Z, 0) : 0.0f;
              float* const p = w0 + j * whd;
              const float wpx = p[dxm], wnx = p[dxp], wpy = p[dym], wny = p[dyp];
              const float wpz = is_3d ? p[dzm] : 0.0f, wnz = is_3d ? p[dzp] : 0.0f;
              const float ix = (wnx - wpx) / 2, iy = (wny - wpy) / 2, iz = (wnz - wpz) / 2;
              if (is_isotropic) {
                const float L = is_3d ? wpx + wnx + wpy + wny + wpz + wnz : wpx + wnx + wpy + wny;
                *p = (*p + dt * (weight * L + r * g)) / (1 + (is_3d ? 6 : 4) * weight * dt);
                R += is_3d ? ix * ix + iy * iy + iz * iz : ix * ix + iy * iy;
              } else {
                const float N2 = is_3d ? ix * ix + iy * iy + iz * iz : ix * ix + iy * iy, N = std::sqrt(N2),
                            D = N2 * N + 1e-5f;
                const float wx = (N2 - ix * ix) / D, wy = (N2 - iy * iy) / D;
                const float Mxy = (p[dxp + dyp] + p[dxm + dym] - p[dxp + dym] - p[dxm + dyp]) / 4;
                float L, sum_w;
                if (is_3d) {
                  const float wz = (N2 - iz * iz) / D;
                  const float Mxz = (p[dxp + dzp] + p[dxm + dzm] - p[dxp + dzm] - p[dxm + dzp]) / 4,
                              Myz = (p[dyp + dzp] + p[dym + dzm] - p[dyp + dzm] - p[dym + dzp]) / 4;
                  L = wx * (wnx + wpx) + wy * (wny + wpy) + wz * (wnz + wpz) + (-2 * ix * iy / D) * Mxy +
                      (-2 * ix * iz / D) * Mxz + (-2 * iy * iz / D) * Myz;
                  sum_w = wx + wy + wz;
                } else {
                  L = wx * (wnx + wpx) + wy * (wny + wpy) + (-2 * ix * iy / D) * Mxy;
                  sum_w = wx + wy;
                }
                *p = (*p + dt * (weight * L + r * g)) / (1 + 2 * weight * dt * sum_w);
                R += N;
              }
            }
            // Keep the warped position inside the full-size image.
            const float lo0 = is_backward ? fx - full_w : -fx, hi0 = is_backward ? fx : full_w - fx;
            const float lo1 = is_backward ? fy - full_h : -fy, hi1 = is_backward ? fy : full_h - fy;
            w0[0] = std::min(std::max(w0[0], lo0), hi0);
            w0[whd] = std::min(std::max(w0[whd], lo1), hi1);
            if (is_3d) {
              const float lo2 = is_backward ? fz - full_d : -fz, hi2 = is_backward ? fz : full_d - fz;
              w0[2 * whd] = std::min(std::max(w0[2 * whd], lo2), hi2);
            }
            energy += weight * R + r * r;
          }
          if (has_mask) {
            if (is_3d && !is_volume_pinned) {
              pin_to_guide(W, Q, dims, f, 0, whd);
              is_volume_pinned = true;
            } else {
              pin_to_guide(W, Q, dims, f, row, row + ws);
            }
          }
        }
      }
      const float delta = (energy - previous_energy) / points;
      if (delta <= 0 && -delta < threshold) break;
      if (delta > 0) dt /= 2;
      previous_energy = energy;
    }
  }
  return W;
}

template<typename T>
Kelm<T>& Kelm<T>::displacement(const Kelm<T>& source, const float smoothness, const float precision,
                               const unsigned int nb_scales, const unsigned int iteration_max, const bool is_backward,
                               const Kelm<T>& guide) {
  if (is_empty() || source.is_empty()) return *this;
  return get_displacement(source, smoothness, precision, nb_scales, iteration_max, is_backward, guide).move_to(*this);
}

}  // namespace kelm_library
