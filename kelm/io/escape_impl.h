// Shell escaping of a Kelm<char> text for the inside of double quotes, as
// command-line texts show file names. Included only by instantiation units.
#pragma once

#include "kelm/core/image.h"

namespace kelm_library {

template<typename T>
Kelm<T>& Kelm<T>::shell_escape() {
  const uint64 n = size();
  uint64 extra = 0;
  for (uint64 k = 0; k < n; ++k) {
    const T c = data[k];
    if (c == '!') extra += 3;
    else if (c == '"' || c == '$' || c == '\\' || c == '`') ++extra;
  }
  if (!extra) return *this;
  // The escaped text is one row, whose width must fit in 32 bits.
  if (n + extra > 0xFFFFFFFFULL)
    throw KelmInstanceException(KELM_INSTANCE "shell_escape(): Failed to allocate memory (%s) for image (%u,%u,%u,%u).",
                                KELM_INSTANCE_ARGS, kelm::strbuffersize(static_cast<std::size_t>(n + extra)),
                                width, height, depth, spectrum);
  Kelm<T> res(static_cast<unsigned int>(n + extra), 1, 1, 1);
  T* p = res.data;
  for (uint64 k = 0; k < n; ++k) {
    const T c = data[k];
    if (c == '!') {
      *(p++) = '"'; *(p++) = '\\'; *(p++) = '!'; *(p++) = '"';
    } else {
      if (c == '"' || c == '$' || c == '\\' || c == '`') *(p++) = '\\';
      *(p++) = c;
    }
  }
  return res.move_to(*this);
}

}  // namespace kelm_library
