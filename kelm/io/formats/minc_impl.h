// MINC2 without a codec of the library's own: the writer hands the image to
// the catch-all writer with quality 100; the header to imitate is not used.
// Included only by instantiation units, after other_impl.h.
#pragma once

#include "kelm/core/files.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::save_minc2(const char* filename, const char* imitate_file) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_minc2(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  return save_other(filename, 100);
}

}  // namespace kelm_library
