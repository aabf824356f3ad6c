// Mirroring of Kelm<T> along one axis in place (values swapped pairwise
// along x, a vector from each end at a time for the 4- and 8-byte types;
// whole rows, planes or channels exchanged along the other axes),
// and the mirrored copy along a text of axes. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/geometry/reverse_impl.h"

namespace kelm_library {

template<typename T>
Kelm<T>& Kelm<T>::mirror(char axis) {
  if (is_empty()) return *this;
  const char a = axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
  std::uint64_t run, length, lines;  // values per position, positions, lines along the axis
  switch (a) {
    case 'x': run = 1; length = width; lines = static_cast<std::uint64_t>(height) * depth * spectrum; break;
    case 'y': run = width; length = height; lines = static_cast<std::uint64_t>(depth) * spectrum; break;
    case 'z': run = static_cast<std::uint64_t>(width) * height; length = depth; lines = spectrum; break;
    case 'c': run = static_cast<std::uint64_t>(width) * height * depth; length = spectrum; lines = 1; break;
    default:
      throw KelmArgumentException(KELM_INSTANCE "mirror(): Invalid specified axis '%c'.", KELM_INSTANCE_ARGS, axis);
  }
  T* line = data;
  const std::uint64_t half = length / 2;
  kelm::Abort_poll poll;
  for (std::uint64_t l = 0; l < lines; ++l, line += run * length) {
    poll(run * length);
    if (run == 1) {
      if constexpr (sizeof(T) == 4 || sizeof(T) == 8) kelm::reverse_detail::reverse_values(line, length, sizeof(T));
      else std::reverse(line, line + length);
      continue;
    }
    // Exchange of whole blocks, with no temporary buffer.
    for (std::uint64_t i = 0; i < half; ++i)
      std::swap_ranges(line + i * run, line + (i + 1) * run, line + (length - 1 - i) * run);
  }
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_mirror(const char* axes) const {
  Kelm<T> res(*this, false);
  if (axes)
    for (const char* p = axes; *p; ++p) res.mirror(*p);
  return res;
}

}  // namespace kelm_library
