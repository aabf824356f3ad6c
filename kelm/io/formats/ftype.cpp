// Format detection by content: the magic bytes of the table's rows, in the
// table's order, then the text header of the PNM family and PFM (a first
// line, after comment lines, of exactly two bytes: 'P' and one letter).
#include "kelm/io/ftype.h"

#include <cstring>

#include "kelm/core/image.h"
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {

namespace {

const unsigned int window_size = 512;

bool has_magic(const char* window, const formats::Magic& m) {
  return m.bytes && m.offset + m.size <= window_size && !std::memcmp(window + m.offset, m.bytes, m.size);
}

// The text rule: lines cut at every line feed (runs of them one cut), '#'
// lines skipped, and the first other line decides.
const char* text_header(const char* window) {
  unsigned int at = 0;
  for (;;) {
    while (at < window_size && window[at] == '\n') ++at;
    if (at == window_size) return nullptr;
    unsigned int end = at;
    while (end < window_size && window[end] != '\n') ++end;
    if (window[at] != '#') {
      if (end - at != 2) return nullptr;
      for (const formats::Format* const* f = formats::format_table(); *f; ++f) {
        const formats::Content_test& t = (*f)->content;
        if (t.text_first && window[at] == t.text_first && window[at + 1] && std::strchr(t.text_seconds, window[at + 1]))
          return (*f)->name;
      }
      return nullptr;
    }
    at = end;
  }
}

}  // namespace

const char* ftype(std::FILE* file, const char* filename) {
  if (!file && !filename) throw KelmArgumentException("kelm::ftype(): Specified filename is (null).");
  Quiet_scope quiet;
  Kelm<char> window;
  try {
    window.load_raw(file, file && filename && !*filename ? nullptr : filename, window_size, 1, 1, 1, false, false, 0);
  } catch (const KelmIOException&) {
    return nullptr;
  }
  if (window.size() < window_size) return nullptr;
  const char* const w = window.data;
  for (const formats::Format* const* f = formats::format_table(); *f; ++f)
    for (const formats::Magic& m : (*f)->content.magic)
      if (has_magic(w, m)) return (*f)->name;
  return text_header(w);
}

}  // namespace kelm
}  // namespace kelm_library
