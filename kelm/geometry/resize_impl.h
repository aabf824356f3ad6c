// Resizing of Kelm<T>: the common frame of get_resize() (centering check,
// size rules, shortcuts, interpolation check), the raw mode (-1), the mode
// without interpolation (0) with its four boundary conditions, and the
// in-place resize(). Included only by instantiation units.
#pragma once

#include <cstring>
#include <vector>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace resize_detail {

// Final size of one axis: r > 0 is the size, -p is p percent of n (integer
// division), and a result of 0 becomes 1. The product is formed in 64 bits;
// a size beyond the 32-bit range saturates (its allocation then fails).
inline unsigned int final_size(int r, unsigned int n) {
  std::int64_t s;
  if (r > 0) s = r;
  else s = (-static_cast<std::int64_t>(r)) * static_cast<std::int64_t>(n) / 100;
  if (s <= 0) s = 1;
  return s > 0xFFFFFFFFLL ? 0xFFFFFFFFU : static_cast<unsigned int>(s);
}

// Offset at which the source's origin lands along one axis: the size
// difference (read as a signed 32-bit value) times the centering factor, both
// in single precision, truncated toward zero.
inline std::int64_t placement_offset(unsigned int n, unsigned int N, float f) {
  const std::int32_t d = static_cast<std::int32_t>(N - n);
  const float p = static_cast<float>(d) * f;
  return kelm::cast<std::int32_t>(p);
}

// Source index of each result index of one axis, or -1 where the zero rule
// leaves 0.
inline std::vector<std::int64_t> axis_map(unsigned int n, unsigned int N, std::int64_t o, unsigned int boundary) {
  std::vector<std::int64_t> map(N);
  const std::int64_t sn = n, n2 = 2 * sn;
  for (std::int64_t v = 0; v < static_cast<std::int64_t>(N); ++v) {
    const std::int64_t s = v - o;
    std::int64_t r;
    switch (boundary) {
      case 1: r = s < 0 ? 0 : s >= sn ? sn - 1 : s; break;
      case 2: r = ((s % sn) + sn) % sn; break;
      case 3: {
        const std::int64_t m = ((s % n2) + n2) % n2;
        r = m < sn ? m : n2 - 1 - m;
        break;
      }
      default: r = (s >= 0 && s < sn) ? s : -1;
    }
    map[static_cast<std::size_t>(v)] = r;
  }
  return map;
}

}  // namespace resize_detail
}  // namespace kelm

namespace kelm {
namespace resize_detail {

template<typename T>
void check_centering(const Kelm<T>& src, float cx, float cy, float cz, float cc) {
  if (cx > 1 || cx < 0 || cy > 1 || cy < 0 || cz > 1 || cz < 0 || cc > 1 || cc < 0)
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
Kelm<T> resized(const Kelm<T>& src, unsigned int sx, unsigned int sy, unsigned int sz, unsigned int sc,
                int interpolation, unsigned int boundary_conditions, float cx, float cy, float cz, float cc) {
  check_centering(src, cx, cy, cz, cc);
  if (sx == src.width && sy == src.height && sz == src.depth && sc == src.spectrum) return Kelm<T>(src, false);
  if (src.is_empty()) return Kelm<T>(sx, sy, sz, sc, T(0));
  if (interpolation < -1 || interpolation > 6)
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::resize(): Invalid specified "
                                "interpolation %d (should be { -1=raw | 0=none | 1=nearest | 2=average | 3=linear | "
                                "4=grid | 5=cubic | 6=lanczos }).",
                                src.width, src.height, src.depth, src.spectrum, static_cast<const void*>(src.data),
                                kelm::shared_word(src.is_shared), Kelm<T>::pixel_type(), interpolation);
  Kelm<T> res;
  if (interpolation == -1) {
    // Raw: the buffer as a flat sequence, cut or extended with zeros.
    res.assign(sx, sy, sz, sc);
    const uint64 n_new = res.size(), n_old = src.size(), n = n_new < n_old ? n_new : n_old;
    std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(n_new * sizeof(T)));
    std::memcpy(static_cast<void*>(res.data), src.data, static_cast<std::size_t>(n * sizeof(T)));
    return res;
  }
  if (interpolation == 0) {
    // No interpolation: the source placed by the centering factors, the
    // uncovered cells set by the boundary condition.
    const unsigned int bc = boundary_conditions >= 1 && boundary_conditions <= 3 ? boundary_conditions : 0;
    const std::vector<std::int64_t> mx = axis_map(src.width, sx, placement_offset(src.width, sx, cx), bc),
                                    my = axis_map(src.height, sy, placement_offset(src.height, sy, cy), bc),
                                    mz = axis_map(src.depth, sz, placement_offset(src.depth, sz, cz), bc),
                                    mc = axis_map(src.spectrum, sc, placement_offset(src.spectrum, sc, cc), bc);
    res.assign(sx, sy, sz, sc);
    T* ptrd = res.data;
    for (unsigned int c = 0; c < sc; ++c)
      for (unsigned int z = 0; z < sz; ++z)
        for (unsigned int y = 0; y < sy; ++y) {
          const std::int64_t yc = my[y], zc = mz[z], ccc = mc[c];
          if (yc < 0 || zc < 0 || ccc < 0) {
            std::memset(static_cast<void*>(ptrd), 0, static_cast<std::size_t>(sx) * sizeof(T));
            ptrd += sx;
            continue;
          }
          const T* const row = src.data + src.offset(0, static_cast<unsigned int>(yc), static_cast<unsigned int>(zc),
                                                     static_cast<unsigned int>(ccc));
          for (unsigned int x = 0; x < sx; ++x, ++ptrd) {
            const std::int64_t xc = mx[x];
            if (xc < 0) std::memset(static_cast<void*>(ptrd), 0, sizeof(T));
            else *ptrd = row[xc];
          }
        }
    return res;
  }
  // The interpolating modes belong to the full resize family.
  throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::resize(): Interpolation %d is not "
                              "available.",
                              src.width, src.height, src.depth, src.spectrum, static_cast<const void*>(src.data),
                              kelm::shared_word(src.is_shared), Kelm<T>::pixel_type(), interpolation);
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
  return resized(*this, final_size(size_x, width), final_size(size_y, height), final_size(size_z, depth),
                 final_size(size_c, spectrum), interpolation, boundary_conditions, centering_x, centering_y,
                 centering_z, centering_c);
}

template<typename T>
Kelm<T>& Kelm<T>::resize(int size_x, int size_y, int size_z, int size_c, int interpolation,
                         unsigned int boundary_conditions, float centering_x, float centering_y, float centering_z,
                         float centering_c) {
  using namespace kelm::resize_detail;
  if (!size_x || !size_y || !size_z || !size_c) return assign();
  const unsigned int sx = final_size(size_x, width), sy = final_size(size_y, height),
                     sz = final_size(size_z, depth), sc = final_size(size_c, spectrum);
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
  Kelm<T> res = resized(*this, sx, sy, sz, sc, interpolation, boundary_conditions, centering_x, centering_y,
                        centering_z, centering_c);
  if (is_shared) assign(res.data, res.width, res.height, res.depth, res.spectrum);
  else res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
