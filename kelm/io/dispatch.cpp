// Loading by name: the stages of the image and the list loader over the
// format table (extension, content, catch-all), run quiet, on a work image or
// list that replaces the caller's only when a reader succeeded. A reader of
// the file's own format that refuses it has the last word: the catch-all's
// converters read only what no other reader claims. The warnings that the
// reader which succeeded passed on are passed on once the loader is no
// longer quiet.
#include "kelm/io/dispatch.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/download.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/ftype.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {

// A reader's attempt; the message of its refusal goes to reason, the
// warnings it passed on when it succeeded to warnings.
template<typename R, typename I>
bool try_read(R reader, I& target, const char* filename, std::vector<std::string>& warnings,
              std::string* reason = nullptr) {
  try {
    Passed_warnings passed;
    reader(target, filename);
    warnings = passed.texts();
    return true;
  } catch (const KelmIOException& e) {
    if (reason) *reason = e.what();
    return false;
  }
}

// The word of the format that the file's content names, with the stream
// closed on every way out.
const char* detected_format(std::FILE* file, const char* filename) {
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  return kelm::ftype(file, filename);
}

void note_unavailable(std::string& format, const std::string& word) {
  if (format.empty()) format = word;
}

// The catch-all reader, into all (every image of the file) when it is
// given, else into img. Its refusal is the error when it says why (a
// converter's reason, no converter installed); a file that it does not
// recognise is load_unrecognized, or load_not_available when format names
// a reader that is not available.
Load_status read_by_catch_all(Kelm<float>& img, KelmList<float>* all, const char* filename, std::string& format,
                              std::vector<std::string>& warnings) {
  const Format& other = catch_all_format();
  std::string reason;
  Kelm<float> res;
  KelmList<float> images;
  const bool is_read = all && other.read_list ? try_read(other.read_list, images, filename, warnings, &reason)
                                              : other.read && try_read(other.read, res, filename, warnings, &reason);
  if (is_read) {
    if (all) images.move_to(*all);
    res.move_to(img);
    return load_done;
  }
  if (!format.empty()) return load_not_available;
  if (reason.empty() || reason.find("): Failed to recognize format of file '") != std::string::npos)
    return load_unrecognized;
  format = reason;
  return load_refused;
}

// list_refusal: the message of the extension's list reader, which refused
// the file: the row's image reader is not asked again. all: see
// read_by_catch_all.
Load_status read_image(Kelm<float>& img, const char* filename, std::string& format,
                       std::vector<std::string>& warnings, const std::string* list_refusal = nullptr,
                       KelmList<float>* all = nullptr) {
  Kelm<float> res;
  const char* const extension = extension_of(filename);
  // By extension.
  // The message of a reader of the file's own format that refused it: the
  // error of the load, whatever the converters would make of the file.
  std::string by_extension = list_refusal ? *list_refusal : std::string(), by_content;
  const Format* const row = find_reader(extension);
  if (!list_refusal && row && !(row->flags & interpreter_only)) {
    if (row->read) {
      if (try_read(row->read, res, filename, warnings, &by_extension)) {
        res.move_to(img);
        return load_done;
      }
    } else {
      note_unavailable(format, lower_case(extension));
    }
  }
  // A file that is not of the row's format for all its extension (its
  // header says so) goes on as one of no known extension.
  if (!by_extension.empty() && row->claims && !row->claims(filename)) by_extension.clear();
  // By content; the standard input cannot be read twice.
  if (!is_standard_stream(filename)) {
    std::FILE* const file = std::fopen(filename, "rb");
    if (!file) return load_open_failed;
    const Format* const detected = find_named(detected_format(file, filename));
    // The reader that refused the file by its extension is not asked again.
    const bool is_refused = detected == row && !by_extension.empty();
    if (detected && !is_refused && !(detected->flags & interpreter_only) && detected != &catch_all_format()) {
      if (detected->read) {
        if (try_read(detected->read, res, filename, warnings, &by_content)) {
          res.move_to(img);
          return load_done;
        }
      } else {
        note_unavailable(format, detected->name);
      }
    }
  }
  if (!by_extension.empty() || !by_content.empty()) {
    const bool is_extension_first = row && (row->flags & extension_first) && !by_extension.empty();
    format = by_content.empty() || is_extension_first ? by_extension : by_content;
    return load_refused;
  }
  return read_by_catch_all(img, all, filename, format, warnings);
}

