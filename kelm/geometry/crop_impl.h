// Cropping of Kelm<T>: a box between two corners, with zero, nearest-edge,
// periodic or mirror values outside the image; the in-place crop and the
// keepers of one axis range; the two-dimensional patch crop. Included only
// by instantiation units and by implementation headers built on cropping.
// Mirrored runs of 4- and 8-byte values are copied a vector at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/blit_core.h"
#include "kelm/geometry/boundary_impl.h"
#include "kelm/geometry/reverse_impl.h"

namespace kelm_library {

namespace kelm {
namespace crop_detail {

// Fills the n result values of one row from the source row srow of w values,
// starting at position start, with boundary code 1, 2 or 3. Runs of
// consecutive source values are block copies.
template<typename T>
void map_row(T* d, const T* srow, std::int64_t start, std::int64_t n, std::int64_t w, unsigned int boundary) {
  using namespace kelm::geometry_detail;
  // Nearest edge: left copies of the first value, then the overlap [b, e) with the row, then
  // copies of the last value. With w = 5, start = -2, n = 10: left = 2, five values are copied,
  // and the last three places repeat srow[4].
  if (boundary == 1) {
    const std::int64_t left = std::min(n, std::max<std::int64_t>(0, -start));
    std::fill(d, d + left, srow[0]);
    const std::int64_t b = std::max<std::int64_t>(start, 0), e = std::min(start + n, w);
    if (e > b) {
      std::memcpy(static_cast<void*>(d + left), static_cast<const void*>(srow + b), static_cast<std::size_t>(e - b) * sizeof(T));
    }
    // A range wholly past the right end has left = 0 and no overlap, so done is 0 and the last
    // value fills the row. One wholly before the start has left = n, which leaves nothing to fill
    // here.
    const std::int64_t done = left + (e > b ? e - b : 0);
    std::fill(d + done, d + n, srow[w - 1]);
    return;
  }
  if (boundary == 2) {
    // Only the first run can start inside the row; later ones restart at 0. With w = 5, start =
    // -2, n = 9, sx is 3 and the runs are 2, 5 and 2 values long.
    std::int64_t sx = periodic_index(start, w);
    while (n > 0) {
      const std::int64_t run = std::min(n, w - sx);
      std::memcpy(static_cast<void*>(d), static_cast<const void*>(srow + sx), static_cast<std::size_t>(run) * sizeof(T));
      d += run;
      n -= run;
      sx = 0;
    }
    return;
  }
  // The mirror repeats every 2w positions: m below w reads forward, the rest backward, so edge
  // values appear twice. With w = 4, start = -3, n = 9, m starts at 5 and the indices read are 2 1
  // 0, 0 1 2 3, 3 2.
  const std::int64_t w2 = 2 * w;
  std::int64_t m = periodic_index(start, w2);
  while (n > 0) {
    if (m < w) {  // forward run
      const std::int64_t run = std::min(n, w - m);
      std::memcpy(static_cast<void*>(d), static_cast<const void*>(srow + m), static_cast<std::size_t>(run) * sizeof(T));
      d += run;
      n -= run;
      m += run;
    } else {  // backward run, from index 2w - 1 - m down to 0
      const std::int64_t idx = w2 - 1 - m, run = std::min(n, idx + 1);
      // The values needed are idx down to idx - run + 1, so the reversing copy gets the lowest of
      // these addresses. Other value sizes take the plain loop.
      if constexpr (sizeof(T) == 4 || sizeof(T) == 8)
        kelm::reverse_detail::copy_reversed(d, srow + (idx - run + 1), static_cast<std::uint64_t>(run), sizeof(T));
      else
        for (std::int64_t i = 0; i < run; ++i) d[i] = srow[idx - i];
      d += run;
      n -= run;
      m += run;
      // Only a backward run can reach 2w, since a forward run stops at w at the latest; without
      // the wrap the next idx would be -1.
      if (m == w2) m = 0;
    }
  }
}

// Both ends belong to the range, hence the + 1.
inline std::int64_t box_length(std::int64_t a, std::int64_t b) { return b - a + 1; }

}  // namespace crop_detail

namespace geometry_detail {

// The box (x0..x1, y0..y1, z0..z1, c0..c1), corners ordered, of a non-empty
// image. 64-bit corners, so that callers with shifted boxes never overflow.
template<typename T>
Kelm<T> crop_box(const Kelm<T>& src, std::int64_t x0, std::int64_t y0, std::int64_t z0, std::int64_t c0,
                 std::int64_t x1, std::int64_t y1, std::int64_t z1, std::int64_t c1, unsigned int boundary_conditions) {
  using kelm::crop_detail::box_length;
  const std::int64_t lx = box_length(x0, x1), ly = box_length(y0, y1), lz = box_length(z0, z1),
                     lc = box_length(c0, c1);
  // The largest size an axis can hold. Corners spanning the whole int range give 2^32, which the
  // casts below would turn into 0, so the test must come first.
  const std::int64_t lim = 0xFFFFFFFFLL;
  if (lx > lim || ly > lim || lz > lim || lc > lim)
    throw_oversize(src, "crop", static_cast<std::uint64_t>(lx), static_cast<std::uint64_t>(ly),
                   static_cast<std::uint64_t>(lz), static_cast<std::uint64_t>(lc));
  Kelm<T> res(static_cast<unsigned int>(lx), static_cast<unsigned int>(ly), static_cast<unsigned int>(lz),
              static_cast<unsigned int>(lc));
  const std::int64_t W = src.width, H = src.height, D = src.depth, S = src.spectrum;
  // One test per side is enough because the corners are ordered.
  const bool is_inside = x0 >= 0 && y0 >= 0 && z0 >= 0 && c0 >= 0 && x1 < W && y1 < H && z1 < D && c1 < S;
  const bool is_mapped = boundary_conditions >= 1 && boundary_conditions <= 3;
  if (is_inside || !is_mapped) {
    // A box reaching outside starts from zeros.
    if (!is_inside) std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(res.size() * sizeof(T)));
    // The source origin lands at minus the low corner: x0 = -2 puts source column 0 at result
    // column 2.
    kelm::blit_detail::blit(res, -x0, -y0, -z0, -c0, src, 1);
    return res;
  }
  // The result is filled in buffer order, one row of lx values at a time. Channel, slice and row
  // are mapped here, once per row at most; map_row handles x.
  T* ptrd = res.data;
  Abort_poll poll;
  for (std::int64_t c = 0; c < lc; ++c) {
    const std::int64_t sc = map_index(c0 + c, S, boundary_conditions);
    for (std::int64_t z = 0; z < lz; ++z) {
      const std::int64_t sz = map_index(z0 + z, D, boundary_conditions);
      for (std::int64_t y = 0; y < ly; ++y, ptrd += lx) {
        poll(static_cast<uint64>(lx));
        const std::int64_t sy = map_index(y0 + y, H, boundary_conditions);
        const T* const srow = src.data + (sy + H * (sz + D * sc)) * W;
        kelm::crop_detail::map_row(ptrd, srow, x0, lx, W, boundary_conditions);
      }
    }
  }
  return res;
}

}  // namespace geometry_detail
}  // namespace kelm

