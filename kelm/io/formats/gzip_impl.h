// gzip-compressed files of any format through gzip and gunzip: the writers
// save the image (or the list) in the format of the extension before ".gz"
// into a private folder and compress every file written there into its
// place (an Analyze pair gives name.hdr.gz and name.img.gz); the readers
// decompress the file (and the companion of a pair) into such a folder and
// load it by name. Included only by instantiation units.
#pragma once

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/gzip_program.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {

namespace kelm {
namespace external {

// Loads item (an image or a list) from the inner file; an error of its
// reader names the user's file instead of the private one.
template<typename I> I& load_inner(I& item, const std::string& inner, const char* filename) {
  try {
    return item.load(inner.c_str());
  } catch (const KelmIOException& e) {
    throw KelmIOException("%s", with_name(e.what(), inner, filename).c_str());
  }
}

// Saves item (an image or a list) into the folder under the inner name; an
// error of its writer names the target instead of the private file.
template<typename I> void save_inner(const I& item, const char* folder, const Gzip_names& names,
                                     const char* filename) {
  const std::string inner = std::string(folder) + "/" + names.inner;
  try {
    item.save(inner.c_str(), -1, 6);
  } catch (const KelmIOException& e) {
    throw KelmIOException("%s", with_name(e.what(), inner, filename).c_str());
  }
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
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_gzip_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  // Written in a private folder, every file the writer makes (the data file
  // of a pair too) then compressed into its place.
  const x::Gzip_names names = x::gzip_names(filename);
  const kelm::Temporary_folder folder;
  x::save_inner(*this, folder.name(), names, filename);
  std::string reason;
  if (!x::gzip_folder(folder.name(), names, filename, reason))
    throw KelmIOException(KELM_INSTANCE "save_gzip_external(): Failed to save file '%s'%s", KELM_INSTANCE_ARGS, filename,
                          x::program_failure(kelm::Command(kelm::gzip_path()), "gzip", "gzip", reason).c_str());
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
    const x::Gzip_names names = x::gzip_names(filename);
    const kelm::Temporary_folder folder;
    x::save_inner(*this, folder.name(), names, filename);
    std::string reason;
    if (!x::gzip_folder(folder.name(), names, filename, reason))
      throw KelmIOException(KELM_LIST_INSTANCE "save_gzip_external(): Failed to save file '%s'%s",
                            KELM_LIST_INSTANCE_ARGS, filename,
                            x::program_failure(kelm::Command(kelm::gzip_path()), "gzip", "gzip", reason).c_str());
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

namespace kelm {
namespace external {

// Decompresses filename into the folder under the inner name, with the
// compressed companion of a pair (checked first: a missing one is named as
// the user wrote it), both together within what the library could load.
// The inner file goes to inner; on a failure, the end of its message goes
// to ending: gzip's reason, or the bound that the data exceeded.
inline Decompression gunzip_into(const char* folder, const char* filename, std::string& inner, std::string& ending) {
  const Gzip_names names = gzip_names(filename);
  inner = std::string(folder) + "/" + names.inner;
  std::string companion_inner;
  const std::string companion =
      formats::is_standard_stream(filename) ? std::string() : gzip_companion(names, companion_inner);
  if (!companion.empty()) check_readable(companion.c_str());
  const uint64 bound = loadable_bytes();
  std::string reason;
  Decompression how = gunzip_file(filename, inner.c_str(), bound, reason);
  if (how == Decompression::done && !companion.empty()) {
    struct stat st;
    const uint64 used = stat(inner.c_str(), &st) ? 0 : static_cast<uint64>(st.st_size);
    how = gunzip_file(companion.c_str(), (std::string(folder) + "/" + companion_inner).c_str(),
                      used < bound ? bound - used : 1, reason);
  }
  if (how == Decompression::too_large)
    ending = std::string(" with external command 'gunzip': its decompressed data exceed the memory available (") +
             strbuffersize(bound) + ").";
  else if (how == Decompression::failed)
    ending = program_failure(Command(gzip_path()), "gunzip", "gzip", reason);
  return how;
}

}  // namespace external
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::load_gzip_external(const char* filename) {
  if (!filename)
    throw KelmIOException(KELM_INSTANCE "load_gzip_external(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  kelm::external::check_readable(filename);
  const kelm::Temporary_folder folder;
  std::string inner, ending;
  if (kelm::external::gunzip_into(folder.name(), filename, inner, ending) != kelm::external::Decompression::done)
    throw KelmIOException(KELM_INSTANCE "load_gzip_external(): Failed to load file '%s'%s", KELM_INSTANCE_ARGS, filename,
                          ending.c_str());
  return kelm::external::load_inner(*this, inner, filename);
}

template<typename T>
KelmList<T>& KelmList<T>::load_gzip_external(const char* filename) {
  if (!filename)
    throw KelmIOException(KELM_LIST_INSTANCE "load_gzip_external(): Specified filename is (null).",
                          KELM_LIST_INSTANCE_ARGS);
  kelm::external::check_readable(filename);
  const kelm::Temporary_folder folder;
  std::string inner, ending;
  const kelm::external::Decompression how = kelm::external::gunzip_into(folder.name(), filename, inner, ending);
  // Without gzip nothing was decompressed; gzip's failure or the bound of
  // its data say why as the image loader does.
  if (how != kelm::external::Decompression::done && !kelm::Command(kelm::gzip_path()).is_available())
    throw KelmIOException(KELM_LIST_INSTANCE "load_gzip_external(): Failed to open file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, filename);
  if (how != kelm::external::Decompression::done)
    throw KelmIOException(KELM_LIST_INSTANCE "load_gzip_external(): Failed to load file '%s'%s",
                          KELM_LIST_INSTANCE_ARGS, filename, ending.c_str());
  return kelm::external::load_inner(*this, inner, filename);
}

}  // namespace kelm_library
