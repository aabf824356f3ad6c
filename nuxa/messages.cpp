// Messages of the interpreter: ordinary messages, warnings, debug lines and
// errors, with their common prefix (image count and scope path), the rule of
// pending line breaks, and the status text and exception of an error.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

// Formats into a buffer of size characters; a text that fills it is cut to
// size - 2 characters, the last five becoming "(...)".
std::string format_message(unsigned int size, const char* format, std::va_list args) {
  // The size includes the terminating zero. With size 1024, a text of 1022 characters is kept
  // whole, while one of 1023 or more becomes its first 1017 characters and "(...)", 1022 in all. A
  // formatting failure gives an empty text.
  std::string buffer(size, '\0');
  const int n = kelm::locked_vsnprintf(&buffer[0], size, format, args);
  if (n < 0) return std::string();
  if (static_cast<unsigned int>(n) >= size - 1) {
    buffer.resize(size - 2);
    std::memcpy(&buffer[size - 2 - 5], "(...)", 5);
    return buffer;
  }
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

// Turns the control codes that stand for special characters inside the interpreter back into those
// characters; code 27 is left alone. Callers decode after formatting, so codes that came in
// through arguments are converted too.
void decode(std::string& text) {
  for (char& c : text) switch (c) {
      case 23: c = '$'; break;
      case 24: c = '{'; break;
      case 25: c = '}'; break;
      case 26: c = ','; break;
      case 28: c = '"'; break;
      default: break;
    }
}

// The attribute lets the compiler check the arguments against the format.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  // The text is formatted twice, first to measure it and then to write it. The first pass uses up
  // ap, so the second needs its own copy, taken beforehand.
  std::va_list ap2;
  va_copy(ap2, ap);
  const int n = kelm::locked_vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string s;
  if (n > 0) {
    // One character more than the text, because the formatter also writes a terminating zero; the
    // resize then drops it.
    s.assign(static_cast<std::size_t>(n) + 1, '\0');
    kelm::locked_vsnprintf(&s[0], s.size(), format, ap2);
    s.resize(static_cast<std::size_t>(n));
  }
  va_end(ap2);
  return s;
}

}  // namespace

// The buffer must hold at least 81 characters. Up to 80 characters are copied unchanged; a longer
// text keeps its first 38 and last 37 around "(...)", which makes 38 + 5 + 37 = 80. Null is
// treated as an empty text.
const char* nuxa::shorten_argument(const char* text, char* buffer) {
  if (!text) text = "";
  const std::size_t n = std::strlen(text);
  if (n <= 80) {
    std::memcpy(buffer, text, n + 1);
  } else {
    std::memcpy(buffer, text, 38);
    std::memcpy(buffer + 38, "(...)", 5);
    std::memcpy(buffer + 43, text + n - 37, 37);
    buffer[80] = 0;
  }
  return buffer;
}

// Builds the path shown in message prefixes, each entry followed by "/". A null selection means
// the full call stack, an empty one gives "./", and otherwise the selected stack entries are used,
// positions beyond the stack being skipped. With whole set, nothing is shortened.
nuxa::Text nuxa::scope_path(const Selection* scope_selection, bool whole) const {
  std::vector<const char*> entries;
  if (scope_selection) {
    for (unsigned int l = 0; l < scope_selection->height * scope_selection->width; ++l) {
      const unsigned int ind = (*scope_selection)[l];
      if (ind < call_stack.width) entries.push_back(call_stack[ind].data ? call_stack[ind].data : "");
    }
    if (entries.empty() && !scope_selection->size()) entries.push_back(".");
  } else {
    for (unsigned int l = 0; l < call_stack.width; ++l) entries.push_back(call_stack[l].data ? call_stack[l].data : "");
  }
  std::string path;
  const std::size_t n = entries.size();
  for (std::size_t l = 0; l < n; ++l) {
    // From 10 entries on, the first four and last four are kept and one "(...)/" replaces the
    // rest: with 12 entries, 4 to 7 are dropped. Nine entries are still shown in full.
    if (!whole && n >= 10 && l >= 4 && l < n - 4) {
      if (l == 4) path += "(...)/";
      continue;
    }
    const char* e = entries[l];
    std::size_t len = std::strlen(e);
    // At verbosity 0 the line number of an internal entry is hidden: "*ext#12", as
    // run_for_math_ext() makes it, is shown as "*ext".
    if (!whole && verbosity == 0 && *e == '*') {
      const char* const hash = std::strchr(e, '#');
      if (hash) len = static_cast<std::size_t>(hash - e);
    }
    path.append(e, len);
    path += '/';
  }
  Text res(path.c_str(), static_cast<unsigned int>(path.size()) + 1, 1, 1, 1, false);
  return res;
}