// Sorts the corners per axis, as crop_box requires. An empty image is refused first because the
// mappings divide by the axis sizes.
template<typename T>
Kelm<T> Kelm<T>::get_crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                          unsigned int boundary_conditions) const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "crop(): Empty instance.", KELM_INSTANCE_ARGS);
  return kelm::geometry_detail::crop_box(*this, std::min(x0, x1), std::min(y0, y1), std::min(z0, z1),
                                         std::min(c0, c1), std::max(x0, x1), std::max(y0, y1), std::max(z0, z1),
                                         std::max(c0, c1), boundary_conditions);
}

// The result is complete before it replaces this image, so the source stays readable throughout,
// and a crop that throws leaves the image as it was.
template<typename T>
Kelm<T>& Kelm<T>::crop(int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1,
                       unsigned int boundary_conditions) {
  return get_crop(x0, y0, z0, c0, x1, y1, z1, c1, boundary_conditions).move_to(*this);
}

// The range may reach outside and so widen the image: columns(-1, 4) on a width of 4 gives 6
// columns, the outer two zero. An empty image throws, through crop().
template<typename T>
Kelm<T>& Kelm<T>::columns(int x0, int x1) {
  return crop(x0, 0, 0, 0, x1, static_cast<int>(height) - 1, static_cast<int>(depth) - 1,
              static_cast<int>(spectrum) - 1, 0);
}

