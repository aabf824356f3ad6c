// Autocropping of Kelm<T>: the search for the first and last slab along an
// axis that holds another value, and the trimming of border slabs by a value
// or by a colour, axis after axis. Included only by instantiation units.
#pragma once

#include <cstdint>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/geometry/crop_impl.h"

namespace kelm_library {

namespace kelm {
namespace autocrop_detail {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The slabs along axis k (0 to 3) seen as blocks: outer blocks of n
// positions of inner values each.
template<typename T>
void bounds(const Kelm<T>& img, const T value, unsigned int k, std::int64_t& first, std::int64_t& last) {
  first = last = -1;
  const std::uint64_t sz[4] = { img.width, img.height, img.depth, img.spectrum };
  const std::uint64_t n = sz[k];
  if (!n || img.is_empty()) return;
  std::uint64_t inner = 1, outer = 1;
  for (unsigned int i = 0; i < k; ++i) inner *= sz[i];
  for (unsigned int i = k + 1; i < 4; ++i) outer *= sz[i];
  const std::uint64_t block = n * inner;
  // Forward: each block is read from its start up to the best slab found so
  // far, so only removed slabs and the start of the first kept one are read.
  std::uint64_t best = n;
  Abort_poll poll;
  for (std::uint64_t o = 0; o < outer && best; ++o) {
    poll(block);
    const T* const p = img.data + o * block;
    const std::uint64_t end = best * inner;
    for (std::uint64_t i = 0; i < end; ++i)
      if (p[i] != value) {
        best = i / inner;
        break;
      }
  }
  if (best == n) return;
  first = static_cast<std::int64_t>(best);
  // Backward, down to the first kept slab.
  std::uint64_t lbest = best;  // last found so far
  for (std::uint64_t o = 0; o < outer && lbest < n - 1; ++o) {
    poll(block);
    const T* const p = img.data + o * block;
    const std::uint64_t lo = (lbest + 1) * inner;
    for (std::uint64_t i = block; i > lo; --i)
      if (p[i - 1] != value) {
        lbest = (i - 1) / inner;
        break;
      }
  }
  last = static_cast<std::int64_t>(lbest);
}

// Crop to lo..hi along axis k, the others whole.
template<typename T> void keep(Kelm<T>& img, unsigned int k, std::int64_t lo, std::int64_t hi) {
  const int a = static_cast<int>(lo), b = static_cast<int>(hi), W = static_cast<int>(img.width) - 1,
            H = static_cast<int>(img.height) - 1, D = static_cast<int>(img.depth) - 1,
            S = static_cast<int>(img.spectrum) - 1;
  switch (k) {
    case 0: img.crop(a, 0, 0, 0, b, H, D, S, 0); break;
    case 1: img.crop(0, a, 0, 0, W, b, D, S, 0); break;
    case 2: img.crop(0, 0, a, 0, W, H, b, S, 0); break;
    default: img.crop(0, 0, 0, a, W, H, D, b, 0);
  }
}

}  // namespace autocrop_detail
}  // namespace kelm

template<typename T>
Kelm<int> Kelm<T>::autocrop_bounds(const T& value, char axis) const {
  const char a = kelm::autocrop_detail::lower(axis);
  const unsigned int k = a == 'x' ? 0 : a == 'y' ? 1 : a == 'z' ? 2 : 3;
  std::int64_t first, last;
  kelm::autocrop_detail::bounds(*this, value, k, first, last);
  Kelm<int> res(1, 2, 1, 1);
  res[0] = static_cast<int>(first);
  res[1] = static_cast<int>(last);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::autocrop(const T& value, const char* axes) {
  if (is_empty() || !axes || !*axes) return *this;
  const T v = value;  // may lie in the buffer that the crops replace
  for (const char* p = axes; *p; ++p) {
    const char a = kelm::autocrop_detail::lower(*p);
    const unsigned int k = a == 'x' ? 0 : a == 'y' ? 1 : a == 'z' ? 2 : 3;
    std::int64_t first, last;
    kelm::autocrop_detail::bounds(*this, v, k, first, last);
    if (first < 0) return assign();
    kelm::autocrop_detail::keep(*this, k, first, last);
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::autocrop(const T* color, const char* axes) {
  if (is_empty()) return *this;
  if (!color) {  // the colours of the first, then the last pixel
    const unsigned int w = width, h = height, d = depth, s = spectrum;
    Kelm<T> first_color(1, spectrum, 1, 1);
    for (unsigned int c = 0; c < spectrum; ++c) first_color[c] = (*this)(0, 0, 0, c);
    autocrop(first_color, axes);
    if (width == w && height == h && depth == d && spectrum == s) {
      Kelm<T> last_color(1, spectrum, 1, 1);
      for (unsigned int c = 0; c < spectrum; ++c) last_color[c] = (*this)(width - 1, height - 1, depth - 1, c);
      autocrop(last_color, axes);
    }
    return *this;
  }
  if (!axes || !*axes) return *this;
  const std::vector<T> col(color, color + spectrum);  // may lie in the buffer that the crops replace
  for (const char* p = axes; *p; ++p) {
    const char a = kelm::autocrop_detail::lower(*p);
    const unsigned int k = a == 'x' ? 0 : a == 'y' ? 1 : 2;
    const std::uint64_t sz[3] = { width, height, depth };
    std::int64_t lo = static_cast<std::int64_t>(sz[k]), hi = -1;
    for (unsigned int c = 0; c < spectrum; ++c) {
      const Kelm<T> channel = get_shared_channels(c, c);
      std::int64_t first, last;
      kelm::autocrop_detail::bounds(channel, col[c], k, first, last);
      if (first >= 0 && last >= 0) {
        if (first < lo) lo = first;
        if (last > hi) hi = last;
      }
    }
    if (hi < 0) return assign();
    kelm::autocrop_detail::keep(*this, k, lo, hi);
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::autocrop(const Kelm<T>& color, const char* axes) {
  if (!is_empty() && !color.is_empty() && color.size() < spectrum)
    throw KelmArgumentException(KELM_INSTANCE "autocrop(): Specified color (%u,%u,%u,%u,%p) has fewer values than "
                                              "the instance has channels.",
                                KELM_INSTANCE_ARGS, color.width, color.height, color.depth, color.spectrum,
                                static_cast<const void*>(color.data));
  Kelm<T> res(*this, false);
  res.autocrop(color.is_empty() ? nullptr : color.data, axes);
  return res.move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_autocrop(const Kelm<T>& color) const {
  Kelm<T> res(*this, false);
  if (color.width == 1 && color.data) res.autocrop(color[0], "czyx");
  else res.autocrop(color, "zyx");
  return res;
}

}  // namespace kelm_library
