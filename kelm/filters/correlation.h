// Kernel of the correlation and the convolution: one image channel against
// one kernel channel. Defined in correlation.cpp.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// One channel of w x h x d values and one kernel channel of kw x kh x kd
// values. Kernel index i along an axis meets the image at offset i - m1 of
// that axis. Neighbours outside the image count as 0 (boundary_conditions
// false: left out of the sum and of the energy) or as the nearest pixel
// inside (true). With is_normalized, each value is S / sqrt(E * kernel_energy)
// (0 where that product is 0), E the sum of the squares of the neighbours.
// Sums are in single precision, rows of the kernel outer, taps inner. The
// abort flag is read for every row.
struct correlation_geometry {
  unsigned int w, h, d, kw, kh, kd;
  int m1x, m1y, m1z;
};
void correlate_channel(const float* img, const float* kernel, const correlation_geometry& g,
                       bool boundary_conditions, bool is_normalized, float kernel_energy, float* out,
                       const std::atomic<bool>& abort_flag);

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
