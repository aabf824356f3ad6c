// The median and the k-th smallest value of Kelm<T>: compare-exchange
// networks for the small counts, a median-of-three quickselect on a copy for
// the others. Included only by instantiation units.
#pragma once

#include <algorithm>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/median_networks.h"

namespace kelm_library {

// Returns the middle of an image's values and leaves the image untouched. Seven small counts are
// answered directly; every other count goes through kth_smallest(), which narrows a range [l, r]
// of its own copy until index k holds its sorted value. An even count runs two selections, each on
// a fresh copy: n = 4 averages sorted indices 2 and 1. Both methods throw on an empty image.
template<typename T>
T Kelm<T>::median() const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "median(): Empty instance.", KELM_INSTANCE_ARGS);
  using namespace kelm::median_detail;
  const T* const v = data;
  const uint64 n = size();
  switch (n) {
    case 1: return v[0];
    case 2: return (v[0] + v[1]) * T(0.5);
    case 3: return median_of_3(v[0], v[1], v[2]);
    case 5: return median_of_5(v);
    case 7: return median_of_7(v);
    case 9: return kelm::median_detail::median_of_9(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    case 13:
      return kelm::median_detail::median_of_13(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                                               v[11], v[12]);
    default: break;
  }
  const uint64 k = n / 2;
  const T m = kth_smallest(k);
  return n % 2 ? m : (m + kth_smallest(k - 1)) * T(0.5);
}

template<typename T>
T Kelm<T>::kth_smallest(unsigned long k) const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "kth_smallest(): Empty instance.", KELM_INSTANCE_ARGS);
  const uint64 n = size();
  if (k >= n)
    throw KelmArgumentException(KELM_INSTANCE "kth_smallest(): Invalid index %lu (should be below %lu).",
                                KELM_INSTANCE_ARGS, k, static_cast<unsigned long>(n));
  using kelm::median_detail::precedes;
  Kelm<T> copy(*this, false);
  T* const a = copy.data;
  uint64 l = 0, r = n - 1;
  kelm::Abort_poll poll;
  while (r > l + 1) {
    poll(r - l);  // a partition
    // The middle value moves to l + 1 and the three swaps leave a[l] <= a[l + 1] <= a[r]. Both
    // ends then stop the scans below, which have no bounds check.
    const uint64 mid = (l + r) / 2;
    std::swap(a[mid], a[l + 1]);
    if (precedes(a[r], a[l])) std::swap(a[l], a[r]);
    if (precedes(a[r], a[l + 1])) std::swap(a[l + 1], a[r]);
    if (precedes(a[l + 1], a[l])) std::swap(a[l], a[l + 1]);
    const T pivot = a[l + 1];
    uint64 i = l + 1, j = r;
    for (;;) {
      do ++i; while (precedes(a[i], pivot));
      do --j; while (precedes(pivot, a[j]));
      if (j < i) break;
      std::swap(a[i], a[j]);
    }
    a[l + 1] = a[j];
    a[j] = pivot;
    // The pivot is now final at j. If j == k, both lines run, l passes r and the loop ends. As j
    // >= l + 1, j - 1 cannot wrap below zero.
    if (j >= k) r = j - 1;
    if (j <= k) l = i;
  }
  if (r == l + 1 && precedes(a[r], a[l])) std::swap(a[l], a[r]);
  return a[k];
}

}  // namespace kelm_library
