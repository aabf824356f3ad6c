// Cropping of Kelm<T>: a box between two corners, with zero, nearest-edge,
// periodic or mirror values outside the image, and the in-place crop.
// Included only by instantiation units.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/geometry/block_copy_impl.h"

namespace kelm_library {

namespace kelm {
namespace crop_detail {

// Source index of coordinate v along an axis of n values (n > 0).
inline unsigned int map_index(std::int64_t v, unsigned int n, unsigned int boundary_conditions) {
  const std::int64_t sn = n;
  if (boundary_conditions == 1) return static_cast<unsigned int>(v < 0 ? 0 : v >= sn ? sn - 1 : v);
  if (boundary_conditions == 2) {
    const std::int64_t r = v % sn;
    return static_cast<unsigned int>(r < 0 ? r + sn : r);
  }
  const std::int64_t period = 2 * sn, r = v % period, m = r < 0 ? r + period : r;
  return static_cast<unsigned int>(m < sn ? m : period - 1 - m);
}

}  // namespace crop_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                          unsigned int boundary_conditions) const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "crop(): Empty instance.", KELM_INSTANCE_ARGS);
  const int nx0 = x0 < x1 ? x0 : x1, nx1 = x0 < x1 ? x1 : x0, ny0 = y0 < y1 ? y0 : y1, ny1 = y0 < y1 ? y1 : y0,
            nz0 = z0 < z1 ? z0 : z1, nz1 = z0 < z1 ? z1 : z0, nc0 = c0 < c1 ? c0 : c1, nc1 = c0 < c1 ? c1 : c0;
  Kelm<T> res(static_cast<unsigned int>(nx1) - static_cast<unsigned int>(nx0) + 1U,
              static_cast<unsigned int>(ny1) - static_cast<unsigned int>(ny0) + 1U,
              static_cast<unsigned int>(nz1) - static_cast<unsigned int>(nz0) + 1U,
              static_cast<unsigned int>(nc1) - static_cast<unsigned int>(nc0) + 1U);
  if (res.is_empty()) return res;
  const bool is_inside = nx0 >= 0 && ny0 >= 0 && nz0 >= 0 && nc0 >= 0 && nx1 < static_cast<std::int64_t>(width) &&
                         ny1 < static_cast<std::int64_t>(height) && nz1 < static_cast<std::int64_t>(depth) &&
                         nc1 < static_cast<std::int64_t>(spectrum);
  const bool is_mapped = boundary_conditions >= 1 && boundary_conditions <= 3;
  if (is_inside || !is_mapped) {
    if (!is_inside) std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(res.size() * sizeof(T)));
    kelm::geometry_detail::copy_block(res, *this, -static_cast<std::int64_t>(nx0), -static_cast<std::int64_t>(ny0),
                                      -static_cast<std::int64_t>(nz0), -static_cast<std::int64_t>(nc0));
    return res;
  }
  T* ptrd = res.data;
  for (unsigned int c = 0; c < res.spectrum; ++c) {
    const unsigned int sc = kelm::crop_detail::map_index(static_cast<std::int64_t>(nc0) + c, spectrum, boundary_conditions);
    for (unsigned int z = 0; z < res.depth; ++z) {
      const unsigned int sz = kelm::crop_detail::map_index(static_cast<std::int64_t>(nz0) + z, depth, boundary_conditions);
      for (unsigned int y = 0; y < res.height; ++y) {
        const unsigned int sy =
            kelm::crop_detail::map_index(static_cast<std::int64_t>(ny0) + y, height, boundary_conditions);
        const T* const ptrs = data + offset(0, sy, sz, sc);
        for (unsigned int x = 0; x < res.width; ++x)
          *ptrd++ = ptrs[kelm::crop_detail::map_index(static_cast<std::int64_t>(nx0) + x, width, boundary_conditions)];
      }
    }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                       unsigned int boundary_conditions) {
  return get_crop(x0, y0, z0, c0, x1, y1, z1, c1, boundary_conditions).move_to(*this);
}

}  // namespace kelm_library
