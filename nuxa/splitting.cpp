// Command-line splitting: a line becomes items at its blanks, double quotes
// group, a backslash protects; the syntax characters inside quotes become the
// internal codes 23 to 28, which the two conversions here turn back and forth.
#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/debug_marker.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

char* nuxa::decode_escape_codes(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p) switch (*p) {
      case 23: *p = '$'; break;
      case 24: *p = '{'; break;
      case 25: *p = '}'; break;
      case 26: *p = ','; break;
      case 28: *p = '"'; break;
      default: break;
    }
  return text;
}

char* nuxa::encode_escape_codes(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p) switch (*p) {
      case '$': *p = 23; break;
      case '{': *p = 24; break;
      case '}': *p = 25; break;
      case ',': *p = 26; break;
      case '"': *p = 28; break;
      default: break;
    }
  return text;
}

namespace {

void add_item(nuxa::Texts& items, const std::string& buffer) {
  items.insert(nuxa::Text(buffer.c_str(), static_cast<unsigned int>(buffer.size()) + 1, 1, 1, 1, false));
}

}  // namespace

nuxa::Texts nuxa::split_command_line(const char* command_line) {
  Texts items;
  if (!command_line || !*command_line) return items;
  const char* ptr = command_line;
  while (*ptr == ' ') ++ptr;
  std::string buffer;
  buffer.reserve(std::strlen(ptr) + 1);
  bool is_quoted = false;
  bool has_text = false;  // characters since the last separating blank
  for (;;) {
    const char c = *ptr;
    if (!c) break;
    if (c == '\\') {
      const char n = ptr[1];
      if (!n) {  // a trailing backslash stays
        buffer += '\\';
        has_text = true;
        ++ptr;
        break;
      }
      switch (n) {
        case ' ': buffer += ' '; break;
        case '"': buffer += char(28); break;
        case '$': buffer += char(23); break;
        case ',': buffer += char(26); break;
        case '{': buffer += char(24); break;
        case '}': buffer += char(25); break;
        default: buffer += '\\'; buffer += n;
      }
      has_text = true;
      ptr += 2;
      continue;
    }
    if (is_quoted) {
      switch (c) {
        case '"': is_quoted = false; break;
        case '$': buffer += ptr[1] == '?' ? '$' : char(23); break;
        case '{': buffer += char(24); break;
        case '}': buffer += char(25); break;
        case ',': buffer += char(26); break;
        case 1:  // a debug-information marker inside quotes is dropped with its blank
          while (ptr[1] && ptr[1] != ' ') ++ptr;
          if (ptr[1] == ' ') ++ptr;
          break;
        default: buffer += c;
      }
      ++ptr;
      continue;
    }
    if (c == '"') {
      is_quoted = true;
      has_text = true;
      ++ptr;
      continue;
    }
    if (c == ' ') {
      add_item(items, buffer);
      buffer.clear();
      has_text = false;
      while (*ptr == ' ') ++ptr;
      continue;
    }
    buffer += c;
    has_text = true;
    ++ptr;
  }

  if (is_quoted) {
    // The line as written, without its debug-information markers; the first
    // marker tells the line of the error.
    std::string shown;
    bool is_marker_found = false;
    for (const char* p = command_line; *p;) {
      if (*p == 1) {
        const char* const start = p + 1;
        while (*p && *p != ' ') ++p;
        if (!is_marker_found) {
          is_marker_found = true;
          const std::string marker(start, static_cast<std::size_t>(p - start));
          if (read_debug_marker(marker.c_str(), debug_line, debug_file)) has_debug_info = true;
        }
        if (*p == ' ') ++p;
        continue;
      }
      shown += *p++;
    }
    error("Invalid command line: Double quotes are not closed, in expression '%s'.", shown.c_str());
  }
  // A buffer left after the last separating blank is the last item (an empty
  // pair of quotes at the end gives none).
  if (has_text && !buffer.empty()) add_item(items, buffer);

  if (is_debug) {
    debug("Decompose command line into %u items: ", items.width);
    for (unsigned int l = 0; l < items.width; ++l) {
      const char* const it = items[l].data;
      if (*it == 1) {
        if (it[1])
          debug("  item[%u] = (debug info 0x%s)", l, it + 1);
        else
          debug("  item[%u] = (undefined debug info)", l);
      } else {
        debug("  item[%u] = '%s'", l, it);
      }
    }
  }
  return items;
}