// Messages do not end their own line: each one leaves a line break pending, which the next one
// writes first. Code that prints to the console by itself therefore has to adjust
// pending_newlines.
void nuxa::write_message(const char* prefix, const char* text, bool is_debug_line) {
  std::string out;
  // A text that begins with a carriage return rewrites the current line, so the pending breaks are
  // not written before it.
  if (*text != '\r') out.append(pending_newlines, '\n');
  out += prefix;
  if (is_debug_line) {
    // Debug lines show the control codes as escaped characters, so that a "$" held as a code can
    // be told from a plain one. This is why debug() does not decode its text.
    for (const char* p = text; *p; ++p) switch (*p) {
        case 23: out += "\\$"; break;
        case 24: out += "\\{"; break;
        case 25: out += "\\}"; break;
        case 26: out += "\\,"; break;
        case 28: out += "\\\""; break;
        default: out += *p;
      }
  } else {
    out += text;
  }
  kelm::Mutex_lock lock(kelm::mutex_console);
  pending_newlines = 1;
  std::FILE* const stream = kelm::output();
  // The message is put together beforehand and written by one call under the console lock, so
  // messages from several threads do not mix.
  std::fwrite(out.data(), 1, out.size(), stream);
  std::fflush(stream);
}

// Debug mode overrides a negative verbosity. An empty, non-null scope selection asks for the bare
// text without a prefix; otherwise a list of 2 images at the root scope gives "[nuxa]-2./ " before
// the text.
template<typename T>
nuxa& nuxa::print(const Images<T>& images, const Selection* scope_selection, const char* format, ...) {
  if (verbosity < 0 && !is_debug) return *this;
  std::va_list ap;
  va_start(ap, format);
  std::string text = format_message(65536, format, ap);
  va_end(ap);
  decode(text);
  if (scope_selection && !scope_selection->size()) {
    write_message("", text.c_str(), false);
    return *this;
  }
  const std::string prefix = format_text("[nuxa]-%u%s ", images.width, scope_path(scope_selection, false).data);
  write_message(prefix.c_str(), text.c_str(), false);
  return *this;
}

nuxa& nuxa::print(const char* format, ...) {
  if (verbosity < 0 && !is_debug) return *this;
  std::va_list ap;
  va_start(ap, format);
  std::string text = format_message(65536, format, ap);
  va_end(ap);
  decode(text);
  const std::string prefix = format_text("[nuxa]%s ", scope_path(nullptr, false).data);
  write_message(prefix.c_str(), text.c_str(), false);
  return *this;
}

// With force the warning is written even at negative verbosity. The text limit is 1024 characters
// here, against 65536 for print().
nuxa& nuxa::warn(const Images<float>& images, const Selection* scope_selection, bool force, const char* format, ...) {
  if (!force && verbosity < 0 && !is_debug) return *this;
  std::va_list ap;
  va_start(ap, format);
  std::string text = format_message(1024, format, ap);
  va_end(ap);
  decode(text);
  if (scope_selection && !scope_selection->size()) {
    write_message("", text.c_str(), false);
    return *this;
  }
  const Text path = scope_path(scope_selection, false);
  std::string prefix;
  // The file and line are quoted only when the position is known, since debug_file is used as an
  // index into command_files.
  if (is_debug_position_known())
    prefix = format_text("[nuxa]-%u%s %s%s*** Warning (file '%s', %sline #%u) *** ", images.width, path.data, "", "",
                         command_files[debug_file].data, has_debug_info ? "" : "call from ", debug_line);
  else
    prefix = format_text("[nuxa]-%u%s %s%s*** Warning *** ", images.width, path.data, "", "");
  write_message(prefix.c_str(), text.c_str(), false);
  return *this;
}

