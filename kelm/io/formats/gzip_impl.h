// gzip-compressed files of any format through gzip and gunzip: the writers
// save the image (or the list) in the format of the extension before ".gz"
// into a private temporary file and compress it into the target; the
// readers decompress into a temporary file of that extension and load it by
// name. Included only by instantiation units.
#pragma once

#include <strings.h>

#include <string>

#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {

namespace kelm {
namespace external {

// The suffix of the file inside a compressed name: the extension before
// ".gz" (the extension itself for a name that does not end in ".gz"), when
// it is safe; else the empty text.
inline std::string inner_suffix(const char* filename) {
  if (strcasecmp(component_extension(filename).c_str(), "gz")) return safe_suffix(filename);
  return safe_suffix(component_body(filename).c_str());
}

}  // namespace external
}  // namespace kelm

template<typename T>
bool KelmList<T>::is_multi_image_format(const char* filename) {
  namespace f = kelm::formats;
  if (!filename) return false;
  // The formats that the list saver writes whole, but for the native list
  // (".kelm" and no extension) and gzip itself.
  const f::Format* const row = f::find_writer(f::extension_of(filename));
  return row && (row->flags & f::writes_lists) && row != &f::native_format() && row != &f::unnamed_format() &&
         row != &f::gzip_format();
}

template<typename T>
const Kelm<T>& Kelm<T>::save_gzip_external(const char* filename) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_gzip_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  std::string suffix = kelm::external::inner_suffix(filename);
  if (suffix.empty()) suffix = ".kelm";
  const kelm::Temporary_file inner(suffix.c_str());
  save(inner.name(), -1, 6);
  if (!kelm::external::gzip_file(inner.name(), filename))
    throw KelmIOException(KELM_INSTANCE "save_gzip_external(): Failed to save file '%s'%s", KELM_INSTANCE_ARGS,
                          filename,
                          kelm::external::program_failure(kelm::Command(kelm::gzip_path()), "gzip", "gzip", "").c_str());
  return *this;
}

template<typename T>
const KelmList<T>& KelmList<T>::save_gzip_external(const char* filename) const {
  namespace x = kelm::external;
  if (!filename)
    throw KelmIOException(KELM_LIST_INSTANCE "save_gzip_external(): Specified filename is (null).",
                          KELM_LIST_INSTANCE_ARGS);
  const std::string outer = x::component_extension(filename), body = x::component_body(filename);
  if (is_multi_image_format(body.c_str())) {
    // The whole list in one file of the inner format.
    std::string suffix = x::inner_suffix(filename);
    if (suffix.empty()) suffix = ".kelm";
    const kelm::Temporary_file inner(suffix.c_str());
    save(inner.name(), -1, 6);
    if (!x::gzip_file(inner.name(), filename))
      throw KelmIOException(KELM_LIST_INSTANCE "save_gzip_external(): Failed to save file '%s'%s",
                            KELM_LIST_INSTANCE_ARGS, filename,
                            x::program_failure(kelm::Command(kelm::gzip_path()), "gzip", "gzip", "").c_str());
    return *this;
  }
  // One compressed file per image, numbered before the inner extension.
  for (unsigned int l = 0; l < width; ++l) {
    std::string name = kelm::formats::numbered_name(body.c_str(), static_cast<int>(l), 6);
    if (!outer.empty()) name += "." + outer;
    data[l].save_gzip_external(name.c_str());
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_gzip_external(const char* filename) {
  if (!filename)
    throw KelmIOException(KELM_INSTANCE "load_gzip_external(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  kelm::external::check_readable(filename);
  const kelm::Temporary_file inner(kelm::external::inner_suffix(filename).c_str());
  if (!kelm::external::gunzip_file(filename, inner.name()))
    throw KelmIOException(KELM_INSTANCE "load_gzip_external(): Failed to load file '%s'%s", KELM_INSTANCE_ARGS,
                          filename,
                          kelm::external::program_failure(kelm::Command(kelm::gzip_path()), "gunzip", "gzip", "").c_str());
  return load(inner.name());
}

template<typename T>
KelmList<T>& KelmList<T>::load_gzip_external(const char* filename) {
  if (!filename)
    throw KelmIOException(KELM_LIST_INSTANCE "load_gzip_external(): Specified filename is (null).",
                          KELM_LIST_INSTANCE_ARGS);
  kelm::external::check_readable(filename);
  const kelm::Temporary_file inner(kelm::external::inner_suffix(filename).c_str());
  if (!kelm::external::gunzip_file(filename, inner.name()))
    throw KelmIOException(KELM_LIST_INSTANCE "load_gzip_external(): Failed to open file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, filename);
  return load(inner.name());
}

}  // namespace kelm_library
