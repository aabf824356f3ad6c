// JPEG without a codec of the library's own: a named file is written and
// read through the outside converters, with the quality handed on; a stream
// is refused. Included only by instantiation units, after other_impl.h.
#pragma once

#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::save_jpeg(std::FILE* file, const char* filename, unsigned int quality) const {
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_jpeg(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_jpeg(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, kelm::formats::detail::label(filename));
  if (file)
    throw KelmIOException(KELM_INSTANCE "save_jpeg(): Unable to save data in '(*FILE)' unless libjpeg is enabled.",
                          KELM_INSTANCE_ARGS);
  return save_other(filename, quality);
}

template<typename T>
Kelm<T>& Kelm<T>::load_jpeg(std::FILE* file, const char* filename) {
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_jpeg(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (file)
    throw KelmIOException(KELM_INSTANCE "load_jpeg(): Unable to load data from '(FILE*)' unless libjpeg is enabled.",
                          KELM_INSTANCE_ARGS);
  return load_other(filename);
}

}  // namespace kelm_library