template<typename T>
Kelm<T>& Kelm<T>::rows(int y0, int y1) {
  return crop(0, y0, 0, 0, static_cast<int>(width) - 1, y1, static_cast<int>(depth) - 1,
              static_cast<int>(spectrum) - 1, 0);
}

// Equal arguments keep a single slice.
template<typename T>
Kelm<T>& Kelm<T>::slices(int z0, int z1) {
  return crop(0, 0, z0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1, z1,
              static_cast<int>(spectrum) - 1, 0);
}

template<typename T>
Kelm<T>& Kelm<T>::channels(int c0, int c1) {
  return crop(0, 0, 0, c0, static_cast<int>(width) - 1, static_cast<int>(height) - 1, static_cast<int>(depth) - 1,
              c1, 0);
}

// Unlike the eight-corner overload, an empty image gives an empty result, and the boundary codes
// have other meanings.
template<typename T>
Kelm<T> Kelm<T>::get_crop(int x0, int y0, int x1, int y1, unsigned int boundary_conditions) const {
  if (is_empty()) return Kelm<T>();
  const std::int64_t nx0 = std::min(x0, x1), nx1 = std::max(x0, x1), ny0 = std::min(y0, y1),
                     ny1 = std::max(y0, y1);
  const std::int64_t lx = nx1 - nx0 + 1, ly = ny1 - ny0 + 1;
  // Tested before the casts to 32 bits, as in crop_box.
  if (lx > 0xFFFFFFFFLL || ly > 0xFFFFFFFFLL)
    kelm::geometry_detail::throw_oversize(*this, "crop", static_cast<std::uint64_t>(lx),
                                          static_cast<std::uint64_t>(ly), 1, spectrum);
  Kelm<T> res(static_cast<unsigned int>(lx), static_cast<unsigned int>(ly), 1, spectrum);
  const bool is_inside = nx0 >= 0 && ny0 >= 0 && nx1 < static_cast<std::int64_t>(width) &&
                         ny1 < static_cast<std::int64_t>(height);
  if (is_inside || boundary_conditions < 2) {
    if (!is_inside) {
      // Here the code itself, 0 or 1, is the fill value.
      const T value = static_cast<T>(boundary_conditions);
      std::fill(res.data, res.data + res.size(), value);
    }
    kelm::blit_detail::blit(res, -nx0, -ny0, 0, 0, *this, 1);
    return res;
  }
  T* ptrd = res.data;
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c)
    for (std::int64_t y = 0; y < ly; ++y, ptrd += lx) {
      poll(static_cast<uint64>(lx));
      const std::int64_t sy = kelm::geometry_detail::clamp_index(ny0 + y, height);
      // The code passed on is a fixed 1: every code from 2 up means nearest edge here, whereas
      // map_row would take 2 as periodic and others as mirror.
      kelm::crop_detail::map_row(ptrd, data + offset(0, static_cast<unsigned int>(sy), 0, c), nx0, lx, width, 1);
    }
  return res;
}

}  // namespace kelm_library
