// Cubic resize (mode 5): the pass frame of the separable modes with the
// Catmull-Rom cubic through four taps, in double precision, limited to the
// range of the pixel type. Included only by kelm/geometry/resize_impl.h.
#pragma once

#include "kelm/geometry/resize_linear_impl.h"

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// v = ((B t^3) + ((A t^2) + (c - a) t)) 0.5 + b with
// A = ((-5b + 2a) + 4c) - d and B = ((3b - a) - 3c) + d, for the taps
// a, b, c, d at k - 1 .. k + 2 (limited to the line).
template<typename T> inline T cubic_value(double a, double b, double c, double d, double t, double t2, double t3) {
  const double A = ((-5 * b + 2 * a) + 4 * c) - d, B = ((3 * b - a) - 3 * c) + d;
  return pixel_rules<T>::clamp(((B * t3) + ((A * t2) + (c - a) * t)) * 0.5 + b);
}

template<typename T> struct cubic_kernel {
  static const int first = -1, taps = 4;
  Kelm<double> coefficients;  // t, t^2 and t^3 per target
  void prepare(const double* fraction, unsigned int n) {
    coefficients.assign(n, 1, 1, 3);
    for (unsigned int i = 0; i < n; ++i) {
      const double t = fraction[i], t2 = t * t;
      coefficients[i] = t;
      coefficients[n + i] = t2;
      coefficients[2 * static_cast<uint64>(n) + i] = t2 * t;
    }
  }
  void rows(const T* in, T* out, uint64 count, unsigned int n_old, unsigned int n_new, const unsigned int* taps) const {
    const double *const t = coefficients.data, *const t2 = t + n_new, *const t3 = t2 + n_new;
    const unsigned int *const ka = taps, *const kb = ka + n_new, *const kc = kb + n_new, *const kd = kc + n_new;
    Abort_poll poll;
    for (uint64 r = 0; r < count; ++r, in += n_old, out += n_new) {
      poll(8 * static_cast<uint64>(n_new));
      for (unsigned int i = 0; i < n_new; ++i)
        out[i] = cubic_value<T>(static_cast<double>(in[ka[i]]), static_cast<double>(in[kb[i]]),
                                static_cast<double>(in[kc[i]]), static_cast<double>(in[kd[i]]), t[i], t2[i], t3[i]);
    }
  }
  void slab(const T* const* rows, T* out, uint64 n, unsigned int i) const {
    const uint64 w = coefficients.width;
    cubic_slab(rows, out, n, coefficients[i], coefficients[w + i], coefficients[2 * w + i]);
  }
  void strip(const float* ci, float* co, const unsigned int* taps, unsigned int n) const {
    cubic_strip(ci, co, taps, n, coefficients.data);
  }
};

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
