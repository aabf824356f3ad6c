// Lanczos resize (mode 6): the pass frame of the separable modes with the
// Lanczos window of radius 2 over five taps, its weights in single
// precision, the normalised mean in double, limited to the range of the
// pixel type. Included only by kelm/geometry/resize_impl.h.
#pragma once

#include <cmath>

#include "kelm/geometry/resize_linear_impl.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// sin(pi u) sin(pi u / 2) / (pi u . pi u / 2), pi rounded to single
// precision, all in single precision; 0 from |u| = 2 outwards, 1 at 0.
inline float lanczos_weight(float u) {
  if (u <= -2 || u >= 2) return 0;
  if (u == 0) return 1;
  const float x = u * 3.1415927f, h = x * 0.5f;
  return (std::sin(h) * std::sin(x)) / (h * x);
}

// The mean of the taps at k - 2 .. k + 2 (limited to the line):
// N = (((a-1 w-1 + a-2 w-2) + a0 w0) + a+1 w+1) + a+2 w+2, over
// S = ((w0 + w-1) + w+1) + w+2.
template<typename T> inline T lanczos_value(double am2, double am1, double a0, double ap1, double ap2, const double* w) {
  const double n = (((am1 * w[1] + am2 * w[0]) + a0 * w[2]) + ap1 * w[3]) + ap2 * w[4];
  return pixel_rules<T>::clamp(n / w[5]);
}

template<typename T> struct lanczos_kernel {
  static const int first = -2, taps = 5;
  Kelm<double> coefficients;  // planes: the five weights (widened) and their sum S, per target
  void prepare(const double* fraction, unsigned int n) {
    coefficients.assign(n, 1, 1, 6);
    for (unsigned int i = 0; i < n; ++i) {
      const double t = fraction[i];
      const float w[5] = { lanczos_weight(static_cast<float>(t + 2)), lanczos_weight(static_cast<float>(t + 1)),
                           lanczos_weight(static_cast<float>(t)), lanczos_weight(static_cast<float>(t - 1)),
                           lanczos_weight(static_cast<float>(t - 2)) };
      for (int d = 0; d < 5; ++d) coefficients[d * static_cast<uint64>(n) + i] = w[d];
      coefficients[5ULL * n + i] = ((static_cast<double>(w[2]) + w[1]) + w[3]) + w[4];
    }
  }
  // The six coefficients of target i.
  void of(unsigned int i, double* w) const {
    for (uint64 d = 0; d < 6; ++d) w[d] = coefficients[d * coefficients.width + i];
  }
  void rows(const T* in, T* out, uint64 count, unsigned int n_old, unsigned int n_new, const unsigned int* taps) const {
    Abort_poll poll;
    for (uint64 r = 0; r < count; ++r, in += n_old, out += n_new) {
      poll(12 * static_cast<uint64>(n_new));
      row_part(in, out, taps, n_new, 0, n_new);
    }
  }
  void row_part(const T* in, T* out, const unsigned int* taps, unsigned int n_new, unsigned int i0, unsigned int i1) const {
    const unsigned int *const k0 = taps, *const k1 = k0 + n_new, *const k2 = k1 + n_new, *const k3 = k2 + n_new,
                       *const k4 = k3 + n_new;
    for (unsigned int i = i0; i < i1; ++i) {
      double w[6];
      of(i, w);
      out[i] = lanczos_value<T>(static_cast<double>(in[k0[i]]), static_cast<double>(in[k1[i]]),
                                static_cast<double>(in[k2[i]]), static_cast<double>(in[k3[i]]),
                                static_cast<double>(in[k4[i]]), w);
    }
  }
  void slab(const T* const* rows, T* out, uint64 n, unsigned int i) const {
    double w[6];
    of(i, w);
    lanczos_slab(rows, out, n, w);
  }
  void strip(const float* ci, float* co, const unsigned int* taps, unsigned int n) const {
    lanczos_strip(ci, co, taps, n, coefficients.data);
  }
};

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
