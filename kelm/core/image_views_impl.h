// Shared views on contiguous runs of an image's buffer: point runs, rows,
// slices and channels. Offsets are computed and checked in 64 bits.
// Included only by instantiation units.
#pragma once

#include "kelm/core/image_impl.h"

namespace kelm_library {

namespace kelm {
namespace image_detail {
// Offset of (x,y,z,c) with the coordinates taken as signed 32-bit values.
inline std::int64_t signed_offset(unsigned int x, unsigned int y, unsigned int z, unsigned int c, unsigned int w,
                                  unsigned int h, unsigned int d) {
  // Going through 32-bit signed values turns a wrapped coordinate such as ~0U back into -1, so
  // that it can give a negative offset instead of a huge one.
  const std::int64_t sx = static_cast<std::int32_t>(x), sy = static_cast<std::int32_t>(y),
                     sz = static_cast<std::int32_t>(z), sc = static_cast<std::int32_t>(c);
  // x varies fastest and c slowest. With w = 4, h = 3, d = 2, the point (1,2,1,1) is at 1 + 4 * (2
  // + 3 * (1 + 2 * 1)) = 45.
  return sx + static_cast<std::int64_t>(w) * (sy + static_cast<std::int64_t>(h) * (sz + static_cast<std::int64_t>(d) * sc));
}
// Both offsets are inclusive, so end must be strictly below siz, and an empty image fails for
// every request. The first two tests make end non-negative before its unsigned cast. Only offsets
// are compared here, not each coordinate with its own dimension.
inline bool valid_run(std::int64_t beg, std::int64_t end, uint64 siz) {
  return beg >= 0 && end >= beg && static_cast<uint64>(end) < siz;
}
}  // namespace image_detail
}  // namespace kelm

// The run lies along x at fixed y, z and c. The view points into this image's buffer, so writes
// through it change this image, and it must not be used after that buffer is released.
template<typename T>
Kelm<T> Kelm<T>::get_shared_points(unsigned int x0, unsigned int x1, unsigned int y0, unsigned int z0,
                                   unsigned int c0) {
  using namespace kelm::image_detail;
  const std::int64_t beg = signed_offset(x0, y0, z0, c0, width, height, depth),
                     end = signed_offset(x1, y0, z0, c0, width, height, depth);
  if (!valid_run(beg, end, size()))
    throw KelmArgumentException(KELM_INSTANCE "get_shared_points(): Invalid request of a shared-memory subset "
                                              "(%u->%u,%u,%u,%u).",
                                KELM_INSTANCE_ARGS, x0, x1, y0, z0, c0);
  // Both ends count, hence the + 1: x0 = x1 = 3 gives a view of one pixel. The final true asks for
  // sharing instead of a copy.
  return Kelm<T>(data + beg, x1 - x0 + 1, 1, 1, 1, true);
}

// Reuses the non-const version so that the range check exists once; the const result withholds the
// view's modifying members.
template<typename T>
const Kelm<T> Kelm<T>::get_shared_points(unsigned int x0, unsigned int x1, unsigned int y0, unsigned int z0,
                                         unsigned int c0) const {
  return const_cast<Kelm<T>*>(this)->get_shared_points(x0, x1, y0, z0, c0);
}

// Rows of one slice and channel follow each other without gaps, so a range of them is a single run
// that can be viewed as a two-dimensional image.
template<typename T>
Kelm<T> Kelm<T>::get_shared_rows(unsigned int y0, unsigned int y1, unsigned int z0, unsigned int c0) {
  using namespace kelm::image_detail;
  // end is the first pixel of the last row, not its last pixel. That is enough, because the buffer
  // holds whole rows: if a row starts inside, it also ends inside.
  const std::int64_t beg = signed_offset(0, y0, z0, c0, width, height, depth),
                     end = signed_offset(0, y1, z0, c0, width, height, depth);
  if (!valid_run(beg, end, size()))
    throw KelmArgumentException(KELM_INSTANCE "get_shared_rows(): Invalid request of a shared-memory subset "
                                              "(0->%u,%u->%u,%u,%u).",
                                KELM_INSTANCE_ARGS, width - 1, y0, y1, z0, c0);
  return Kelm<T>(data + beg, width, y1 - y0 + 1, 1, 1, true);
}

template<typename T>
const Kelm<T> Kelm<T>::get_shared_rows(unsigned int y0, unsigned int y1, unsigned int z0, unsigned int c0) const {
  return const_cast<Kelm<T>*>(this)->get_shared_rows(y0, y1, z0, c0);
}

// The view keeps width and height, and its depth becomes the number of slices. In a 4x3x2 image,
// slice 1 of channel 0 starts at offset 12.
template<typename T>
Kelm<T> Kelm<T>::get_shared_slices(unsigned int z0, unsigned int z1, unsigned int c0) {
  using namespace kelm::image_detail;
  const std::int64_t beg = signed_offset(0, 0, z0, c0, width, height, depth),
                     end = signed_offset(0, 0, z1, c0, width, height, depth);
  if (!valid_run(beg, end, size()))
    throw KelmArgumentException(KELM_INSTANCE "get_shared_slices(): Invalid request of a shared-memory subset "
                                              "(0->%u,0->%u,%u->%u,%u).",
                                KELM_INSTANCE_ARGS, width - 1, height - 1, z0, z1, c0);
  return Kelm<T>(data + beg, width, height, z1 - z0 + 1, 1, true);
}

template<typename T>
const Kelm<T> Kelm<T>::get_shared_slices(unsigned int z0, unsigned int z1, unsigned int c0) const {
  return const_cast<Kelm<T>*>(this)->get_shared_slices(z0, z1, c0);
}

// Each channel is stored as a complete volume, so neighbouring channels form one run; interleaved
// storage would not allow this view. In a 4x3x2 image, channel 1 starts at offset 24.
template<typename T>
Kelm<T> Kelm<T>::get_shared_channels(unsigned int c0, unsigned int c1) {
  using namespace kelm::image_detail;
  const std::int64_t beg = signed_offset(0, 0, 0, c0, width, height, depth),
                     end = signed_offset(0, 0, 0, c1, width, height, depth);
  if (!valid_run(beg, end, size()))
    throw KelmArgumentException(KELM_INSTANCE "get_shared_channels(): Invalid request of a shared-memory subset "
                                              "(0->%u,0->%u,0->%u,%u->%u).",
                                KELM_INSTANCE_ARGS, width - 1, height - 1, depth - 1, c0, c1);
  // The channel count is the only size that differs from the source, so x, y and z address the
  // same points in the view.
  return Kelm<T>(data + beg, width, height, depth, c1 - c0 + 1, true);
}

template<typename T>
const Kelm<T> Kelm<T>::get_shared_channels(unsigned int c0, unsigned int c1) const {
  return const_cast<Kelm<T>*>(this)->get_shared_channels(c0, c1);
}

}  // namespace kelm_library
