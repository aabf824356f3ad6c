// The exact distance transform of Kelm<float>: the lower envelope of the
// sites' cost curves, one linear scan per line, axis after axis, with the
// metric in a pair of integer callbacks. Included only by instantiation
// units.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace distance_detail {

// The cost of a value that is no site: farther than any distance a line
// shorter than the scans' limit can give.
const float no_site = 100000000.0f;
// What the Manhattan separator returns when a site never takes over.
const int64 never = 999999999;

// One line scan of length n over the costs g: dt gets the lower envelope
// of the sites' cost curves; s and t hold the envelope's sites and the
// first position each owns.
inline void scan_line(const int64 n, const int64* const g, int64* const s, int64* const t, int64* const dt,
                      int64 (*const sep)(int64, int64, const int64*), int64 (*const dist)(int64, int64, const int64*)) {
  int64 q = 0;
  s[0] = 0;
  t[0] = 0;
  for (int64 u = 1; u < n; ++u) {
    while (q >= 0 && dist(t[q], s[q], g) > dist(t[q], u, g)) --q;
    if (q < 0) {
      q = 0;
      s[0] = u;
    } else {
      const int64 w = 1 + sep(s[q], u, g);
      if (w < n) {
        ++q;
        s[q] = u;
        t[q] = w;
      }
    }
  }
  for (int64 u = n - 1; u >= 0; --u) {
    dt[u] = dist(u, s[q], g);
    if (u == t[q]) --q;
  }
}

}  // namespace distance_detail
}  // namespace kelm

template<typename T> int64 Kelm<T>::_distance_dist_cdt(const int64 x, const int64 i, const int64* const g) {
  return std::max(x > i ? x - i : i - x, g[i]);
}

template<typename T> int64 Kelm<T>::_distance_sep_cdt(const int64 i, const int64 u, const int64* const g) {
  const int64 h = (i + u) / 2;
  return g[i] > g[u] ? std::min(u - g[i], h) : std::max(i + g[u], h);
}

template<typename T> int64 Kelm<T>::_distance_dist_mdt(const int64 x, const int64 i, const int64* const g) {
  return (x > i ? x - i : i - x) + g[i];
}

template<typename T> int64 Kelm<T>::_distance_sep_mdt(const int64 i, const int64 u, const int64* const g) {
  return g[u] - g[i] < u - i ? (i + u + g[u] - g[i]) / 2 : kelm::distance_detail::never;
}

template<typename T> int64 Kelm<T>::_distance_dist_edt(const int64 x, const int64 i, const int64* const g) {
  return (x - i) * (x - i) + g[i];
}

template<typename T> int64 Kelm<T>::_distance_sep_edt(const int64 i, const int64 u, const int64* const g) {
  return (u * u - i * i + g[u] - g[i]) / (2 * (u - i));
}

template<typename T>
Kelm<T>& Kelm<T>::separable_distance(const distance_callback sep, const distance_callback dist) {
  using kelm::distance_detail::scan_line;
  const std::size_t W = width, H = height, D = depth, slice = W * H;
  // One pass along an axis of length n, lines step apart, over the lines
  // starting at the offsets that first(k) gives for k < count.
  auto pass = [&](T* const channel, const std::size_t n, const std::size_t step, const std::size_t count,
                  auto first) {
    const unsigned int len = static_cast<unsigned int>(n);
    Kelm<int64> g(len, 1, 1, 1), s(len, 1, 1, 1), t(len, 1, 1, 1), dt(len, 1, 1, 1);
    kelm::Abort_poll poll;
    for (std::size_t k = 0; k < count; ++k) {
      poll(8 * n);
      T* const line = channel + first(k);
      for (std::size_t p = 0; p < n; ++p) g[p] = kelm::cast<int64>(line[p * step]);
      scan_line(static_cast<int64>(n), g.data, s.data, t.data, dt.data, sep, dist);
      for (std::size_t p = 0; p < n; ++p) line[p * step] = static_cast<T>(dt[p]);
    }
  };
  for (unsigned int c = 0; c < spectrum; ++c) {
    T* const channel = data + c * slice * D;
    pass(channel, W, 1, H * D, [&](const std::size_t k) { return k * W; });
    if (H >= 2) pass(channel, H, W, W * D, [&](const std::size_t k) { return (k / W) * slice + k % W; });
    if (D >= 2) pass(channel, D, slice, slice, [&](const std::size_t k) { return k; });
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::distance(const T& value, const unsigned int metric) {
  if (is_empty()) return *this;
  bool has_site = false;
  kelm::for_polled_runs(size(), 1, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) {
      T& v = data[k];
      if (v == value) {
        v = 0;
        has_site = true;
      } else {
        v = kelm::distance_detail::no_site;
      }
    }
  });
  if (!has_site) {
    std::fill(data, data + size(), static_cast<T>(FLT_MAX));
    return *this;
  }
  switch (metric) {
    case 0: return separable_distance(_distance_sep_cdt, _distance_dist_cdt);
    case 1: return separable_distance(_distance_sep_mdt, _distance_dist_mdt);
    case 3: return separable_distance(_distance_sep_edt, _distance_dist_edt);
    default: break;
  }
  separable_distance(_distance_sep_edt, _distance_dist_edt);
  kelm::for_polled_runs(size(), 4, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) data[k] = std::sqrt(data[k]);
  });
  return *this;
}

}  // namespace kelm_library
