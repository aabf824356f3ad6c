// Saving and loading by file name: the members of Kelm<T> and KelmList<T>
// that choose a row of the format table by the name's extension (and, for
// loading, by the file's content) and call its writer or reader. Included
// only by instantiation units.
#pragma once

#include <string>

#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/formats/format.h"

namespace kelm_library {

// Writes and reads images and lists by file name, turning what the format table offers into a call
// or an exception. Saving picks a row by extension and calls its writer for T; a list whose row
// takes no lists goes through the image's save, one image at a time. Loading leaves the search for
// a reader to load_image or load_list, which change the target only on success, and turns their
// status into a return or a throw. A URL is downloaded first and then loaded under its local name.
template<typename T>
const Kelm<T>& Kelm<T>::save(const char* filename, int number, unsigned int digits) const {
  namespace f = kelm::formats;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  const char* const extension = f::extension_of(filename);
  // The test is >= 0 because 0 is a valid number; the default -1 keeps the name as given.
  const std::string name = number >= 0 && !f::is_standard_stream(filename)
                               ? f::numbered_name(filename, number, digits)
                               : std::string(filename);
  // The catch-all row steps in only when the table has no usable row. A row found without a writer
  // for T does not fall back to it: write is then null and the save throws before anything is
  // written.
  const f::Format* row = f::find_writer(extension);
  if (!row || (row->flags & f::interpreter_only)) row = &f::catch_all_format();
  const f::Image_writer<T> write = f::for_type<T>(row->write);
  if (!write)
    throw KelmIOException(KELM_INSTANCE "save(): File '%s', format '%s' is not available.", KELM_INSTANCE_ARGS,
                          name.c_str(), f::lower_case(*extension ? extension : row->name).c_str());
  write(*this, name.c_str());
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load(const char* filename) {
  namespace f = kelm::formats;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (f::is_url(filename)) {
    // The temporary file lives as long as this object, so the nested load must finish inside this
    // scope; it is removed on an exception too.
    const f::Downloaded_file local(filename);
    return load(local.name());
  }
  std::string format;
  // load_image takes a Kelm<float>&, so this body compiles only for T = float.
  switch (f::load_image(*this, filename, format)) {
    case f::load_done: return *this;
    case f::load_open_failed:
      throw KelmIOException(KELM_INSTANCE "load(): Failed to open file '%s'.", KELM_INSTANCE_ARGS, filename);
    case f::load_not_available:
      throw KelmIOException(KELM_INSTANCE "load(): File '%s', format '%s' is not available.", KELM_INSTANCE_ARGS,
                            filename, format.c_str());
    // Here format holds a whole message rather than a format word. It goes through "%s" so that a
    // percent sign in it, from a file name say, is not read as a conversion.
    case f::load_refused: throw KelmIOException("%s", format.c_str());
    default:
      throw KelmIOException(KELM_INSTANCE "load(): Failed to recognize format of file '%s'.", KELM_INSTANCE_ARGS,
                            filename);
  }
}

template<typename T>
const KelmList<T>& KelmList<T>::save(const char* filename, int number, unsigned int digits) const {
  namespace f = kelm::formats;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save(): Specified filename is (null).", KELM_LIST_INSTANCE_ARGS);
  const bool is_stdout = f::is_standard_stream(filename);
  const char* const extension = f::extension_of(filename);
  const std::string name =
      number >= 0 && !is_stdout ? f::numbered_name(filename, number, digits) : std::string(filename);
  const f::Format* const row = f::find_writer(extension);
  // An empty list still reaches a list writer; only the image-by-image path below returns without
  // writing.
  if (row && (row->flags & f::writes_lists)) {
    const f::List_writer<T> write = f::for_type<T>(row->write_list);
    if (!write)
      throw KelmIOException(KELM_LIST_INSTANCE "save(): File '%s', format '%s' is not available.",
                            KELM_LIST_INSTANCE_ARGS, name.c_str(), f::lower_case(extension).c_str());
    write(*this, name.c_str());
    return *this;
  }
  // Every other format: one image per file, or one after another on the
  // standard output, each followed by the byte 0xFF.
  if (!width) return *this;
  // The caller's number is already in name, so -1 keeps it from being numbered again.
  if (width == 1) {
    data[0].save(name.c_str(), -1, 6);
  } else if (is_stdout) {
    const unsigned char separator = 0xFF;
    for (unsigned int l = 0; l < width; ++l) {
      data[l].save(name.c_str(), -1, 6);
      // The separator also follows the last image, so a reader of the stream can expect one 0xFF
      // per image.
      kelm::fwrite(&separator, 1, stdout);
    }
    std::fflush(stdout);
  } else {
    // The index is added to a name that may already carry the caller's number: "a.png" with number
    // 3 and two images gives "a_000003_000000.png" and "a_000003_000001.png". If one save throws,
    // the files before it remain.
    for (unsigned int l = 0; l < width; ++l) data[l].save(name.c_str(), static_cast<int>(l), 6);
  }
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::load(const char* filename) {
  namespace f = kelm::formats;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load(): Specified filename is (null).", KELM_LIST_INSTANCE_ARGS);
  if (f::is_url(filename)) {
    const f::Downloaded_file local(filename);
    return load(local.name());
  }
  std::string format;
  // The format string has two uses, told apart by the status: a format's word for
  // load_not_available, a reader's full message for load_refused.
  switch (f::load_list(*this, filename, format)) {
    case f::load_done: return *this;
    case f::load_open_failed:
      throw KelmIOException(KELM_LIST_INSTANCE "load(): Failed to open file '%s'.", KELM_LIST_INSTANCE_ARGS, filename);
    case f::load_not_available:
      throw KelmIOException(KELM_LIST_INSTANCE "load(): File '%s', format '%s' is not available.",
                            KELM_LIST_INSTANCE_ARGS, filename, format.c_str());
    case f::load_refused: throw KelmIOException("%s", format.c_str());
    default:
      throw KelmIOException(KELM_LIST_INSTANCE "load(): Failed to recognize format of file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, filename);
  }
}

}  // namespace kelm_library
