// Value statistics of Kelm<T>: extrema with their first positions, sum,
// product, mean and the four variance estimators, the minimum and maximum
// searches, the mean squared error and the text of the values. Included only
// by instantiation units.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/mutex.h"
#include "kelm/ops/sort_impl.h"

namespace kelm_library {

namespace kelm {
namespace stats_detail {

// Type of the working copy of the sorting estimators.
template<typename T> struct work_type { typedef float type; };
// Without this specialisation, double images would be sorted and measured at float precision by
// the estimators that use a working copy.
template<> struct work_type<double> { typedef double type; };

// Offsets of the first minimum and the first maximum: strict comparisons in
// buffer order, so a NaN never replaces an extreme.
// Found in two steps that give the same offsets: the extreme values, in
// eight independent lanes that start at v[0] and keep a NaN out the same
// way (a NaN first stays in every lane), then the first offset holding each
// value (v[0] when it is a NaN). The lanes leave no branch and no chain of
// one value after the other, which the single search had.
template<typename T> inline T lane_min(T a, T x) { return x < a ? x : a; }
template<typename T> inline T lane_max(T a, T x) { return x > a ? x : a; }

// Needs n >= 1, because v[0] seeds all lanes; the callers check for an empty image first. One call
// yields both offsets.
template<typename T> inline void find_extrema(const T* v, uint64 n, uint64& offm, uint64& offM) {
  T m0 = v[0], m1 = m0, m2 = m0, m3 = m0, m4 = m0, m5 = m0, m6 = m0, m7 = m0;
  T M0 = v[0], M1 = M0, M2 = M0, M3 = M0, M4 = M0, M5 = M0, M6 = M0, M7 = M0;
  // Runs of 2^14 values, the abort flag polled between them.
  Abort_poll poll;
  // The lanes take whole groups of eight and the tail loop takes the rest: n = 21 gives n8 = 16
  // and leaves five values. Below eight values only the tail loop runs.
  const uint64 n8 = n - n % 8;
  uint64 k = 0;
  while (k < n8) {
    // The end is fixed once per run, while k carries on across runs. As 16384 and n8 are multiples
    // of 8, k lands exactly on the end and p[7] stays inside the buffer.
    for (const uint64 end = n8 - k > 16384 ? k + 16384 : n8; k < end; k += 8) {
      const T* const p = v + k;
      m0 = lane_min(m0, p[0]); m1 = lane_min(m1, p[1]); m2 = lane_min(m2, p[2]); m3 = lane_min(m3, p[3]);
      m4 = lane_min(m4, p[4]); m5 = lane_min(m5, p[5]); m6 = lane_min(m6, p[6]); m7 = lane_min(m7, p[7]);
      M0 = lane_max(M0, p[0]); M1 = lane_max(M1, p[1]); M2 = lane_max(M2, p[2]); M3 = lane_max(M3, p[3]);
      M4 = lane_max(M4, p[4]); M5 = lane_max(M5, p[5]); M6 = lane_max(M6, p[6]); M7 = lane_max(M7, p[7]);
    }
    poll(16384);
  }
  T m = lane_min(lane_min(lane_min(m0, m1), lane_min(m2, m3)), lane_min(lane_min(m4, m5), lane_min(m6, m7)));
  T M = lane_max(lane_max(lane_max(M0, M1), lane_max(M2, M3)), lane_max(lane_max(M4, M5), lane_max(M6, M7)));
  for (; k < n; ++k) {
    m = lane_min(m, v[k]);
    M = lane_max(M, v[k]);
  }
  uint64 om = 0, oM = 0;
  // Only a NaN differs from itself, and m is NaN only when v[0] is, so offset 0 is then right.
  // Otherwise m is one of the values, which is why the scan needs no bound. For {3, 1, NaN, 1} it
  // stops at offset 1.
  if (!(m != m))
    while (!(v[om] == m)) ++om;
  if (!(M != M))
    while (!(v[oM] == M)) ++oM;
  offm = om;
  offM = oM;
}

// Rounding in S2 - S * S / dn can leave a tiny negative result for nearly constant values, which
// must not be returned as a variance.
inline double clamp_variance(double v) { return v > 0 ? v : 0; }  // NaN gives 0 too

}  // namespace stats_detail
}  // namespace kelm

// Returns the variance by the chosen method and writes the plain mean of all values to mean,
// whatever the method. Methods 0 and 1 need one pass over the image; 2 and above work on a sorted
// copy, and every number above 2 takes the last branch. An empty image throws before mean is
// written.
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
    kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
      for (uint64 k = begin; k < end; ++k) {
        const double v = static_cast<double>(data[k]);
        S += v;
        S2 += v * v;
      }
    });
    // For {1, 2, 3, 4}, S = 10 and S2 = 30, so the squared deviations add up to 5: method 0 gives
    // 5 / 4 = 1.25, method 1 gives 5 / 3. A single value would divide by zero in method 1, hence
    // its 0.
    if (variance_method == 0)
      variance = (S2 - S * S / dn) / dn;
    else
      variance = n < 2 ? 0 : (S2 - S * S / dn) / (dn - 1);
  } else {
    Kelm<t> copy(width, height, depth, spectrum);
    kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
      for (uint64 k = begin; k < end; ++k) copy.data[k] = static_cast<t>(data[k]);
    });
    t* const b = copy.data;
    t* const e = copy.data + n;
    if (variance_method == 2) {
      copy.sort(true, 0);
      // For an even count this is the upper of the two middle values, not their mean as in
      // median().
      const t med = b[n / 2];
      for (t* p = b; p < e; ++p) {
        // The value must enter the sum before the next statement overwrites it with its distance
        // from the median.
        S += static_cast<double>(*p);
        *p = std::abs(*p - med);
      }
      // The distances are no longer in order, so their median needs a second sort. {1, 2, 3, 4,
      // 100} has median 3 and sorted distances 0, 1, 1, 2, 97; the middle one is 1, and the
      // outlier has no effect on the variance of about 2.199.
      copy.sort(true, 0);
      const double sig = 1.4828 * static_cast<double>(b[n / 2]);
      variance = sig * sig;
    } else {
      for (t* p = b; p < e; ++p) {
        S += static_cast<double>(*p);
        *p = *p * *p;
      }
      copy.sort(true, 0);
      // Only the smaller half of the sorted squares counts: {1, 2, 3, 4} sums 1 + 4 and divides by
      // 2. A single value gives h = 0 and 0 / 0, a NaN that clamp_variance() turns into 0.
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

// Gathers extrema, sums and product in one pass and returns them as a column of 14 doubles. An
// empty image gives an empty result here, where variance_mean() throws.
template<typename T>
Kelm<double> Kelm<T>::get_stats(unsigned int variance_method) const {
  if (is_empty()) return Kelm<double>();
  const uint64 n = size();
  const double dn = static_cast<double>(n);
  T m = *data, M = *data;
  uint64 offm = 0, offM = 0;
  double S = 0, S2 = 0, P = 1;
  kelm::for_polled_runs(n, 2, [&](const uint64 begin, const uint64 end) {
    for (uint64 off = begin; off < end; ++off) {
      const T val = data[off];
      // Strict comparisons keep the first of equal extremes. A NaN is skipped unless it is the
      // very first value, which then stays as both extremes.
      if (val < m) { m = val; offm = off; }
      if (val > M) { M = val; offM = off; }
      const double v = static_cast<double>(val);
      S += v;
      S2 += v * v;
      P *= v;
    }
  });
  const double mean = S / dn;
  double variance = 0;
  if (variance_method == 0) {
    variance = (S2 - S * S / dn) / dn;
  } else if (variance_method == 1) {
    variance = n < 2 ? 0 : (S2 - S * S / dn) / (dn - 1);
  } else {
    double ignored_mean = 0;
    // The mean from this call is dropped, since the pass above already has it from S.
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
    // Splits the offset into x, y, z and channel, for the minimum in rows 4 to 7 and the maximum
    // in rows 8 to 11. In a 4 x 3 x 2 image, offset 29 gives x = 1, y = 1, z = 0 and channel 1.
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

// Defines one member per use. The body sees both offsets, offm and offM, and must end with the
// return.
#define KELM_EXTREMUM_SEARCH(signature, name, body)                                                  \
  template<typename T>                                                                              \
  signature {                                                                                       \
    if (is_empty()) throw KelmInstanceException(KELM_INSTANCE name "(): Empty instance.", KELM_INSTANCE_ARGS); \
    uint64 offm = 0, offM = 0;                                                                      \
    kelm::stats_detail::find_extrema(data, size(), offm, offM);                                     \
    body                                                                                            \
  }

// The reference points into the pixel buffer, so the non-const forms let the caller change the
// extreme value in place.
KELM_EXTREMUM_SEARCH(T& Kelm<T>::min(), "min", return data[offm];)
KELM_EXTREMUM_SEARCH(const T& Kelm<T>::min() const, "min", return data[offm];)
KELM_EXTREMUM_SEARCH(T& Kelm<T>::max(), "max", return data[offM];)
KELM_EXTREMUM_SEARCH(const T& Kelm<T>::max() const, "max", return data[offM];)
KELM_EXTREMUM_SEARCH(T& Kelm<T>::min_max(T& max_value), "min_max", max_value = data[offM]; return data[offm];)
KELM_EXTREMUM_SEARCH(const T& Kelm<T>::min_max(T& max_value) const, "min_max",
                     max_value = data[offM]; return data[offm];)
KELM_EXTREMUM_SEARCH(T& Kelm<T>::max_min(max_min_double_type_& min_value), "max_min",
                     min_value = static_cast<max_min_double_type_>(data[offm]); return data[offM];)
KELM_EXTREMUM_SEARCH(const T& Kelm<T>::max_min(max_min_double_type_& min_value) const, "max_min",
                     min_value = static_cast<max_min_double_type_>(data[offm]); return data[offM];)

#undef KELM_EXTREMUM_SEARCH

template<typename T>
double Kelm<T>::MSE(const Kelm<T>& img) const {
  const uint64 n = size();
  // Only the counts must agree, not the shapes: values are paired in storage order, so a 2 x 6
  // image can be compared with a 3 x 4 one.
  if (img.size() != n)
    throw KelmArgumentException(KELM_INSTANCE "MSE(): Instance and specified image (%u,%u,%u,%u,%p) have different "
                                              "dimensions.",
                                KELM_INSTANCE_ARGS, img.width, img.height, img.depth, img.spectrum,
                                static_cast<const void*>(img.data));
  if (!n) return 0;
  double sum = 0;
  kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) {
      // Converting before subtracting keeps unsigned pixel types from wrapping around.
      const double d = static_cast<double>(data[k]) - static_cast<double>(img.data[k]);
      sum += d * d;
    }
  });
  return sum / static_cast<double>(n);
}

