// The gradients of Kelm<float>: first derivatives along x, y (and z) by
// finite differences, the Sobel and rotation-invariant 3 x 3 kernels, or the
// first-order recursive filters. Neighbours outside the image are read as
// the nearest pixel inside. Included only by instantiation units.
#pragma once

#include <cmath>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "kelm/filters/neighbours.h"

namespace kelm_library {

namespace kelm {
namespace gradients_detail {

using filters_detail::next_of;
using filters_detail::previous_of;
using filters_detail::row_window;

enum scheme_kind { backward = -1, centred = 0, forward = 1, sobel = 2, rotation_invariant = 3 };

// The x and y derivatives of one plane of W x H values.
template<int scheme>
void gradient_plane(const float* const src, const unsigned int W, const unsigned int H, float* const gx,
                    float* const gy) {
  // Weights of the rotation-invariant kernel: 4a + 2b = 1.
  const float sqrt2 = std::sqrt(2.0f), a = 0.25f * (2.0f - sqrt2), b = 0.5f * (sqrt2 - 1.0f);
  Abort_poll poll;
  for (unsigned int y = 0; y < H; ++y) {
    poll(W);
    row_window m, c, p;  // rows y - 1, y and y + 1
    m.start(src + static_cast<uint64>(previous_of(y)) * W, W);
    c.start(src + static_cast<uint64>(y) * W, W);
    p.start(src + static_cast<uint64>(next_of(y, H)) * W, W);
    float* const ox = gx + static_cast<uint64>(y) * W;
    float* const oy = gy + static_cast<uint64>(y) * W;
    for (unsigned int x = 0; x < W; ++x) {
      if constexpr (scheme == backward) {
        ox[x] = c.centre - c.prev;
        oy[x] = c.centre - m.centre;
      } else if constexpr (scheme == forward) {
        ox[x] = c.next - c.centre;
        oy[x] = p.centre - c.centre;
      } else if constexpr (scheme == sobel) {
        ox[x] = m.next + 2 * c.next + p.next - m.prev - 2 * c.prev - p.prev;
        oy[x] = p.prev + 2 * p.centre + p.next - m.prev - 2 * m.centre - m.next;
      } else if constexpr (scheme == rotation_invariant) {
        ox[x] = a * (m.next + p.next - m.prev - p.prev) + b * (c.next - c.prev);
        oy[x] = a * (p.prev + p.next - m.prev - m.next) + b * (p.centre - m.centre);
      } else {
        ox[x] = (c.next - c.prev) * 0.5f;
        oy[x] = (p.centre - m.centre) * 0.5f;
      }
      m.advance(x);
      c.advance(x);
      p.advance(x);
    }
  }
}

// The x, y and z derivatives of one channel of W x H x D values (the
// rotation-invariant and Sobel schemes take centred differences here).
template<int scheme>
void gradient_volume(const float* const src, const unsigned int W, const unsigned int H, const unsigned int D,
                     float* const gx, float* const gy, float* const gz) {
  const uint64 slice = static_cast<uint64>(W) * H;
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const float* const plane = src + z * slice;
    const float* const plane_before = src + previous_of(z) * slice;
    const float* const plane_after = src + next_of(z, D) * slice;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const uint64 row = static_cast<uint64>(y) * W;
      const float* const ym = plane + static_cast<uint64>(previous_of(y)) * W;
      const float* const yp = plane + static_cast<uint64>(next_of(y, H)) * W;
      const float* const zm = plane_before + row;
      const float* const zp = plane_after + row;
      const uint64 out = z * slice + row;
      row_window c;
      c.start(plane + row, W);
      for (unsigned int x = 0; x < W; ++x) {
        if constexpr (scheme == backward) {
          gx[out + x] = c.centre - c.prev;
          gy[out + x] = c.centre - ym[x];
          gz[out + x] = c.centre - zm[x];
        } else if constexpr (scheme == forward) {
          gx[out + x] = c.next - c.centre;
          gy[out + x] = yp[x] - c.centre;
          gz[out + x] = zp[x] - c.centre;
        } else {
          gx[out + x] = (c.next - c.prev) * 0.5f;
          gy[out + x] = (yp[x] - ym[x]) * 0.5f;
          gz[out + x] = (zp[x] - zm[x]) * 0.5f;
        }
        c.advance(x);
      }
    }
  }
}

// Fills the working images g[0], g[1] (and g[2] in 3D) of img's sizes by a
// finite-difference scheme.
template<int scheme>
void finite_differences(const Kelm<float>& img, const bool is_3d, Kelm<float>* const g) {
  const unsigned int W = img.width, H = img.height, D = img.depth;
  const uint64 slice = static_cast<uint64>(W) * H, channel = slice * D;
  for (unsigned int c = 0; c < img.spectrum; ++c) {
    const uint64 off = c * channel;
    if (is_3d) {
      gradient_volume<scheme>(img.data + off, W, H, D, g[0].data + off, g[1].data + off, g[2].data + off);
    } else {
      for (unsigned int z = 0; z < D; ++z) {
        const uint64 o = off + z * slice;
        gradient_plane<scheme>(img.data + o, W, H, g[0].data + o, g[1].data + o);
      }
    }
  }
}

}  // namespace gradients_detail
}  // namespace kelm

