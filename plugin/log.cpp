// The plug-in's log lines: formatted through the library's locked formatter
// and written to the message stream under the console slot, so that they do
// not interleave with the interpreter's own messages.
#include "plugin/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

void write_text(const std::string& text) {
  std::FILE* const stream = kelm::output();
  kelm::Mutex_lock lock(kelm::mutex_console);
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

std::string vformat(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  char small[512];
  const int n = kelm::locked_vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof(small)) return std::string(small, static_cast<std::size_t>(n));
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  kelm::locked_vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

void log_line(const char* section, const char* text) {
  log_text("\n[nuxa_gimp]./%s/ %s\n", section, text ? text : "");
}

void log_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = vformat(format, args);
  va_end(args);
  write_text(text);
}

}  // namespace nuxa_gimp
