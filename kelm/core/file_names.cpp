// Text utilities on file names: folder listing by kind and wildcard pattern,
// numbered file names, and the in-place decoding of backslash escapes.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"

namespace kelm_library {
namespace kelm {

namespace {
// Lists folder entries as text images, builds numbered file names and decodes backslash escapes in
// place. list_files decides whether its path is a folder or a pattern, works out which folder to
// open, filters the entries by kind and pattern, and sorts what remains. The other two functions
// stand apart from it and write into the caller's buffers.
bool is_folder(const char* path) {
  struct stat st;
  return !stat(path, &st) && S_ISDIR(st.st_mode);
}
}  // namespace

// Compares byte values, so "B" comes before "a" and "img10" before "img2".
int _sort_files(const void* a, const void* b) {
  const Kelm<char>& sa = *static_cast<const Kelm<char>*>(a);
  const Kelm<char>& sb = *static_cast<const Kelm<char>*>(b);
  return std::strcmp(sa.data, sb.data);
}

KelmList<char> list_files(const char* path, bool is_pattern, unsigned int mode, bool include_path) {
  if (!path || !*path) return list_files("*", true, mode, include_path);
  // An existing folder is listed as such even when a pattern was asked for.
  const bool is_pattern_mode = is_pattern && !is_folder(path);

  // Runs of '/' collapsed into one.
  std::string cleaned;
  for (const char* p = path; *p; ++p)
    if (*p != '/' || cleaned.empty() || cleaned.back() != '/') cleaned += *p;

  std::string folder, pattern;
  bool is_root = false, is_current = false;
  if (!is_pattern_mode) {
    folder = cleaned;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    is_root = folder.empty();
  } else {
    // The pattern keeps its folder part because it is matched against the full path. For
    // "img/a*.png" the folder opened is "img"; wildcards in that part are not expanded.
    pattern = cleaned;
    const std::size_t slash = cleaned.rfind('/');
    if (slash == std::string::npos) {
      is_current = true;
    } else {
      folder = cleaned.substr(0, slash);
      is_root = folder.empty();
    }
  }

  KelmList<char> res;
  DIR* const dir = opendir(is_root ? "/" : is_current ? "." : folder.c_str());
  if (!dir) return res;
  std::string full;
  try {
    for (struct dirent* ent = readdir(dir); ent; ent = readdir(dir)) {
      const char* const name = ent->d_name;
      if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
      if (is_current)
        full = name;
      else if (is_root)
        full = std::string("/") + name;
      else
        full = folder + '/' + name;
      struct stat st;
      // stat follows links, so a link counts as the kind of its target and a dangling one is left
      // out.
      if (stat(full.c_str(), &st)) continue;
      const bool is_dir = S_ISDIR(st.st_mode);
      if (!((mode == 0 && !is_dir) || (mode == 1 && is_dir) || mode == 2)) continue;
      // Without flags, "*" also matches names that start with a dot.
      if (is_pattern_mode && fnmatch(pattern.c_str(), full.c_str(), 0)) continue;
      const char* const text = include_path ? full.c_str() : name;
      res.insert(Kelm<char>::const_empty());
      // The length includes the terminator, which the strcmp in the sort relies on.
      res.back().assign(text, static_cast<unsigned int>(std::strlen(text) + 1), 1, 1, 1);
    }
  } catch (...) {
    closedir(dir);
    throw;
  }
  closedir(dir);
  // qsort moves the image objects as raw bytes, running no constructors or assignments.
  if (res.width >= 2) std::qsort(static_cast<void*>(res.data), res.width, sizeof(Kelm<char>), _sort_files);
  return res;
}

char* numbered_filename(const char* filename, int number, unsigned int digits, char* result) {
  if (!filename) {
    if (result) *result = 0;
    return nullptr;
  }
  if (!result) return nullptr;
  const std::size_t length = std::strlen(filename);
  // The limit keeps body and extension within their 1024 bytes.
  if (length >= 1024) {
    *result = 0;
    return result;
  }
  // The extension is what follows the last '.' of the last path component.
  char body[1024], extension[1024];
  const char* const slash = std::strrchr(filename, '/');
  // Searching after the last slash keeps the dot of "run.1/image" from being taken for an
  // extension.
  const char* const dot = std::strrchr(slash ? slash + 1 : filename, '.');
  if (dot) {
    const std::size_t n = static_cast<std::size_t>(dot - filename);
    std::memcpy(body, filename, n);
    body[n] = 0;
    std::strcpy(extension, dot + 1);
  } else {
    std::strcpy(body, filename);
    *extension = 0;
  }
  char format[1024];
  // With 6 digits this builds "%s_%.6d.%s", so "img.png" and 12 give "img_000012.png". A name
  // ending in a bare dot loses it.
  locked_snprintf(format, sizeof(format), *extension ? "%%s_%%.%ud.%%s" : "%%s_%%.%ud", digits);
  // Room for the name, '_', the number (at least digits digits, at most 11
  // characters otherwise) and the terminator.
  const std::size_t size = length + (digits > 11 ? digits : 11) + 3;
  // The bound comes from the arguments, not from result's real capacity, so the caller must
  // provide that much room.
  if (locked_snprintf(result, size, format, body, number, extension) < 0) *result = 0;
  return result;
}

void unescape_c_string(char* text) {
  if (!text) return;
  unsigned int value = 0;
  // Each escape writes at most one character for the two or more it reads, so nd never overtakes
  // ns.
  char *ns = text, *nd = text;
  while (*ns) {
    if (*ns != '\\') {
      *nd++ = *ns++;
      continue;
    }
    switch (*++ns) {
      // A lone backslash at the end is dropped, and the loop then stops at the terminator.
      case 0: break;
      case 'a': *nd++ = 7; ++ns; break;
      case 'b': *nd++ = 8; ++ns; break;
      case 'e': *nd++ = 27; ++ns; break;
      case 'f': *nd++ = 12; ++ns; break;
      case 'n': *nd++ = 10; ++ns; break;
      case 'r': *nd++ = 13; ++ns; break;
      case 't': *nd++ = 9; ++ns; break;
      case 'v': *nd++ = 11; ++ns; break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        // The whole run of octal digits is read, not just three, and the low 8 bits are kept:
        // "\101" gives 65, "\777" gives 255.
        locked_sscanf(ns, "%o", &value);
        *nd++ = static_cast<char>(value & 0xFF);
        while (*ns >= '0' && *ns <= '7') ++ns;
        break;
      case 'x': {
        const char c = ns[1];
        const bool is_hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        ++ns;
        if (!is_hex) {  // no number follows: the letter itself
          *nd++ = 'x';
          break;
        }
        locked_sscanf(ns, "%x", &value);
        *nd++ = static_cast<char>(value & 0xFF);
        while ((*ns >= '0' && *ns <= '9') || (*ns >= 'a' && *ns <= 'f') || (*ns >= 'A' && *ns <= 'F')) ++ns;
        break;
      }
      default: *nd++ = *ns++;  // '"', '\'', '?', '\\' and any other character
    }
  }
  *nd = 0;
}

}  // namespace kelm
}  // namespace kelm_library
