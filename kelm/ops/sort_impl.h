// Sorting of Kelm<T>: the median-of-three quicksort over a range of
// offsets, the sort of all values with or without permutations, and the
// reordering of whole slabs along an axis by their key values. Included only
// by instantiation units.
#pragma once

#include <algorithm>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace sort_detail {

// The quicksort of v[lo..hi]: 'precedes' is a strict comparison, so a NaN
// never moves in the median of three and stops both scans. The smaller part
// of each partition is sorted by a nested call and the larger one by the
// loop, which bounds the nesting depth by log2 of the count. The abort flag
// is polled at every partition.
template<bool is_permutations, typename T, typename t, typename Precedes>
void quicksort_part(T* v, t* p, int64 lo, int64 hi, Precedes precedes, Abort_poll& poll) {
  const auto exchange = [v, p](int64 a, int64 b) {
    std::swap(v[a], v[b]);
    if (is_permutations) std::swap(p[a], p[b]);
  };
  while (lo < hi) {
    const int64 mid = lo + (hi - lo) / 2;
    if (precedes(v[mid], v[lo])) exchange(lo, mid);
    if (precedes(v[hi], v[mid])) exchange(mid, hi);
    if (precedes(v[mid], v[lo])) exchange(lo, mid);
    if (hi - lo < 3) return;
    poll(static_cast<uint64>(hi - lo));
    const T pivot = v[mid];
    int64 i = lo, j = hi;
    while (i <= j) {
      while (precedes(v[i], pivot)) ++i;
      while (precedes(pivot, v[j])) --j;
      if (i <= j) {
        exchange(i, j);
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      if (lo < j) quicksort_part<is_permutations>(v, p, lo, j, precedes, poll);
      lo = i;
    } else {
      if (i < hi) quicksort_part<is_permutations>(v, p, i, hi, precedes, poll);
      hi = j;
    }
  }
}

template<bool is_permutations, typename T, typename t, typename Precedes>
void quicksort(T* v, t* p, int64 lo, int64 hi, Precedes precedes) {
  Abort_poll poll;
  quicksort_part<is_permutations>(v, p, lo, hi, precedes, poll);
}

template<bool is_permutations, typename T, typename t>
void quicksort(T* v, t* p, int64 lo, int64 hi, bool is_increasing) {
  if (is_increasing) quicksort<is_permutations>(v, p, lo, hi, [](const T& a, const T& b) { return a < b; });
  else quicksort<is_permutations>(v, p, lo, hi, [](const T& a, const T& b) { return a > b; });
}

}  // namespace sort_detail
}  // namespace kelm

template<typename T>
template<typename t>
Kelm<T>& Kelm<T>::quicksort_range(int64 lo, int64 hi, Kelm<t>& permutations, bool is_increasing,
                                  bool is_permutations) {
  if (lo >= hi) return *this;
  if (is_permutations) kelm::sort_detail::quicksort<true>(data, permutations.data, lo, hi, is_increasing);
  else kelm::sort_detail::quicksort<false>(data, static_cast<t*>(nullptr), lo, hi, is_increasing);
  return *this;
}

template<typename T>
template<typename t>
Kelm<T>& Kelm<T>::sort(Kelm<t>& permutations, bool is_increasing) {
  permutations.assign(width, height, depth, spectrum);
  if (is_empty()) return *this;
  const uint64 n = size();
  t* const perm = permutations.data;
  kelm::for_polled_runs(n, 1, [perm](const uint64 begin, const uint64 end) {
    for (uint64 i = begin; i < end; ++i) perm[i] = static_cast<t>(i);
  });
  return quicksort_range(0, static_cast<int64>(n) - 1, permutations, is_increasing, true);
}

template<typename T>
Kelm<T>& Kelm<T>::sort(bool is_increasing, char axis) {
  if (is_empty()) return *this;
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  const uint64 n = size();
  if (!a) {
    Kelm<unsigned int> none;
    return quicksort_range(0, static_cast<int64>(n) - 1, none, is_increasing, false);
  }
  // The stride between neighbours along the axis and the axis length.
  uint64 stride = 0;
  unsigned int length = 0;
  switch (a) {
    case 'x': stride = 1; length = width; break;
    case 'y': stride = width; length = height; break;
    case 'z': stride = static_cast<uint64>(width) * height; length = depth; break;
    case 'c': stride = static_cast<uint64>(width) * height * depth; length = spectrum; break;
    default:
      throw KelmArgumentException(KELM_INSTANCE "sort(): Invalid specified axis '%c' (should be { x | y | z | c }).",
                                  KELM_INSTANCE_ARGS, axis);
  }
  // The key line: the values at k along the axis and 0 along the others.
  Kelm<T> keys(length, 1, 1, 1);
  for (unsigned int k = 0; k < length; ++k) keys.data[k] = data[k * stride];
  Kelm<unsigned int> perm;
  keys.sort(perm, is_increasing);
  const Kelm<T> copy(*this, false);
  // Slab k of the result is slab perm[k] of the copy: runs of stride values
  // in blocks of stride*length values.
  const uint64 block = stride * length;
  kelm::Abort_poll poll;
  for (uint64 b = 0; b < n; b += block)
    for (unsigned int k = 0; k < length; ++k) {
      std::copy(copy.data + b + perm.data[k] * stride, copy.data + b + perm.data[k] * stride + stride,
                data + b + k * stride);
      poll(stride);
    }
  return *this;
}

}  // namespace kelm_library
