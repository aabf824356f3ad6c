// The network update of the filter definitions: a URL source is downloaded
// over HTTPS (certificates checked) into a temporary file; a native list is
// decompressed (within a size limit); a definitions text then replaces the
// source's file in the resources folder, anything else leaves it as it was.
#include "plugin/update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/download.h"
#include "kelm/io/native_detail.h"
#include "nuxa/nuxa.h"
#include "plugin/log.h"
#include "plugin/settings.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// A function-local static is built on the first call, so it can be used even while other source
// files' static objects are still being constructed.
std::string& ca_file() {
  static std::string path;
  return path;
}

// The installer in update_progress.cpp sets the hooks from a static constructor. Keeping them
// inside this function guarantees that they exist by then, whatever order the files are
// initialised in.
Update_progress_hooks& hooks() {
  static Update_progress_hooks h;
  return h;
}

bool verbose() { return get_verbosity_mode(false) >= 4; }

// Does the text begin, after optional white space, with "#@nuxa"?
bool is_definitions_text(const std::string& bytes) {
  // The range from tab to carriage return also covers line feed, vertical tab and form feed. When
  // the text is all blanks, l equals the size; compare then sees an empty piece and the answer is
  // false.
  std::size_t l = 0;
  while (l < bytes.size() && (bytes[l] == ' ' || (bytes[l] >= '\t' && bytes[l] <= '\r'))) ++l;
  return !bytes.compare(l, 6, "#@nuxa");
}

// Reads a whole file of at most max_definitions_size bytes.
bool read_whole_file(const char* path, std::string& bytes) {
  bytes.clear();
  std::FILE* const file = std::fopen(path, "rb");
  if (!file) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof(buffer), file);
    if (!n) break;
    // Tested before appending, so bytes never grows past the limit; a file of exactly the limit is
    // accepted.
    if (bytes.size() + n > max_definitions_size) {
      ok = false;
      break;
    }
    bytes.append(buffer, n);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok;
}

// The number of values of the native list file, summed over its images, read
// from its size lines only (the data is passed over); false when the file is
// not a readable native list.
bool native_list_values(std::FILE* file, uint64& total) {
  using namespace kelm::native_detail;
  total = 0;
  char line[256], keyword[256], endianness[256];
  read_line(file, line);
  unsigned int count = 0;
  if (scan_header(line, count, keyword, endianness) < 2) return false;
  const Stored_type type = find_stored_type(keyword, true);
  if (type == stored_none) return false;
  for (unsigned int j = 0; j < count; ++j) {
    if (read_line(file, line) && !*line) return false;
    unsigned int s[4];
    unsigned long compressed = 0;
    const int fields = scan_size_line(line, s, compressed);
    if (fields < 4) return false;
    uint64 n = 0;
    if (!kelm::checked_size(s[0], s[1], s[2], s[3], n)) return false;
    // An image with a zero dimension has no values to count or pass over.
    if (!s[0] || !s[1] || !s[2] || !s[3]) continue;
    // total never exceeds the limit, so the subtraction cannot wrap, whereas total + n might.
    if (n > max_definitions_size - total) return false;
    total += n;
    // A fifth field is the compressed byte count. With 1-byte values, an image of 100 values skips
    // 100 bytes when stored plain, but 40 when the line ends with 40; total grows by 100 either
    // way.
    const uint64 skip = fields == 5 ? static_cast<uint64>(compressed) : n * stored_size(type);
    // The bound comes before the cast to off_t. A seek beyond the end of the file can succeed, so
    // success here does not prove that the data is present.
    if (skip > max_definitions_size || fseeko(file, static_cast<off_t>(skip), SEEK_CUR)) return false;
  }
  // Back to the header, because the caller loads the list from this same stream.
  return std::fseek(file, 0, SEEK_SET) == 0;
}