nuxa& nuxa::debug(const Images<float>& images, const char* format, ...) {
  if (!is_debug) return *this;
  std::va_list ap;
  va_start(ap, format);
  const std::string text = format_message(1024, format, ap);
  va_end(ap);
  // Debug lines use the whole path, with neither the "(...)" cut nor the hiding of line numbers.
  const Text path = scope_path(nullptr, true);
  std::string prefix;
  if (has_debug_info && debug_file != no_position && debug_line != no_position)
    prefix = format_text("%s<nuxa>-%u%s#%u ", "", images.width, path.data, debug_line);
  else
    prefix = format_text("%s<nuxa>-%u%s ", "", images.width, path.data);
  write_message(prefix.c_str(), text.c_str(), true);
  return *this;
}

nuxa& nuxa::debug(const char* format, ...) {
  if (!is_debug) return *this;
  std::va_list ap;
  va_start(ap, format);
  const std::string text = format_message(1024, format, ap);
  va_end(ap);
  const Text path = scope_path(nullptr, true);
  std::string prefix;
  if (has_debug_info && is_debug_position_known())
    prefix = format_text("%s<nuxa>%s#%u ", "", path.data, debug_line);
  else
    prefix = format_text("%s<nuxa>%s ", "", path.data);
  write_message(prefix.c_str(), text.c_str(), true);
  return *this;
}

// The common end of both error() forms, which does not return. It writes the message if messages
// are on, then stores the full text in the status and throws it. The last two steps do not depend
// on verbosity, so a silent interpreter still reports its errors to the caller.
void nuxa::raise_error(bool with_images, unsigned int nb_images, const Selection* scope_selection,
                       const char* command, const char* text) {
  const Text path = scope_path(scope_selection, false);
  const bool is_known = is_debug_position_known();
  const char* const file = is_known ? command_files[debug_file].data : "";
  if (verbosity >= 0 || is_debug) {
    std::string prefix;
    if (with_images) {
      // An empty selection removes the prefix from the console line, but the status and the
      // exception still name the scope.
      if (scope_selection && !scope_selection->size())
        prefix.clear();
      else if (is_known)
        prefix = format_text("[nuxa]-%u%s %s%s*** Error (file '%s', %sline #%u) *** ", nb_images, path.data, "", "",
                             file, has_debug_info ? "" : "call from ", debug_line);
      else
        prefix = format_text("[nuxa]-%u%s %s%s*** Error *** ", nb_images, path.data, "", "");
    } else {
      if (has_debug_info && is_known)
        prefix = format_text("[nuxa]%s %s%s*** Error (file '%s', line #%u) *** ", path.data, "", "", file, debug_line);
      else
        prefix = format_text("[nuxa]%s %s%s*** Error *** ", path.data, "", "");
    }
    write_message(prefix.c_str(), text, false);
  }
  std::string message;
  if (is_known)
    message = format_text("*** Error in %s (file '%s', %sline #%u) *** %s", path.data, file,
                          has_debug_info ? "" : "call from ", debug_line, text);
  else
    message = format_text("*** Error in %s *** %s", path.data, text);
  // Must be set before the throw: run_for_math_ext() catches the exception and then reads the
  // status, where this text is not a number and so yields NaN.
  status.assign(message.c_str(), static_cast<unsigned int>(message.size()) + 1, 1, 1, 1);
  throw nuxa_exception(command, message.c_str());
}

void nuxa::error(const Images<float>& images, const Selection* scope_selection, const char* command,
                 const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  std::string text = format_message(1024, format, ap);
  va_end(ap);
  decode(text);
  raise_error(true, images.width, scope_selection, command, text.c_str());
}

// For errors with no image list at hand: the prefix has no image count, and the exception's
// command text stays empty.
void nuxa::error(const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  std::string text = format_message(1024, format, ap);
  va_end(ap);
  decode(text);
  raise_error(false, 0, nullptr, nullptr, text.c_str());
}

// print() is defined in this source, so calls from other files link only for the image types
// listed here.
template nuxa& nuxa::print(const Images<float>&, const Selection*, const char*, ...);
template nuxa& nuxa::print(const Images<double>&, const Selection*, const char*, ...);
