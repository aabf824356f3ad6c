// The guided filter of Kelm<float>: local means, variance and covariance by
// box means (blur_box), the per-window linear coefficients a and b, their
// means, and the result a*I + b; computed channel by channel. Included only
// by instantiation units.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/filters/arguments.h"

namespace kelm_library {

// Fits, in every box window, a linear function of the guide to the image, then averages the fits
// and applies them to the guide. For each result channel, blur_box turns the four planes of values
// and products into window means, from which the coefficients a and b follow. These are
// box-averaged in turn, and a is finally overwritten with a*I + b and returned, so no further
// image is needed for the result. The in-place form runs the same computation and moves its result
// in.
template<typename T>
Kelm<T> Kelm<T>::get_blur_guided(const Kelm<T>& guide, float radius, float regularization) const {
  using namespace kelm::filters_detail;
  // Only width, height and depth must agree; the spectra may differ, since channels are paired by
  // modulo below.
  if (guide.width != width || guide.height != height || guide.depth != depth || (!is_empty() && guide.is_empty()))
    throw KelmArgumentException(KELM_INSTANCE "blur_guided(): Invalid size for specified guide image "
                                "(%u,%u,%u,%u,%p).",
                                KELM_INSTANCE_ARGS, guide.width, guide.height, guide.depth, guide.spectrum,
                                static_cast<const void*>(guide.data));
  if (is_empty() || radius == 0) return Kelm<T>(*this, false);
  radius = percentage_of(radius, max_whd(*this));
  // A negative value is a percentage of the guide's range: -10 with values 0 to 255 gives 255 *
  // -10 / -100 = 25.5. A constant guide has no range to scale by, so the image is returned as a
  // copy.
  if (regularization < 0) {
    T edge_min = 0;
    const T edge_max = guide.max_min(edge_min);
    if (edge_max == edge_min) return Kelm<T>(*this, false);
    regularization = (edge_max - edge_min) * regularization / -100;
  }
  // The window side is always odd: radius 2.7 truncates to 2 and gives 5. The floor of 0.01 keeps
  // the divisor above zero where the guide is flat; there a becomes 0 and b the image's local
  // mean.
  const float psize = 2 * std::trunc(radius) + 1, eps = std::max(0.01f, regularization);
  const unsigned int s = spectrum, gs = guide.spectrum, S = std::max(s, gs);
  const uint64 n = static_cast<uint64>(width) * height * depth;
  // a for every result channel, b for every image channel; b of image
  // channel c comes with a of result channel c.
  Kelm<T> a(width, height, depth, S), b(width, height, depth, s);
  // One-channel scratch planes, refilled for each c because blur_box replaces their contents with
  // the means.
  Kelm<T> mean_I(width, height, depth, 1), mean_p(width, height, depth, 1), Ip(width, height, depth, 1),
      II(width, height, depth, 1);
  for (unsigned int c = 0; c < S; ++c) {
    const T* const I = guide.data + n * (c % gs);
    const T* const p = data + n * (c % s);
    kelm::for_polled_runs(n, 4, [&](const uint64 begin, const uint64 end) {
      for (uint64 k = begin; k < end; ++k) {
        mean_I[k] = I[k];
        mean_p[k] = p[k];
        Ip[k] = I[k] * p[k];
        II[k] = I[k] * I[k];
      }
    });
    mean_I.blur_box(psize, true);
    mean_p.blur_box(psize, true);
    Ip.blur_box(psize, true);
    II.blur_box(psize, true);
    T* const ac = a.data + n * c;
    kelm::for_polled_runs(n, 2, [&](const uint64 begin, const uint64 end) {
      for (uint64 k = begin; k < end; ++k) {
        const T cov = Ip[k] - mean_I[k] * mean_p[k], var = II[k] - mean_I[k] * mean_I[k] + eps;
        ac[k] = cov / var;
      }
      if (c < s) {
        T* const bc = b.data + n * c;
        for (uint64 k = begin; k < end; ++k) bc[k] = mean_p[k] - ac[k] * mean_I[k];
      }
    });
  }
  // The shared channels are views into a, so the blur writes straight to its storage.
  for (unsigned int c = 0; c < S; ++c) a.get_shared_channels(c, c).blur_box(psize, true);
  for (unsigned int c = 0; c < s; ++c) b.get_shared_channels(c, c).blur_box(psize, true);
  for (unsigned int c = 0; c < S; ++c) {
    T* const ac = a.data + n * c;
    const T* const I = guide.data + n * (c % gs);
    const T* const bc = b.data + n * (c % s);
    kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
      // Each a is read once, just before its result replaces it; b is left unchanged because
      // several result channels may read it.
      for (uint64 k = begin; k < end; ++k) ac[k] = ac[k] * I[k] + bc[k];
    });
  }
  return a;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_guided(const Kelm<T>& guide, float radius, float regularization) {
  return get_blur_guided(guide, radius, regularization).move_to(*this);
}

}  // namespace kelm_library
