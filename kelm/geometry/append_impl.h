// Appending images along an axis: the list form, which joins all images of a
// list, the two-image form and the in-place form. Included only by
// instantiation units.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/blit_core.h"
#include "kelm/core/convert.h"
#include "kelm/core/list.h"
#include "kelm/geometry/boundary_impl.h"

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
  using namespace kelm::append_detail;
  if (!width || !data) return Kelm<T>();
  if (width == 1) return Kelm<T>(data[0], false);
  const unsigned int a = axis_index(axis);
  // The sum along the axis in 64 bits: a result that an image cannot hold
  // is refused, never wrapped.
  std::uint64_t sizes[4] = { 0, 0, 0, 0 };
  for (unsigned int l = 0; l < width; ++l) {
    const Kelm<T>& img = data[l];
    if (!img.data) continue;
    for (unsigned int k = 0; k < 4; ++k) {
      const unsigned int s = size_of(img, k);
      if (k == a) sizes[k] += s;
      else if (s > sizes[k]) sizes[k] = s;
    }
  }
  Kelm<T> res;
  if (sizes[a] > 0xFFFFFFFFULL) kelm::geometry_detail::throw_oversize(res, "assign", sizes[0], sizes[1], sizes[2], sizes[3]);
  res.assign(static_cast<unsigned int>(sizes[0]), static_cast<unsigned int>(sizes[1]),
             static_cast<unsigned int>(sizes[2]), static_cast<unsigned int>(sizes[3]));
  if (res.is_empty()) return Kelm<T>();
  std::memset(static_cast<void*>(res.data), 0, static_cast<std::size_t>(res.size() * sizeof(T)));
  std::int64_t position = 0;
  for (unsigned int l = 0; l < width; ++l) {
    const Kelm<T>& img = data[l];
    if (!img.data) continue;
    std::int64_t at[4];
    for (unsigned int k = 0; k < 4; ++k) {
      // A non-finite or out-of-range offset lands outside (nothing drawn).
      at[k] = k == a ? position
                     : kelm::cast<int>(static_cast<float>(static_cast<unsigned int>(sizes[k]) - size_of(img, k)) * align);
    }
    kelm::blit_detail::blit(res, at[0], at[1], at[2], at[3], img, 1);
    position += size_of(img, a);
  }
  return res;
}

template<typename T>
Kelm<T> Kelm<T>::get_append(const Kelm<T>& img, char axis, float align) const {
  if (is_empty()) return Kelm<T>(img, false);
  if (!img.data) return Kelm<T>(*this, false);
  KelmList<T> list(2);
  list[0].assign(data, width, height, depth, spectrum, true);
  list[1].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
  return list.get_append(axis, align);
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
  return get_append(img, axis, align).move_to(*this);
}

}  // namespace kelm_library
