// Copy of a whole image into another one at a given place, clipped to the
// destination: the opaque blit that cropping and appending rely on.
// Included only by implementation headers.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace geometry_detail {

// One axis of the clipped copy: the destination range [d0, d0 + n) and the
// source start s0; false when nothing overlaps.
inline bool clip_axis(std::int64_t at, unsigned int src_size, unsigned int dst_size, std::int64_t& d0,
                      std::int64_t& s0, std::int64_t& n) {
  const std::int64_t lo = at > 0 ? at : 0;
  const std::int64_t end = at + static_cast<std::int64_t>(src_size);
  const std::int64_t hi = end < static_cast<std::int64_t>(dst_size) ? end : static_cast<std::int64_t>(dst_size);
  if (hi <= lo) return false;
  d0 = lo;
  s0 = lo - at;
  n = hi - lo;
  return true;
}

// Copies src into dst with its origin at (x, y, z, c); the buffers must not
// overlap. Rows are copied whole.
template<typename T>
void copy_block(Kelm<T>& dst, const Kelm<T>& src, std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t c) {
  if (dst.is_empty() || src.is_empty()) return;
  std::int64_t dx, sx, nx, dy, sy, ny, dz, sz, nz, dc, sc, nc;
  if (!clip_axis(x, src.width, dst.width, dx, sx, nx) || !clip_axis(y, src.height, dst.height, dy, sy, ny) ||
      !clip_axis(z, src.depth, dst.depth, dz, sz, nz) || !clip_axis(c, src.spectrum, dst.spectrum, dc, sc, nc))
    return;
  const std::size_t row = static_cast<std::size_t>(nx) * sizeof(T);
  for (std::int64_t k = 0; k < nc; ++k)
    for (std::int64_t j = 0; j < nz; ++j)
      for (std::int64_t i = 0; i < ny; ++i)
        std::memcpy(static_cast<void*>(dst.data + dst.offset(static_cast<unsigned int>(dx), static_cast<unsigned int>(dy + i),
                                                             static_cast<unsigned int>(dz + j),
                                                             static_cast<unsigned int>(dc + k))),
                    static_cast<const void*>(src.data + src.offset(static_cast<unsigned int>(sx),
                                                                   static_cast<unsigned int>(sy + i),
                                                                   static_cast<unsigned int>(sz + j),
                                                                   static_cast<unsigned int>(sc + k))),
                    row);
}

}  // namespace geometry_detail
}  // namespace kelm
}  // namespace kelm_library
