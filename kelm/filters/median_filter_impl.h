// The median filter of Kelm<float>: the median of every value's clipped
// window (a square in 2D, a cube in 3D), optionally among the neighbours
// within a threshold of the centre; 3 x 3, 5 x 5 and 7 x 7 windows without
// threshold slide a buffer of columns through the interior and take the
// median by a compare-exchange network. Included only by instantiation
// units.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/median_networks.h"
#include "kelm/filters/median_selection.h"

namespace kelm_library {

namespace kelm {
namespace median_filter_detail {

// The clipped range [lo, hi] of the window at position p along an axis of
// size n: before values before p, after values after it.
struct window_axis {
  unsigned int before, after;
  void range(const unsigned int p, const unsigned int size, unsigned int& lo, unsigned int& hi) const {
    lo = p > before ? p - before : 0;
    hi = static_cast<unsigned int>(std::min<std::uint64_t>(size - 1, std::uint64_t(p) + after));
  }
};

// The median of the count values of buf, as Kelm<T>::median gives it (NaN
// last; the mean of the two middle values for an even count), selected in
// place: buf is scratch.
template<typename T> inline T median_of(T* const buf, const std::size_t count) {
  using median_detail::precedes;
  const std::size_t k = count / 2;
  std::nth_element(buf, buf + k, buf + count, precedes<T>);
  const T m = buf[k];
  return count % 2 ? m : (m + *std::max_element(buf, buf + k, precedes<T>)) * T(0.5);
}

// The n x n window medians of one channel of a 2D image (W, H at least n,
// n = 2h + 1 in {3, 5, 7}) at the positions where the window lies inside,
// N = n * n values in a ring of n columns: each step loads one column.
// Order: that of the networks' steps (numbers_only where the channel holds
// no NaN).
template<unsigned int N, typename Order, typename T>
inline void interior_medians(const T* const src, T* const dst, const unsigned int W, const unsigned int H,
                             const unsigned int n, const std::atomic<bool>& abort_flag) {
  const unsigned int h = n / 2;
  T window[N];
  for (unsigned int y = h; y + h < H; ++y) {
    if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
    const T* const top = src + static_cast<std::size_t>(y - h) * W;
    for (unsigned int x = 0; x + 1 < n; ++x)
      for (unsigned int r = 0; r < n; ++r) window[x * n + r] = top[static_cast<std::size_t>(r) * W + x];
    T* const row = dst + static_cast<std::size_t>(y) * W;
    unsigned int slot = n - 1;
    for (unsigned int x = h; x + h < W; ++x) {
      const T* const column = top + x + h;
      for (unsigned int r = 0; r < n; ++r) window[slot * n + r] = column[static_cast<std::size_t>(r) * W];
      slot = slot + 1 == n ? 0 : slot + 1;
      if constexpr (std::is_same<Order, median_selection::numbers_only>::value)
        row[x] = median_selection::select_median<N, Order>(window);
      else if constexpr (N == 9)
        row[x] = median_detail::median_of_9(window[0], window[1], window[2], window[3], window[4], window[5],
                                            window[6], window[7], window[8]);
      else
        row[x] = median_selection::select_median<N, Order>(window);
    }
  }
}

template<typename Order, typename T>
inline void interior_medians_of(const T* const src, T* const dst, const unsigned int W, const unsigned int H,
                                const unsigned int n, const std::atomic<bool>& abort_flag) {
  if (n == 3)
    interior_medians<9, Order>(src, dst, W, H, n, abort_flag);
  else if (n == 5)
    interior_medians<25, Order>(src, dst, W, H, n, abort_flag);
  else
    interior_medians<49, Order>(src, dst, W, H, n, abort_flag);
}

}  // namespace median_filter_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_blur_median(const unsigned int n, const float threshold) const {
  using namespace kelm::median_filter_detail;
  if (is_empty() || n <= 1) return Kelm<T>(*this, false);
  Kelm<T> res(width, height, depth, spectrum);
  const window_axis axis{ n - 1 - n / 2, n / 2 };
  const unsigned int W = width, H = height, D = depth;
  const std::size_t slice = static_cast<std::size_t>(W) * H, channel = slice * D;
  const bool is_3d = D > 1, has_threshold = threshold > 0;
  // No clipped window holds more values than the image has along each axis.
  Kelm<T> buffer(std::min(n, W), std::min(n, H), is_3d ? std::min(n, D) : 1, 1);
  T* const buf = buffer.data;
  // The median of the clipped window at (x, y, z) of channel values v,
  // among the values within threshold of the centre where there is one.
  auto window_median = [&](const T* const v, const unsigned int x, const unsigned int y, const unsigned int z) {
    unsigned int x0, x1, y0, y1, z0 = 0, z1 = 0;
    axis.range(x, W, x0, x1);
    axis.range(y, H, y0, y1);
    if (is_3d) axis.range(z, D, z0, z1);
    const T centre = v[z * slice + static_cast<std::size_t>(y) * W + x];
    std::size_t count = 0;
    for (unsigned int zz = z0; zz <= z1; ++zz)
      for (unsigned int yy = y0; yy <= y1; ++yy) {
        const T* const line = v + zz * slice + static_cast<std::size_t>(yy) * W;
        if (has_threshold) {
          for (unsigned int xx = x0; xx <= x1; ++xx)
            if (std::abs(line[xx] - centre) <= threshold) buf[count++] = line[xx];
        } else {
          for (unsigned int xx = x0; xx <= x1; ++xx) buf[count++] = line[xx];
        }
      }
    return count ? median_of(buf, count) : centre;
  };
  const bool network = !is_3d && !has_threshold && (n == 3 || n == 5 || n == 7) && W >= n && H >= n;
  // Large windows take long: the abort flag is read for every pixel of the
  // general path, every row of the networks.
  const std::atomic<bool>& abort_flag = kelm::abort_flag();
  for (unsigned int c = 0; c < spectrum; ++c) {
    const T* const v = data + c * channel;
    T* const r = res.data + c * channel;
    if (!network) {
      for (unsigned int z = 0; z < D; ++z)
        for (unsigned int y = 0; y < H; ++y)
          for (unsigned int x = 0; x < W; ++x) {
            if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
            r[z * slice + static_cast<std::size_t>(y) * W + x] = window_median(v, x, y, z);
          }
      continue;
    }
    if (std::any_of(v, v + channel, [](const T value) { return value != value; }))
      interior_medians_of<kelm::median_selection::nan_last>(v, r, W, H, n, abort_flag);
    else
      interior_medians_of<kelm::median_selection::numbers_only>(v, r, W, H, n, abort_flag);
    // The border the interior left: the first and last h rows whole, the
    // first and last h columns of the others (W >= n: they do not meet).
    const unsigned int h = n / 2;
    for (unsigned int y = 0; y < H; ++y) {
      if (abort_flag.load(std::memory_order_relaxed)) throw KelmAbortException();
      T* const row = r + static_cast<std::size_t>(y) * W;
      if (y < h || y + h >= H) {
        for (unsigned int x = 0; x < W; ++x) row[x] = window_median(v, x, y, 0);
      } else {
        for (unsigned int x = 0; x < h; ++x) row[x] = window_median(v, x, y, 0);
        for (unsigned int x = W - h; x < W; ++x) row[x] = window_median(v, x, y, 0);
      }
    }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_median(const unsigned int n, const float threshold) {
  if (!n) return *this;
  return get_blur_median(n, threshold).move_to(*this);
}

}  // namespace kelm_library