Load_status read_list(KelmList<float>& list, const char* filename, std::string& format,
                      std::vector<std::string>& warnings) {
  KelmList<float> res;
  const char* const extension = extension_of(filename);
  const Format* const row = find_reader(extension);
  std::string list_refusal;
  if (row && (row->flags & reads_lists)) {
    if (row->read_list) {
      if (try_read(row->read_list, res, filename, warnings, &list_refusal)) {
        res.move_to(list);
        return load_done;
      }
    } else {
      note_unavailable(format, lower_case(extension));
    }
  }
  // A format read by its extension first: one image.
  if (row && (row->flags & extension_first) && row->read) {
    res.assign(1);
    if (try_read(row->read, res[0], filename, warnings)) {
      res.move_to(list);
      return load_done;
    }
    res.assign();
  }
  if (!is_standard_stream(filename)) {
    std::FILE* const file = std::fopen(filename, "rb");
    if (!file) return load_open_failed;
    const char* const word = detected_format(file, filename);
    const Format* const detected = find_named(word);
    // Content of no known format ends in the catch-all reader, whose reader
    // of native lists keeps a list's images apart when a list is asked for.
    if (!word && try_read(native_format().read_list, res, filename, warnings)) {
      res.move_to(list);
      return load_done;
    }
    // Only the content of some formats (GIF, TIFF) leads to a list reader.
    if (detected && (detected->flags & lists_by_content)) {
      if (detected->read_list) {
        if (try_read(detected->read_list, res, filename, warnings)) {
          res.move_to(list);
          return load_done;
        }
      } else {
        note_unavailable(format, detected->name);
      }
    }
  }
  // The file as one image (the same row's image reader reads what its list
  // reader read: it is not asked again after a refusal), or as the images
  // that the catch-all reads.
  if (!list_refusal.empty() && row->claims && !row->claims(filename)) list_refusal.clear();
  const bool is_refused = !list_refusal.empty() && row->read && !(row->flags & interpreter_only);
  Kelm<float> img;
  res.assign();
  const Load_status status = read_image(img, filename, format, warnings, is_refused ? &list_refusal : nullptr, &res);
  if (status != load_done) return format.empty() || status == load_refused ? status : load_not_available;
  if (!res.width) {
    res.assign(1);
    img.move_to(res[0]);
  }
  res.move_to(list);
  return load_done;
}

}  // namespace

namespace {

// A read with the loaders' own messages kept quiet, the warnings the readers
// gathered passed on once it ended.
template<typename Read> Load_status read_passing_warnings(Read read) {
  std::vector<std::string> warnings;
  Load_status status;
  {
    Quiet_scope quiet;
    status = read(warnings);
  }
  for (const std::string& w : warnings) pass_warning("%s", w.c_str());
  return status;
}

}  // namespace

Load_status load_image(Kelm<float>& img, const char* filename, std::string& format) {
  return read_passing_warnings(
      [&](std::vector<std::string>& warnings) { return read_image(img, filename, format, warnings); });
}

Load_status load_list(KelmList<float>& list, const char* filename, std::string& format) {
  return read_passing_warnings(
      [&](std::vector<std::string>& warnings) { return read_list(list, filename, format, warnings); });
}

bool is_url(const char* filename) {
  return filename && (!strncasecmp(filename, "http://", 7) || !strncasecmp(filename, "https://", 8));
}

bool is_standard_stream(const char* filename) {
  return filename && filename[0] == '-' && (!filename[1] || filename[1] == '.');
}

Downloaded_file::Downloaded_file(const char* url, const Download_options* options) {
  *name_ = 0;
  kelm::load_network(url, name_, 0, false, nullptr, options);
}

Downloaded_file::~Downloaded_file() {
  if (*name_) std::remove(name_);
}

std::string numbered_name(const char* filename, int number, unsigned int digits) {
  const std::size_t size = std::strlen(filename) + (digits > 11 ? digits : 11) + 3;
  std::vector<char> buffer(size);
  kelm::numbered_filename(filename, number, digits, buffer.data());
  if (!buffer[0] || std::strlen(buffer.data()) >= 1024)
    throw KelmArgumentException("kelm::numbered_filename(): File name '%s' is too long to be numbered.", filename);
  return buffer.data();
}

std::string lower_case(const char* text) {
  std::string s(text ? text : "");
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
