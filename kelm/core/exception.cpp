// Exception construction and announcement, the exception mode, the message
// stream, warnings and size texts.
#include "kelm/core/exception.h"

#include <cstring>
#include <new>

#include "kelm/core/mutex.h"

namespace kelm_library {

namespace {
// Builds and owns the text of the library's exceptions, announces it on the message stream, and
// prints warnings or passes them on. The variadic constructors hand their arguments to build,
// which formats twice, stores the text and prints it unless the thread is quiet. The mode and the
// stream are shared by the whole process, while the quiet depth, warning collector and passing
// scope belong to each thread. Scope objects save the previous innermost one and put it back, so
// they must end in reverse order on the thread that made them.
char* empty_text() {
  char* s = new char[1];
  *s = 0;
  return s;
}
char* copy_text(const char* src) {
  const std::size_t n = std::strlen(src);
  char* s = new char[n + 1];
  std::memcpy(s, src, n + 1);
  return s;
}
}  // namespace

KelmException::KelmException() : message_(empty_text()) {}

KelmException::KelmException(const KelmException& e) : std::exception(e), message_(copy_text(e.message_)) {}

KelmException& KelmException::operator=(const KelmException& e) {
  if (this != &e) {
    // Copying before the delete keeps the old message intact if the allocation throws.
    char* const s = copy_text(e.message_);
    delete[] message_;
    message_ = s;
  }
  return *this;
}

KelmException::~KelmException() { delete[] message_; }

const char* KelmException::what() const noexcept { return message_; }

void KelmException::build(const char* class_name, const char* format, std::va_list args) {
  std::va_list args2;
  // The measuring call below uses up args, so the second formatting needs its own copy.
  va_copy(args2, args);
  const int len = kelm::locked_vsnprintf(nullptr, 0, format, args);
  // A formatting error leaves the message as it was, empty for a new exception, and announces
  // nothing.
  if (len < 0) {
    va_end(args2);
    return;
  }
  char* const s = new char[static_cast<std::size_t>(len) + 1];
  kelm::locked_vsnprintf(s, static_cast<std::size_t>(len) + 1, format, args2);
  va_end(args2);
  delete[] message_;
  message_ = s;
  const unsigned int mode = kelm::exception_mode();
  if (mode && !kelm::is_quiet()) {
    std::fprintf(kelm::output(), "\n%s[Kelm] *** %s ***%s %s\n", "", class_name, "", message_);
    if (mode >= 3) kelm::print_build_info();
  }
}

#define KELM_DEFINE_EXCEPTION(name)               \
  name::name(const char* format, ...) {           \
    std::va_list ap;                              \
    va_start(ap, format);                         \
    build(#name, format, ap);                     \
    va_end(ap);                                   \
  }
KELM_DEFINE_EXCEPTION(KelmArgumentException)
KELM_DEFINE_EXCEPTION(KelmIOException)
KELM_DEFINE_EXCEPTION(KelmInstanceException)
KELM_DEFINE_EXCEPTION(KelmDisplayException)
#undef KELM_DEFINE_EXCEPTION

namespace kelm {

std::atomic<unsigned int>& _exception_mode(unsigned int value, bool is_set) {
  static std::atomic<unsigned int> mode(1);
  if (is_set) {
    Mutex_lock guard(mutex_exception_mode);
    // Values above 4 are stored as 4, so 7 reads back as 4.
    mode.store(value < 4 ? value : 4);
  }
  return mode;
}

std::FILE* output(std::FILE* file) {
  static std::FILE* res = nullptr;
  Mutex_lock guard(mutex_output);
  if (!res) res = stderr;
  // The replacement lasts: later calls without a file return this stream too.
  if (file) res = file;
  return res;
}

namespace {
thread_local unsigned int quiet_depth = 0;
}  // namespace

Quiet_scope::Quiet_scope() { ++quiet_depth; }
Quiet_scope::~Quiet_scope() { --quiet_depth; }
bool is_quiet() { return quiet_depth || !exception_mode(); }

namespace {
thread_local Passed_warnings* innermost_warnings = nullptr;
thread_local Passing_scope* innermost_passing = nullptr;

void show_warning(const char* text) {
  if (!is_quiet()) std::fprintf(output(), "\n%s[Kelm] *** Warning ***%s%s\n", "", "", text);
}

std::vector<char> warning_text(const char* format, std::va_list ap) {
  // The buffer holds 16383 characters and the terminator; a longer warning is cut.
  std::vector<char> text(16384);
  if (locked_vsnprintf(text.data(), text.size(), format, ap) < 0) text[0] = 0;
  return text;
}
}  // namespace

void add_passed(const char* text) {
  // With no collector alive on this thread the text is simply not kept.
  if (innermost_warnings) innermost_warnings->texts_.emplace_back(text);
}

void print_warning(const char* format, ...) {
  // Equal depths mean no Quiet_scope was opened since the passing scope. One opened at depth 1
  // still collects at depth 1, though nothing is printed there, but not at depth 2.
  const bool is_passed = innermost_passing && innermost_passing->quiet_depth_ == quiet_depth;
  if (is_quiet() && !is_passed) return;
  std::va_list ap;
  va_start(ap, format);
  const std::vector<char> text = warning_text(format, ap);
  va_end(ap);
  show_warning(text.data());
  if (is_passed) add_passed(text.data());
}

Passed_warnings::Passed_warnings() : outer_(innermost_warnings) { innermost_warnings = this; }
Passed_warnings::~Passed_warnings() { innermost_warnings = outer_; }

Passing_scope::Passing_scope() : quiet_depth_(quiet_depth), outer_(innermost_passing) { innermost_passing = this; }
Passing_scope::~Passing_scope() { innermost_passing = outer_; }

void pass_warning(const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  const std::vector<char> text = warning_text(format, ap);
  va_end(ap);
  show_warning(text.data());
  add_passed(text.data());
}

const char* strbuffersize(std::size_t size) {
  // Each thread formats into a text of its own, so that a caller never reads
  // a text that another thread is rewriting.
  thread_local char res[256];
  Mutex_lock guard(mutex_size_text);
  if (size < 1024) {
    // Only sizes above 1 take the plural, so zero gives "0 byte".
    locked_snprintf(res, sizeof(res), "%lu byte%s", static_cast<unsigned long>(size), size > 1 ? "s" : "");
  } else {
    const float fsize = static_cast<float>(size);
    if (size <= 0xFFFFF) {
      // 1536 gives "1.5 Kio"; the largest size here, 1048575, rounds up to "1024.0 Kio".
      locked_snprintf(res, sizeof(res), "%.1f Kio", static_cast<double>(fsize * (1.0f / 1024.0f)));
    } else if (size > 0x3FFFFFFF) {
      locked_snprintf(res, sizeof(res), "%.1f Gio", static_cast<double>(fsize * (1.0f / 1073741824.0f)));
    } else {
      locked_snprintf(res, sizeof(res), "%.1f Mio", static_cast<double>(fsize * (1.0f / 1048576.0f)));
    }
  }
  return res;
}

}  // namespace kelm
}  // namespace kelm_library
