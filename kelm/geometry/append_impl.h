// Appending images along an axis: the list form, which joins all images of a
// list, and the in-place form, which appends one image to another. Included
// only by instantiation units.
#pragma once

#include <cstring>

#include "kelm/core/convert.h"
#include "kelm/core/list.h"
#include "kelm/geometry/block_copy_impl.h"

namespace kelm_library {

namespace kelm {
namespace append_detail {

// 0 for x, 1 for y, 2 for z, 3 for the channels (any other letter).
inline unsigned int axis_index(char axis) {
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  return a == 'x' ? 0 : a == 'y' ? 1 : a == 'z' ? 2 : 3;
}

template<typename T> inline unsigned int size_of(const Kelm<T>& img, unsigned int k) {
  return k == 0 ? img.width : k == 1 ? img.height : k == 2 ? img.depth : img.spectrum;
}

}  // namespace append_detail
}  // namespace kelm

template<typename T>
Kelm<T> KelmList<T>::get_append(char axis, float align) const {
  if (!width || !data) return Kelm<T>();
  if (width == 1) return Kelm<T>(data[0], false);
  const unsigned int a = kelm::append_detail::axis_index(axis);
  unsigned int sizes[4] = { 0, 0, 0, 0 };
  for (unsigned int l = 0; l < width; ++l) {
    const Kelm<T>& img = data[l];
    if (!img.data) continue;
    for (unsigned int k = 0; k < 4; ++k) {
      const unsigned int s = kelm::append_detail::size_of(img, k);
      if (k == a) sizes[k] += s;
      else if (s > sizes[k]) sizes[k] = s;
    }
  }
  Kelm<T> res;
  res.assign(sizes[0], sizes[1], sizes[2], sizes[3]);
  if (res.is_empty()) return Kelm<T>();
  std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(res.size() * sizeof(T)));
  std::int64_t position = 0;
  for (unsigned int l = 0; l < width; ++l) {
    const Kelm<T>& img = data[l];
    if (!img.data) continue;
    std::int64_t at[4];
    for (unsigned int k = 0; k < 4; ++k) {
      const unsigned int s = kelm::append_detail::size_of(img, k);
      at[k] = k == a ? position
                     : kelm::cast<int>(static_cast<float>(sizes[k] - s) * align);
    }
    kelm::geometry_detail::copy_block(res, img, at[0], at[1], at[2], at[3]);
    position += kelm::append_detail::size_of(img, a);
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::append(const Kelm<T>& img, char axis, float align) {
  if (is_empty()) {
    if (img.data && img.size()) {
      if (is_shared) {  // leave the borrowed buffer alone
        width = height = depth = spectrum = 0;
        is_shared = false;
        data = nullptr;
      }
      return *this = img;
    }
    return assign();
  }
  if (!img.data) return *this;
  KelmList<T> list(2);
  list[0].assign(data, width, height, depth, spectrum, true);
  list[1].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
  return list.get_append(axis, align).move_to(*this);
}

}  // namespace kelm_library
