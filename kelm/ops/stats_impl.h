// Value statistics of Kelm<T>: extrema with their first positions, sum,
// product, mean and the four variance estimators. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cmath>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace stats_detail {

// Type of the working copy of the sorting estimators.
template<typename T> struct work_type { typedef float type; };
template<> struct work_type<double> { typedef double type; };

// Increasing order; NaN values go last, so the order stays a strict weak one.
template<typename t> inline bool is_before(const t& a, const t& b) {
  return a < b || (!(a != a) && b != b);
}

inline double clamp_variance(double v) { return v > 0 ? v : 0; }  // NaN gives 0 too

}  // namespace stats_detail
}  // namespace kelm

template<typename T>
double Kelm<T>::variance_mean(unsigned int variance_method, double& mean) const {
  if (is_empty())
    throw KelmInstanceException(KELM_INSTANCE "variance_mean(): Empty instance.", KELM_INSTANCE_ARGS);
  typedef typename kelm::stats_detail::work_type<T>::type t;
  const uint64 n = size();
  const double dn = static_cast<double>(n);
  double variance = 0, S = 0;
  if (variance_method < 2) {
    double S2 = 0;
    for (const T *p = data, *const pe = data + n; p < pe; ++p) {
      const double v = static_cast<double>(*p);
      S += v;
      S2 += v * v;
    }
    if (variance_method == 0)
      variance = (S2 - S * S / dn) / dn;
    else
      variance = n < 2 ? 0 : (S2 - S * S / dn) / (dn - 1);
  } else {
    Kelm<t> copy(width, height, depth, spectrum);
    for (uint64 k = 0; k < n; ++k) copy.data[k] = static_cast<t>(data[k]);
    t* const b = copy.data;
    t* const e = copy.data + n;
    if (variance_method == 2) {
      std::sort(b, e, kelm::stats_detail::is_before<t>);
      const t med = b[n / 2];
      for (t* p = b; p < e; ++p) {
        S += static_cast<double>(*p);
        *p = std::abs(*p - med);
      }
      std::sort(b, e, kelm::stats_detail::is_before<t>);
      const double sig = 1.4828 * static_cast<double>(b[n / 2]);
      variance = sig * sig;
    } else {
      for (t* p = b; p < e; ++p) {
        S += static_cast<double>(*p);
        *p = *p * *p;
      }
      std::sort(b, e, kelm::stats_detail::is_before<t>);
      const uint64 h = n / 2;
      double sum = 0;
      for (uint64 k = 0; k < h; ++k) sum += static_cast<double>(b[k]);
      const double sig = 2.6477 * std::sqrt(sum / static_cast<double>(h));
      variance = sig * sig;
    }
  }
  mean = S / dn;
  return kelm::stats_detail::clamp_variance(variance);
}

template<typename T>
Kelm<double> Kelm<T>::get_stats(unsigned int variance_method) const {
  if (is_empty()) return Kelm<double>();
  const uint64 n = size();
  const double dn = static_cast<double>(n);
  T m = *data, M = *data;
  uint64 offm = 0, offM = 0;
  double S = 0, S2 = 0, P = 1;
  for (uint64 off = 0; off < n; ++off) {
    const T val = data[off];
    if (val < m) { m = val; offm = off; }
    if (val > M) { M = val; offM = off; }
    const double v = static_cast<double>(val);
    S += v;
    S2 += v * v;
    P *= v;
  }
  const double mean = S / dn;
  double variance = 0;
  if (variance_method == 0) {
    variance = (S2 - S * S / dn) / dn;
  } else if (variance_method == 1) {
    variance = n < 2 ? 0 : (S2 - S * S / dn) / (dn - 1);
  } else {
    double ignored_mean = 0;
    variance = variance_mean(variance_method, ignored_mean);
  }
  variance = kelm::stats_detail::clamp_variance(variance);

  const uint64 wh = static_cast<uint64>(width) * height, whd = wh * depth;
  Kelm<double> res(1, 14, 1, 1);
  double* const r = res.data;
  r[0] = static_cast<double>(m);
  r[1] = static_cast<double>(M);
  r[2] = mean;
  r[3] = variance;
  const uint64 offs[2] = { offm, offM };
  for (unsigned int l = 0; l < 2; ++l) {
    const uint64 off = offs[l];
    r[4 + 4 * l] = static_cast<double>(static_cast<int>(off % width));
    r[5 + 4 * l] = static_cast<double>(static_cast<int>((off % wh) / width));
    r[6 + 4 * l] = static_cast<double>(static_cast<int>((off % whd) / wh));
    r[7 + 4 * l] = static_cast<double>(static_cast<int>(off / whd));
  }
  r[12] = S;
  r[13] = P;
  return res;
}

}  // namespace kelm_library
