// The symmetric matrix of one pixel of a tensor field, for the filters that
// decompose the field pixel by pixel into one reused matrix.
#pragma once

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// Writes into m, row by row, the 2 x 2 (or 3 x 3 with is_3d) matrix of the
// tensor whose upper triangle stands at p, one channel of the field every
// channel values: xx, xy, yy (xx, xy, xz, yy, yz, zz), the layout that
// get_tensor_at() reads.
template<typename T>
inline void tensor_matrix(const T* const p, const uint64 channel, const bool is_3d, T* const m) {
  if (is_3d) {
    const T c0 = p[0], c1 = p[channel], c2 = p[2 * channel], c3 = p[3 * channel], c4 = p[4 * channel],
            c5 = p[5 * channel];
    m[0] = c0; m[1] = c1; m[2] = c2;
    m[3] = c1; m[4] = c3; m[5] = c4;
    m[6] = c2; m[7] = c4; m[8] = c5;
  } else {
    m[0] = p[0]; m[1] = p[channel];
    m[2] = p[channel]; m[3] = p[2 * channel];
  }
}

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
