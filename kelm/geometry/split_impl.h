// Splitting of Kelm<T> into a list: into parts, blocks or runs of equal
// values along an axis, and at occurrences of a value sequence along an axis
// or in the flat buffer. Included only by instantiation units.
#pragma once

#include <cstdint>

#include "kelm/core/abort.h"
#include "kelm/core/list.h"
#include "kelm/geometry/crop_impl.h"

namespace kelm_library {

namespace kelm {
namespace split_detail {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Axis 0 to 3 of a letter, -1 when it names none.
inline int axis_of(char c) {
  const char a = lower(c);
  return a == 'x' ? 0 : a == 'y' ? 1 : a == 'z' ? 2 : a == 'c' ? 3 : -1;
}

template<typename T> inline std::uint64_t length_of(const Kelm<T>& img, int axis) {
  return axis == 0 ? img.width : axis == 1 ? img.height : axis == 2 ? img.depth : axis == 3 ? img.spectrum : 0;
}

// Distance in the buffer between consecutive positions along an axis.
template<typename T> inline std::uint64_t stride_of(const Kelm<T>& img, int axis) {
  return axis == 0 ? 1 : axis == 1 ? img.width
       : axis == 2 ? static_cast<std::uint64_t>(img.width) * img.height
                   : static_cast<std::uint64_t>(img.width) * img.height * img.depth;
}

// The slab [a, b) along an axis, the three other axes whole.
template<typename T> Kelm<T> slab(const Kelm<T>& img, int axis, std::int64_t a, std::int64_t b) {
  const std::int64_t W = img.width - 1LL, H = img.height - 1LL, D = img.depth - 1LL, S = img.spectrum - 1LL;
  switch (axis) {
    case 0: return kelm::geometry_detail::crop_box(img, a, 0, 0, 0, b - 1, H, D, S, 0);
    case 1: return kelm::geometry_detail::crop_box(img, 0, a, 0, 0, W, b - 1, D, S, 0);
    case 2: return kelm::geometry_detail::crop_box(img, 0, 0, a, 0, W, H, b - 1, S, 0);
    default: return kelm::geometry_detail::crop_box(img, 0, 0, 0, a, W, H, D, b - 1, 0);
  }
}

// The flat values [a, b) as a column.
template<typename T> Kelm<T> column(const Kelm<T>& img, std::uint64_t a, std::uint64_t b) {
  if (b - a > 0xFFFFFFFFULL) kelm::geometry_detail::throw_oversize(img, "get_split", 1, b - a, 1, 1);
  return Kelm<T>(img.data + a, 1, static_cast<unsigned int>(b - a), 1, 1, false);
}

// The piece [a, b) of the scanned line: a slab, or a column of the flat buffer.
template<typename T> Kelm<T> piece(const Kelm<T>& img, int axis, std::uint64_t a, std::uint64_t b) {
  return axis >= 0 ? slab(img, axis, static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)) : column(img, a, b);
}

// Appends a piece; the abort flag is polled as pieces are made (a split can
// make millions of them).
template<typename T> inline void push(KelmList<T>& list, Kelm<T>&& img, Abort_poll& poll) {
  poll(64 + (img.is_empty() ? 0 : img.size()));
  list.insert(Kelm<T>(), KelmList<T>::end_position, false);
  img.move_to(list.back());
}

}  // namespace split_detail
}  // namespace kelm

template<typename T>
KelmList<T> Kelm<T>::get_split(char axis, int nb) const {
  using namespace kelm::split_detail;
  KelmList<T> res;
  if (is_empty()) return res;
  kelm::Abort_poll poll;
  const int a = axis_of(axis);
  const std::uint64_t len = length_of(*this, a);
  if (nb > 0) {
    if (len < static_cast<std::uint64_t>(nb))
      throw KelmArgumentException(KELM_INSTANCE "get_split(): Instance cannot be split along %c-axis into %u blocs.",
                                  KELM_INSTANCE_ARGS, axis, static_cast<unsigned int>(nb));
    if (nb == 1) {
      res.assign(1);
      res[0].assign(data, width, height, depth, spectrum);
      return res;
    }
    // Piece k covers ceil(k*len/nb) .. ceil((k+1)*len/nb) - 1: an additive
    // accumulator, no division per position.
    std::int64_t acc = static_cast<std::int64_t>(len), start = 0;
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(len); ++p) {
      acc -= nb;
      if (acc <= 0) {
        push(res, slab(*this, a, start, p + 1), poll);
        acc += static_cast<std::int64_t>(len);
        start = p + 1;
      }
    }
    return res;
  }
  if (nb < 0) {
    if (a < 0) return res;
    const std::uint64_t b = static_cast<std::uint64_t>(-static_cast<std::int64_t>(nb));
    if (b >= len) {
      res.assign(1);
      res[0].assign(data, width, height, depth, spectrum);
      return res;
    }
    const std::uint64_t n = (len + b - 1) / b;
    res.assign(static_cast<unsigned int>(n));
    for (std::uint64_t k = 0; k < n; ++k) {
      poll(64 + b * (size() / len));
      const std::uint64_t e = k * b + b < len ? k * b + b : len;
      slab(*this, a, static_cast<std::int64_t>(k * b), static_cast<std::int64_t>(e)).move_to(res[static_cast<unsigned int>(k)]);
    }
    return res;
  }
  // Runs of equal values of the first line along the axis, or of the flat
  // buffer for any other letter.
  const std::uint64_t n = a >= 0 ? len : size(), step = a >= 0 ? stride_of(*this, a) : 1;
  const T* const line = data;
  T ref = line[0];
  std::uint64_t start = 0;
  for (std::uint64_t i = 1; i < n; ++i) {
    const T v = line[i * step];
    if (v != ref) {
      push(res, piece(*this, a, start, i), poll);
      start = i;
      ref = v;
    }
  }
  push(res, piece(*this, a, start, n), poll);
  return res;
}

template<typename T> template<typename t>
KelmList<T> Kelm<T>::get_split(const Kelm<t>& values, char axis, bool keep_values) const {
  using namespace kelm::split_detail;
  KelmList<T> res;
  if (is_empty()) return res;
  kelm::Abort_poll poll;
  const std::uint64_t K = values.data ? values.size() : 0;
  if (!K) {  // no separator can match: the whole image is the one piece
    res.insert(*this);
    return res;
  }
  const int a = axis_of(axis);
  const std::uint64_t n = a >= 0 ? length_of(*this, a) : size(), step = a >= 0 ? stride_of(*this, a) : 1;
  const T* const line = data;
  const t* const seq = values.data;
  const T first = static_cast<T>(seq[0]);
  std::uint64_t i = 0, s = 0;
  while (i < n) {
    if (line[i * step] != first) {
      ++i;
      continue;
    }
    // Follow the sequence cyclically; keep whole repetitions only.
    std::uint64_t j = i + 1, k = K > 1 ? 1 : 0;
    while (j < n && line[j * step] == static_cast<T>(seq[k])) {
      ++j;
      if (++k == K) k = 0;
    }
    const std::uint64_t e = i + K * ((j - i) / K);
    if (e == i) {
      ++i;
      continue;
    }
    if (s < i) push(res, piece(*this, a, s, i), poll);
    if (keep_values) push(res, piece(*this, a, i, e), poll);
    s = i = e;
  }
  if (s < n) push(res, piece(*this, a, s, n), poll);
  return res;
}

}  // namespace kelm_library