// Writes each value followed by the separator, then turns the last character into the terminating
// zero. A max_size of 0 means no limit; otherwise it includes that zero. The texts 10, 20, 30 with
// a comma and max_size 5 stop after the second value and give "10,2".
template<typename T>
Kelm<char> Kelm<T>::value_string(char separator, unsigned int max_size, const char* format) const {
  if (is_empty() || max_size == 1) return Kelm<char>(1, 1, 1, 1, char(0));
  const char* const fmt = format ? format : "%u";
  std::vector<char> text;
  char item[256];
  uint64 s = 0;
  kelm::Abort_poll poll;
  for (uint64 k = 0, n = size(); k < n && (!max_size || s < max_size); ++k) {
    poll(64);  // a formatted value
    // A value whose text exceeds the work buffer is cut to 255 characters.
    int L = kelm::locked_snprintf(item, sizeof(item), fmt, data[k]);
    if (L < 0) L = 0;
    // snprintf reports the length it wanted, not the length it wrote, so without this limit the
    // insert would read past item.
    if (L > 255) L = 255;
    text.insert(text.end(), item, item + L);
    text.push_back(separator);
    if (max_size) s += static_cast<uint64>(L) + 1;
  }
  uint64 w = text.size();
  if (max_size && w >= max_size) w = max_size;
  if (w > 0xFFFFFFFFu) w = 0xFFFFFFFFu;  // the longest text an image row holds
  Kelm<char> res(text.data(), static_cast<unsigned int>(w), 1, 1, 1, false);
  // At least one separator was added, so w is 1 or more. This overwrites the final separator, or
  // the last kept character when the text was cut.
  res.data[w - 1] = 0;
  return res;
}

}  // namespace kelm_library