template<typename T>
KelmList<T> Kelm<T>::get_gradient(const char* const axes, const int scheme) const {
  using namespace kelm::gradients_detail;
  // The axes first: an invalid letter stops everything before any work.
  bool is_3d = false;
  if (axes) {
    for (const char* p = axes; *p; ++p) {
      const char a = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p;
      if (a == 'z') is_3d = true;
      else if (a != 'x' && a != 'y')
        throw KelmArgumentException(KELM_INSTANCE "get_gradient(): Invalid specified axis '%c'.", KELM_INSTANCE_ARGS,
                                    a);
    }
  } else {
    is_3d = depth > 1;
  }

  const unsigned int n = is_3d ? 3 : 2;
  KelmList<T> grad(n);
  if (scheme == 4 || scheme == 5) {
    // The first-order recursive filter at its smallest scale, on a copy per
    // axis, with nearest-edge continuation.
    static const char axis_letters[3] = { 'x', 'y', 'z' };
    for (unsigned int k = 0; k < n; ++k) {
      Kelm<T> g(*this, false);
      if (scheme == 4) g.deriche(0, 1, axis_letters[k], true);
      else g.vanvliet(0, 1, axis_letters[k], true);
      g.move_to(grad[k]);
    }
  } else {
    for (unsigned int k = 0; k < n; ++k) grad[k].assign(width, height, depth, spectrum);
    if (!is_empty()) {
      switch (scheme) {
        case -1: finite_differences<backward>(*this, is_3d, grad.data); break;
        case 1: finite_differences<forward>(*this, is_3d, grad.data); break;
        case 2:
          if (is_3d) finite_differences<centred>(*this, is_3d, grad.data);
          else finite_differences<sobel>(*this, is_3d, grad.data);
          break;
        case 3:
          if (is_3d) finite_differences<centred>(*this, is_3d, grad.data);
          else finite_differences<rotation_invariant>(*this, is_3d, grad.data);
          break;
        default: finite_differences<centred>(*this, is_3d, grad.data); break;
      }
    }
  }
  if (!axes) return grad;

  // One copy per letter, in the letters' order.
  KelmList<T> res;
  const std::size_t count = std::strlen(axes);
  if (!count) return res;
  res.assign(static_cast<unsigned int>(count));
  for (std::size_t k = 0; k < count; ++k) {
    const char a = axes[k];
    const Kelm<T>& g = grad[a == 'x' || a == 'X' ? 0 : a == 'y' || a == 'Y' ? 1 : 2];
    res[static_cast<unsigned int>(k)].assign(g.data, g.width, g.height, g.depth, g.spectrum);
  }
  return res;
}

}  // namespace kelm_library
