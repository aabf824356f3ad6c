// Resize without interpolation (mode 0): the source placed at the offsets
// that the centering factors give, the cells it does not cover set by the
// boundary condition (0 zero, 1 nearest edge, 2 periodic, 3 mirror).
// Included only by kelm/geometry/resize_impl.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/geometry/crop_impl.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Offset at which the source's origin lands along one axis: the size
// difference (read as a signed 32-bit value) times the centering factor, in
// single precision, truncated toward zero.
inline std::int64_t placement_offset(unsigned int n, unsigned int N, float f) {
  const std::int32_t d = static_cast<std::int32_t>(N - n);
  return kelm::cast<std::int32_t>(static_cast<float>(d) * f);
}

template<typename T>
Kelm<T> resize_none(const Kelm<T>& src, unsigned int sx, unsigned int sy, unsigned int sz, unsigned int sc,
                    unsigned int boundary_conditions, float cx, float cy, float cz, float cc) {
  using namespace kelm::geometry_detail;
  const std::int64_t ox = placement_offset(src.width, sx, cx), oy = placement_offset(src.height, sy, cy),
                     oz = placement_offset(src.depth, sz, cz), oc = placement_offset(src.spectrum, sc, cc);
  Kelm<T> res;
  res.assign(sx, sy, sz, sc);
  if (boundary_conditions < 1 || boundary_conditions > 3) {
    // Zeros, then the source drawn at the offsets, row by row.
    std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(res.size() * sizeof(T)));
    kelm::blit_detail::blit(res, ox, oy, oz, oc, src, 1);
    return res;
  }
  // Every result row maps to one source row; the row itself is filled by
  // block copies of the source row and its mapped border runs.
  const std::int64_t W = src.width, H = src.height, D = src.depth, S = src.spectrum;
  T* ptrd = res.data;
  Abort_poll poll;
  for (std::int64_t c = 0; c < sc; ++c) {
    const std::int64_t qc = map_index(c - oc, S, boundary_conditions);
    for (std::int64_t z = 0; z < sz; ++z) {
      const std::int64_t qz = map_index(z - oz, D, boundary_conditions);
      for (std::int64_t y = 0; y < sy; ++y, ptrd += sx) {
        poll(sx);
        const std::int64_t qy = map_index(y - oy, H, boundary_conditions);
        kelm::crop_detail::map_row(ptrd, src.data + (qy + H * (qz + D * qc)) * W, -ox, sx, W, boundary_conditions);
      }
    }
  }
  return res;
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
