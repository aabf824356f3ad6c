// Added noise for Kelm<float>: gaussian, uniform, salt and pepper, poisson
// and rician noise, every draw taken from the library's generator in the
// order of the values from the last to the first. Included only by
// instantiation units.
#pragma once

#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/random.h"

namespace kelm_library {

namespace kelm {
namespace noise_detail {

// The largest float, as a double.
constexpr double float_max = 3.4028234663852886e+38;

// v clamped to the float range, NaN kept.
inline float within_float_range(const double v) {
  return v < -float_max ? static_cast<float>(-float_max) : v > float_max ? static_cast<float>(float_max)
                                                                         : static_cast<float>(v);
}

// A Poisson count of mean z, as kelm::poisson_random draws it, but kept in
// double precision: for a mean above 100 (the normal approximation) the
// count may not fit in 32 bits, where the integer result would wrap. Counts
// beyond the float range give the largest float, an infinite mean too; a
// negative approximation gives 0.
inline float poisson_count(const double z) {
  if (!(z > 100)) return static_cast<float>(poisson_random(z));
  const double n = kelm::normal_random();
  const double x = std::isinf(z) ? z : n * std::sqrt(z) + z;
  return x < 1 ? 0.0f : within_float_range(std::trunc(x));
}

}  // namespace noise_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::noise(const double sigma_argument, const unsigned int noise_type) {
  using namespace kelm::noise_detail;
  if (is_empty()) return *this;
  T sigma = kelm::cast<T>(sigma_argument);
  if (sigma == 0 && noise_type != 3) return *this;
  T vmin = 0, vmax = 0;
  if (sigma < 0 || noise_type == 2) vmin = min_max(vmax);
  if (sigma < 0) sigma = (vmax - vmin) * sigma / -100;
  if (noise_type > 4)
    throw KelmArgumentException(KELM_INSTANCE "noise(): Invalid specified noise type %d (should be { 0=gaussian | "
                                "1=uniform | 2=salt&Pepper | 3=poisson })",
                                KELM_INSTANCE_ARGS, static_cast<int>(noise_type));
  const double s = sigma;
  // From the last value to the first, in runs under one hold of the
  // generator (the abort flag is polled between runs, the lock released).
  const uint64 n = size();
  const auto backwards = [&](auto&& draw) {
    kelm::for_polled_runs(n, 16, [&](const uint64 begin, const uint64 end) {
      kelm::Rand_draws draws;
      for (T *p = data + (n - begin), *const last = data + (n - end); p-- > last;) draw(*p, draws);
    });
  };
  switch (noise_type) {
    case 0:
      backwards([s](T& v, kelm::Rand_draws& draws) { v = within_float_range(v + s * draws.normal()); });
      break;
    case 1:
      backwards([s](T& v, kelm::Rand_draws& draws) { v = within_float_range(v + s * (2 * draws.unit() - 1)); });
      break;
    case 2: {
      if (vmin == vmax) {
        vmin = 0;
        vmax = 1;
      }
      const double percent = std::abs(s);
      backwards([&](T& v, kelm::Rand_draws& draws) {
        if (percent > 100 * draws.unit()) v = draws.unit() < 0.5 ? vmax : vmin;
      });
      break;
    }
    case 3:  // draws of the process-wide generator, each under its lock
      kelm::for_polled_runs(n, 16, [&](const uint64 begin, const uint64 end) {
        for (T *p = data + (n - begin), *const last = data + (n - end); p-- > last;) *p = poisson_count(*p);
      });
      break;
    default:
      backwards([s](T& v, kelm::Rand_draws& draws) {
        const T h = v / T(1.4142135);
        const double na = draws.normal();
        const double nb = draws.normal();
        const T c1 = within_float_range(h + s * na), c2 = within_float_range(h + s * nb);
        v = within_float_range(std::sqrt(c1 * c1 + c2 * c2));
      });
  }
  return *this;
}

}  // namespace kelm_library
