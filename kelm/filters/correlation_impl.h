// Correlation and convolution members of Kelm<float>: channel pairing,
// kernel placement, normalisation and cancellation around the channel
// kernel of kelm/filters/correlation.cpp. Included only by instantiation
// units.
#pragma once

#include <algorithm>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/filters/correlation.h"

namespace kelm_library {

// Pairs image and kernel channels and hands each pair to correlate_channel, which does the
// arithmetic. Convolution is the same path with a reversed kernel copy and a shifted centre. The
// in-place forms build a separate result and move it in at the end, so an abort exception leaves
// the image as it was.
template<typename T>
Kelm<T> Kelm<T>::get_correlate(const Kelm<T>& kernel, bool boundary_conditions, bool is_normalized,
                               bool is_convolve) const {
  if (is_empty() || kernel.is_empty()) return Kelm<T>(*this);
  const std::atomic<bool>& abort_flag = kelm::abort_flag();
  // With 3 image channels and 2 kernel channels, result channel 2 uses image channel 2 and kernel
  // channel 0.
  const unsigned int S = std::max(spectrum, kernel.spectrum);
  Kelm<T> res(width, height, depth, S);
  kelm::filters_detail::correlation_geometry g;
  g.w = width; g.h = height; g.d = depth;
  g.kw = kernel.width; g.kh = kernel.height; g.kd = kernel.depth;
  // Taps before the centre: k - k/2 - 1, and k/2 for the reflected kernel.
  auto before = [is_convolve](unsigned int k) {
    // Only even sizes differ: for k = 4 the correlation centre is tap 1, which reflection moves to
    // 3 - 1 = 2, that is k / 2. For k = 5 both give 2.
    return static_cast<int>(is_convolve ? k / 2 : k - k / 2 - 1);
  };
  g.m1x = before(g.kw); g.m1y = before(g.kh); g.m1z = before(g.kd);
  for (unsigned int c = 0; c < S; ++c) {
    if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
    const Kelm<T> K = kernel.get_shared_channels(c % kernel.spectrum, c % kernel.spectrum);
    float kernel_energy = 0;
    if (is_normalized) {
      const float norm = static_cast<float>(K.magnitude(2));
      kernel_energy = norm * norm;
    }
    kelm::filters_detail::correlate_channel(data + offset(0, 0, 0, c % spectrum), K.data, g, boundary_conditions,
                                            is_normalized, kernel_energy, res.data + res.offset(0, 0, 0, c),
                                            abort_flag);
  }
  // The flag may be raised after the last row's check; testing again avoids returning a result
  // after an abort.
  if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::correlate(const Kelm<T>& kernel, bool boundary_conditions, bool is_normalized) {
  if (is_empty() || kernel.is_empty()) return *this;
  return get_correlate(kernel, boundary_conditions, is_normalized, false).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_convolve(const Kelm<T>& kernel, bool boundary_conditions, bool is_normalized) const {
  // An empty image needs no test here, as get_correlate() returns a copy for it.
  if (kernel.is_empty()) return Kelm<T>(*this);
  // Each channel's values reversed: K'(x,y,z) = K(kw-1-x, kh-1-y, kd-1-z).
  Kelm<T> reflected(kernel, false);
  const uint64 n = static_cast<uint64>(kernel.width) * kernel.height * kernel.depth;
  // Reversing the flat block flips all three axes at once: in a 3 x 2 x 1 kernel, (1, 0) at index
  // 1 goes to index 4, which is (1, 1). Each channel is reversed separately so channels keep their
  // order.
  for (unsigned int c = 0; c < reflected.spectrum; ++c) std::reverse(reflected.data + n * c, reflected.data + n * (c + 1));
  return get_correlate(reflected, boundary_conditions, is_normalized, true);
}

template<typename T>
Kelm<T>& Kelm<T>::convolve(const Kelm<T>& kernel, bool boundary_conditions, bool is_normalized) {
  if (is_empty() || kernel.is_empty()) return *this;
  return get_convolve(kernel, boundary_conditions, is_normalized).move_to(*this);
}

}  // namespace kelm_library
