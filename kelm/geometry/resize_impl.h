// Resizing of Kelm<T>: the common frame of get_resize() (centering check,
// size rules, shortcuts, interpolation check, dispatch to the modes), the
// raw mode (-1) and the in-place resize(). The modes live in the other
// resize_*_impl.h headers. Included only by instantiation units.
#pragma once

#include <cstring>

#include "kelm/core/image.h"
#include "kelm/geometry/boundary_impl.h"
#include "kelm/geometry/resize_average_impl.h"
#include "kelm/geometry/resize_cubic_impl.h"
#include "kelm/geometry/resize_grid_impl.h"
#include "kelm/geometry/resize_lanczos_impl.h"
#include "kelm/geometry/resize_linear_impl.h"
#include "kelm/geometry/resize_nearest_impl.h"
#include "kelm/geometry/resize_none_impl.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Final size of one axis: r > 0 is the size, -p is p percent of n (product
// and quotient in 64 bits), and a result of 0 becomes 1.
inline uint64 final_size(int r, unsigned int n) {
  std::int64_t s;
  if (r > 0) s = r;
  else s = (-static_cast<std::int64_t>(r)) * static_cast<std::int64_t>(n) / 100;
  return s <= 0 ? 1 : static_cast<uint64>(s);
}

// The four final sizes; a size that no image can hold fails as an
// allocation would.
template<typename T>
void final_sizes(const Kelm<T>& img, int size_x, int size_y, int size_z, int size_c, unsigned int sizes[4]) {
  const uint64 s[4] = { final_size(size_x, img.width), final_size(size_y, img.height),
                        final_size(size_z, img.depth), final_size(size_c, img.spectrum) };
  if (s[0] > 0xFFFFFFFFULL || s[1] > 0xFFFFFFFFULL || s[2] > 0xFFFFFFFFULL || s[3] > 0xFFFFFFFFULL)
    kelm::geometry_detail::throw_oversize(img, "resize", s[0], s[1], s[2], s[3]);
  for (int a = 0; a < 4; ++a) sizes[a] = static_cast<unsigned int>(s[a]);
}

// Each factor must lie in [0,1]; a NaN factor fails too.
template<typename T>
void check_centering(const Kelm<T>& src, float cx, float cy, float cz, float cc) {
  if (!(cx >= 0 && cx <= 1) || !(cy >= 0 && cy <= 1) || !(cz >= 0 && cz <= 1) || !(cc >= 0 && cc <= 1))
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::resize(): Specified centering "
                                "arguments (%g,%g,%g,%g) are outside range [0,1].",
                                src.width, src.height, src.depth, src.spectrum, static_cast<const void*>(src.data),
                                kelm::shared_word(src.is_shared), Kelm<T>::pixel_type(), static_cast<double>(cx),
                                static_cast<double>(cy), static_cast<double>(cz), static_cast<double>(cc));
}

// Steps shared by get_resize() and resize() once the final sizes are known
// (each at least 1): centering check, unchanged size, empty source,
// interpolation check and the modes.
template<typename T>
Kelm<T> resized(const Kelm<T>& src, const unsigned int sizes[4], int interpolation, unsigned int boundary_conditions,
                float cx, float cy, float cz, float cc) {
  check_centering(src, cx, cy, cz, cc);
  const unsigned int sx = sizes[0], sy = sizes[1], sz = sizes[2], sc = sizes[3];
  if (sx == src.width && sy == src.height && sz == src.depth && sc == src.spectrum) return Kelm<T>(src, false);
  if (src.is_empty()) return Kelm<T>(sx, sy, sz, sc, T(0));
  switch (interpolation) {
    case -1: {
      // Raw: the buffer as a flat sequence, cut or extended with zeros.
      Kelm<T> res;
      res.assign(sx, sy, sz, sc);
      const uint64 n_new = res.size(), n_old = src.size(), n = n_new < n_old ? n_new : n_old;
      std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(n_new * sizeof(T)));
      std::memcpy(static_cast<void*>(res.data), src.data, static_cast<std::size_t>(n * sizeof(T)));
      return res;
    }
    case 0: return resize_none(src, sx, sy, sz, sc, boundary_conditions, cx, cy, cz, cc);
    case 1: return resize_nearest(src, sx, sy, sz, sc);
    case 2: return resize_average(src, sx, sy, sz, sc);
    case 3: return resize_separable<T, linear_kernel<T>>(src, sizes, boundary_conditions);
    case 4: {
      const float centering[4] = { cx, cy, cz, cc };
      return resize_grid(src, sizes, centering);
    }
    case 5: return resize_separable<T, cubic_kernel<T>>(src, sizes, boundary_conditions);
    case 6: return resize_separable<T, lanczos_kernel<T>>(src, sizes, boundary_conditions);
    default:
      throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::resize(): Invalid specified "
                                  "interpolation %d (should be { -1=raw | 0=none | 1=nearest | 2=average | "
                                  "3=linear | 4=grid | 5=cubic | 6=lanczos }).",
                                  src.width, src.height, src.depth, src.spectrum, static_cast<const void*>(src.data),
                                  kelm::shared_word(src.is_shared), Kelm<T>::pixel_type(), interpolation);
  }
}

}  // namespace resize_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_resize(int size_x, int size_y, int size_z, int size_c, int interpolation,
                            unsigned int boundary_conditions, float centering_x, float centering_y,
                            float centering_z, float centering_c) const {
  using namespace kelm::resize_detail;
  // The centering factors are checked first, also for an empty request.
  check_centering(*this, centering_x, centering_y, centering_z, centering_c);
  if (!size_x || !size_y || !size_z || !size_c) return Kelm<T>();
  unsigned int sizes[4];
  final_sizes(*this, size_x, size_y, size_z, size_c, sizes);
  return resized(*this, sizes, interpolation, boundary_conditions, centering_x, centering_y, centering_z,
                 centering_c);
}

template<typename T>
Kelm<T>& Kelm<T>::resize(int size_x, int size_y, int size_z, int size_c, int interpolation,
                         unsigned int boundary_conditions, float centering_x, float centering_y, float centering_z,
                         float centering_c) {
  using namespace kelm::resize_detail;
  if (!size_x || !size_y || !size_z || !size_c) return assign();
  unsigned int sizes[4];
  final_sizes(*this, size_x, size_y, size_z, size_c, sizes);
  const unsigned int sx = sizes[0], sy = sizes[1], sz = sizes[2], sc = sizes[3];
  if (sx == width && sy == height && sz == depth && sc == spectrum) return *this;
  if (is_empty()) {
    assign(sx, sy, sz, sc);
    std::memset(static_cast<void*>(data), 0, static_cast<std::size_t>(size() * sizeof(T)));
    return *this;
  }
  uint64 n = 0;
  if (interpolation == -1 && kelm::checked_size(sx, sy, sz, sc, n) && n == size()) {
    width = sx; height = sy; depth = sz; spectrum = sc;
    return *this;
  }
  Kelm<T> res = resized(*this, sizes, interpolation, boundary_conditions, centering_x, centering_y, centering_z,
                        centering_c);
  if (is_shared) assign(res.data, res.width, res.height, res.depth, res.spectrum);
  else res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