// The bytes of a native list file (its images joined along z, as unsigned
// char values); an exception when it is not one or is too large.
std::string decompressed_list(const char* path) {
  std::FILE* const file = kelm::fopen(path, "rb");
  uint64 total = 0;
  // The declared sizes are summed before loading, so an oversized list is refused before memory is
  // taken for its values.
  const bool fits = native_list_values(file, total);
  Kelm<unsigned char> bytes;
  try {
    // Thrown inside the try block so that the handler below closes the file.
    if (!fits) throw KelmIOException("Invalid or too large native list file '%s'.", path);
    bytes.load_kelm(file, 'z');
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
  return std::string(reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

bool replace_file(const std::string& path, const std::string& bytes) {
  // The temporary file sits beside the target because rename cannot cross file systems. mkstemp
  // overwrites the six X's in place with the name it chose.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(&temporary[0]);
  if (fd < 0) return false;
  bool ok = true;
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (ok && n) {
    // write may take only part of the data: if 60 of 100 bytes go out, p moves on by 60 and 40
    // remain. An interrupted call wrote nothing and is simply repeated.
    const ssize_t written = ::write(fd, p, n);
    if (written < 0) {
      if (errno != EINTR) ok = false;
    } else {
      p += written;
      n -= static_cast<std::size_t>(written);
    }
  }
  // Closing can report a delayed write error, so it comes before the rename and can still prevent
  // it.
  if (::close(fd)) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str())) ok = false;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

bool downloaded_definitions(const char* path, const char* url, std::string& bytes) {
  if (!read_whole_file(path, bytes)) throw KelmIOException("Failed to read file '%s'.", path);
  if (!is_definitions_text(bytes)) {
    if (verbose()) log_text("\n[nuxa_gimp]./update/ Decompress file '%s' (was '%s').\n", path, url);
    bytes = decompressed_list(path);
  }
  // Checked again because a valid list may hold something other than definitions.
  return is_definitions_text(bytes);
}

std::string source_file_name(const char* url) {
  if (!url) return std::string();
  const char* const base = nuxa::display_basename(url);
  std::string name = base ? base : "";
  for (char& c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      c = '_';
  // Only the leading run of dots changes: "..a.b" becomes "__a.b".
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  // Compared after the replacements and without regard to case, so "GUI x", by now "GUI_x", is
  // refused too.
  std::string lower = name.substr(0, 4);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "gui_") return std::string();
  return name;
}

bool download_definition_source(const char* url, bool silent) {
  const std::string name = source_file_name(url);
  if (name.empty()) return false;
  char destination[1024];
  kelm::locked_snprintf(destination, sizeof(destination), "%s%s", nuxa::path_rc(), name.c_str());
  if (!silent) {
    char text[1024];
    kelm::locked_snprintf(text, sizeof(text), " Nuxa: Update filters '%s'...", name.c_str());
    update_progress_text(text);
  }
  if (verbose()) log_text("\n[nuxa_gimp]./update/ Download new filter data from '%s'.\n", url);

  const unsigned int mode = kelm::exception_mode();
  kelm::_exception_mode(0, true);
  // Stays empty until the download names its file, which tells the cleanup below whether there is
  // anything to remove.
  char temporary[1024] = {0};
  bool ok = false;
  try {
    kelm::Download_options options;
    options.is_https_only = true;
    options.ca_file = ca_file().empty() ? nullptr : ca_file().c_str();
    options.max_size = max_definitions_size;
    kelm::load_network(url, temporary, silent ? 4 : 60, false, nullptr, &options);
    std::string bytes;
    if (downloaded_definitions(temporary, url, bytes)) {
      if (verbose())
        log_text("\n[nuxa_gimp]./update/ Copy temporary file '%s' at destination '%s'.\n", temporary, destination);
      ok = replace_file(destination, bytes);
    }
  } catch (KelmException&) {
    ok = false;
  } catch (std::bad_alloc&) {
    ok = false;
  }
  // Both outcomes reach this point, since the handlers only clear ok; the saved mode is restored
  // and the temporary file removed after a failure as well.
  kelm::_exception_mode(mode, true);
  if (!silent) update_progress_pulse();
  if (*temporary) std::remove(temporary);
  return ok;
}

void append_failed_source(KelmList<char>& failed, const char* text, bool is_update) {
  const std::size_t length = text ? std::strlen(text) : 0;
  // For "ab" the item holds 'a', 'b', 0, and a fourth value 1 for an update source. A null text
  // counts as empty.
  Kelm<char> item(static_cast<unsigned int>(length + (is_update ? 2 : 1)), 1, 1, 1);
  if (length) std::memcpy(item.data, text, length);
  item.data[length] = 0;
  if (is_update) item.data[length + 1] = 1;
  failed.insert(item);
}

void set_download_ca_file(const char* path) { ca_file() = path ? path : ""; }

void set_update_progress_hooks(const Update_progress_hooks& h) { hooks() = h; }
// Each call tests its own pointer, so a partly filled set of hooks works too.
void update_progress_init(const char* text) {
  if (hooks().init) hooks().init(text);
}
void update_progress_text(const char* text) {
  if (hooks().set_text) hooks().set_text(text);
}
void update_progress_pulse() {
  if (hooks().pulse) hooks().pulse();
}
// The fraction is passed on without clamping; GIMP's progress bar expects 0 to 1.
void update_progress_update(double fraction) {
  if (hooks().update) hooks().update(fraction);
}
void update_progress_end() {
  if (hooks().end) hooks().end();
}

}  // namespace nuxa_gimp
