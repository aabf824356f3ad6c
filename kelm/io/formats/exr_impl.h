// OpenEXR without a codec of the library's own: the writer hands the image
// to the catch-all writer. Included only by instantiation units, after
// other_impl.h.
#pragma once

#include "kelm/core/files.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::save_exr(const char* filename) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_exr(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_exr(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, filename);
  return save_other(filename, 100);
}

}  // namespace kelm_library
