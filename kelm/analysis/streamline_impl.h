// Streamlines of Kelm<float>: the tracer over a field functor (nearest,
// first-, second- and fourth-order steps, forward or backward, with or
// without orientation) and its image form over 2D and 3D vector fields.
// Included only by instantiation units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cmath>

#include "kelm/analysis/streamline_fields.h"
#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace streamline_detail {

// Nearest whole coordinate, halves away from zero (2.5 gives 3, -2.5 gives
// -3, -0.4 gives 0).
inline float nearest(float v) { return std::trunc(v > 0 ? v + 0.5f : v - 0.5f); }

struct vec3 {
  float x, y, z;
};

}  // namespace streamline_detail
}  // namespace kelm

template<typename T>
template<typename tfunc>
Kelm<T> Kelm<T>::streamline(const tfunc& func, const float x, const float y, const float z, const float L,
                            const float dl, const unsigned int interpolation_type, const bool is_backward_tracking,
                            const bool is_oriented_only, const float x0, const float y0, const float z0,
                            const float x1, const float y1, const float z1) {
  using kelm::streamline_detail::vec3;
  if (dl <= 0)
    throw KelmArgumentException("Kelm<%s>::streamline(): Invalid specified integration length %g (should be >0).",
                                pixel_type(), dl);
  if (L <= 0) return Kelm<T>();
  // A box that is a single point bounds nothing (a NaN corner makes it a box).
  const bool is_bounded = !(x0 == x1 && y0 == y1 && z0 == z1);
  const auto is_outside = [&](const vec3& p) {
    return p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1 || p.z < z0 || p.z > z1;
  };
  if (is_bounded && is_outside(vec3{ x, y, z })) return Kelm<T>();
  // The number of points, in single precision; it must fit the image width.
  const float count = std::floor(L / dl + 1 + 0.5f);
  if (!(count < 4294967296.0f))
    throw KelmArgumentException("Kelm<%s>::streamline(): Invalid specified length %g and integration length %g "
                                "(too many points).",
                                pixel_type(), L, dl);
  const unsigned int n = static_cast<unsigned int>(count);
  Kelm<T> points(n, 3, 1, 1);
  T *const px = points.data, *const py = px + n, *const pz = py + n;
  const std::atomic<bool>& abort = kelm::abort_flag();

  // dl2 = dl / 2 once, in single precision.
  const float dl2 = 0.5f * dl;
  vec3 p{ x, y, z }, q{ dl * func(0, x, y, z), dl * func(1, x, y, z), dl * func(2, x, y, z) };
  // scale * F(at), turned to agree with the previous step q when oriented.
  const auto step = [&](const vec3& at, const float scale) {
    vec3 u{ scale * func(0, at.x, at.y, at.z), scale * func(1, at.x, at.y, at.z), scale * func(2, at.x, at.y, at.z) };
    if (is_oriented_only && u.x * q.x + u.y * q.y + u.z * q.z < 0) u = vec3{ -u.x, -u.y, -u.z };
    return u;
  };
  const auto plus = [](const vec3& a, const vec3& b) { return vec3{ a.x + b.x, a.y + b.y, a.z + b.z }; };
  unsigned int i = 0;
  while (i < n) {
    if (!(i & 1023) && abort.load(std::memory_order_relaxed)) throw KelmAbortException();
    px[i] = p.x;
    py[i] = p.y;
    pz[i] = p.z;
    ++i;
    vec3 s;
    switch (interpolation_type) {
      case 0: {
        using kelm::streamline_detail::nearest;
        s = step(vec3{ nearest(p.x), nearest(p.y), nearest(p.z) }, dl);
        break;
      }
      case 1: s = step(p, dl); break;
      case 2: {
        const vec3 u0 = step(p, dl2);
        s = step(plus(p, u0), dl);
        break;
      }
      default: {
        // Every evaluation point lies half a step from p, the last one too.
        const vec3 u0 = step(p, dl2), u1 = step(plus(p, u0), dl2), u2 = step(plus(p, u1), dl2),
                   u3 = step(plus(p, u2), dl2);
        s = vec3{ (u0.x + u3.x) / 3 + (u1.x + u2.x) / 1.5f, (u0.y + u3.y) / 3 + (u1.y + u2.y) / 1.5f,
                  (u0.z + u3.z) / 3 + (u1.z + u2.z) / 1.5f };
      }
    }
    q = s;
    p = is_backward_tracking ? vec3{ p.x - s.x, p.y - s.y, p.z - s.z } : plus(p, s);
    if (is_bounded && is_outside(p)) break;
  }
  if (i == n) return points;
  // Cut to the stored columns (each row keeps its first i values).
  Kelm<T> res(i, 3, 1, 1);
  std::copy(px, px + i, res.data);
  std::copy(py, py + i, res.data + i);
  std::copy(pz, pz + i, res.data + 2 * static_cast<std::size_t>(i));
  return res;
}

template<typename T>
Kelm<T> Kelm<T>::get_streamline(const float x, const float y, const float z, const float L, const float dl,
                                const unsigned int interpolation_type, const bool is_backward_tracking,
                                const bool is_oriented_only) const {
  if (spectrum != 2 && spectrum != 3)
    throw KelmInstanceException(KELM_INSTANCE "streamline(): Instance is not a 2d or 3d vector field.",
                                KELM_INSTANCE_ARGS);
  const float w1 = static_cast<float>(width) - 1, h1 = static_cast<float>(height) - 1,
              d1 = spectrum == 2 ? 0.0f : static_cast<float>(depth) - 1;
  if (spectrum == 2) {
    if (is_oriented_only)
      return streamline(streamline_functor_2d_oriented(*this), x, y, z, L, dl, interpolation_type,
                        is_backward_tracking, true, 0, 0, 0, w1, h1, d1);
    return streamline(streamline_functor_2d_directed(*this), x, y, z, L, dl, interpolation_type,
                      is_backward_tracking, false, 0, 0, 0, w1, h1, d1);
  }
  if (is_oriented_only)
    return streamline(streamline_functor_3d_oriented(*this), x, y, z, L, dl, interpolation_type,
                      is_backward_tracking, true, 0, 0, 0, w1, h1, d1);
  return streamline(streamline_functor_3d_directed(*this), x, y, z, L, dl, interpolation_type, is_backward_tracking,
                    false, 0, 0, 0, w1, h1, d1);
}

}  // namespace kelm_library
