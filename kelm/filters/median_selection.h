// Compare-exchange networks that select the median of 25 and of 49 values,
// formed at compile time: the comparators of Batcher's odd-even merge sort
// of the next power of two, less those that only meet the padding (which
// stands above every value) and those whose results never reach the middle
// position. Where only one result of a comparator is used, only that one
// is formed. Included by kelm/filters/median_filter.cpp and the tests.
#pragma once

#include <cstddef>
#include <utility>

#include "kelm/core/median_networks.h"

namespace kelm_library {
namespace kelm {
namespace median_selection {

// One step: p[i], p[j] = lower, upper (both), p[i] = lower (low_only) or
// p[j] = upper (high_only), with i < j.
enum step_kind : unsigned char { both, low_only, high_only };
struct step {
  unsigned char i = 0, j = 0;
  step_kind kind = both;
};

const std::size_t max_steps = 543;  // the odd-even merge sort of 64 values

struct network {
  step steps[max_steps] = {};
  std::size_t count = 0;
  unsigned int size = 0, middle = 0;
};

// The whole sorting network of n <= 64 values (no pruning), in order.
constexpr network sorting_network(const unsigned int n) {
  network net;
  net.size = n;
  net.middle = n / 2;
  unsigned int width = 1;
  while (width < n) width *= 2;
  for (unsigned int p = 1; p < width; p *= 2)
    for (unsigned int k = p; k >= 1; k /= 2) {
      for (unsigned int j = k % p; j + k < width; j += 2 * k)
        for (unsigned int i = 0; i < k && i + j + k < width; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n) {
            step s;
            s.i = static_cast<unsigned char>(i + j);
            s.j = static_cast<unsigned char>(i + j + k);
            net.steps[net.count++] = s;
          }
    }
  return net;
}

// The steps of the sorting network that the value at the middle position
// depends on, each reduced to the results that are used.
constexpr network median_network(const unsigned int n) {
  const network all = sorting_network(n);
  network kept;
  kept.size = n;
  kept.middle = all.middle;
  unsigned long long live = 1ull << all.middle;
  step reversed[max_steps] = {};
  std::size_t count = 0;
  for (std::size_t q = all.count; q-- > 0;) {
    step s = all.steps[q];
    const bool li = (live >> s.i) & 1, lj = (live >> s.j) & 1;
    if (!li && !lj) continue;
    s.kind = li && lj ? both : li ? low_only : high_only;
    live |= 1ull << s.i | 1ull << s.j;
    reversed[count++] = s;
  }
  for (std::size_t q = 0; q < count; ++q) kept.steps[q] = reversed[count - 1 - q];
  kept.count = count;
  return kept;
}

template<unsigned int N> inline constexpr network median_net = median_network(N);

// The orders of the steps: NaN after every other value (any values), or
// the plain minimum and maximum, without tests on NaN (values without NaN:
// the same medians, from branch-free instructions).
struct nan_last {
  template<typename T> static T lower(const T a, const T b) { return median_detail::lower(a, b); }
  template<typename T> static T upper(const T a, const T b) { return median_detail::upper(a, b); }
};
struct numbers_only {
  template<typename T> static T lower(const T a, const T b) { return b < a ? b : a; }
  template<typename T> static T upper(const T a, const T b) { return a < b ? b : a; }
};

template<unsigned int N, std::size_t I, typename Order, typename T> inline void apply_step(T* const p) {
  constexpr step s = median_net<N>.steps[I];
  if constexpr (s.kind == both) {
    const T a = p[s.i], b = p[s.j];
    p[s.i] = Order::lower(a, b);
    p[s.j] = Order::upper(a, b);
  } else if constexpr (s.kind == low_only) {
    p[s.i] = Order::lower(p[s.i], p[s.j]);
  } else {
    p[s.j] = Order::upper(p[s.i], p[s.j]);
  }
}

template<unsigned int N, typename Order, typename T, std::size_t... I>
inline void apply_steps(T* const p, std::index_sequence<I...>) {
  // A braced list runs its elements in order, and unlike a fold its length
  // is not bounded by the compilers' nesting limits.
  const int in_order[] = { (apply_step<N, I, Order>(p), 0)... };
  static_cast<void>(in_order);
}

// The median of the N values of v (N odd).
template<unsigned int N, typename Order = nan_last, typename T> inline T select_median(const T* const v) {
  static_assert(N % 2 == 1 && N <= 64, "odd counts up to 63");
  T p[N];
  for (unsigned int k = 0; k < N; ++k) p[k] = v[k];
  apply_steps<N, Order>(p, std::make_index_sequence<median_net<N>.count>());
  return p[median_net<N>.middle];
}

}  // namespace median_selection
}  // namespace kelm
}  // namespace kelm_library
