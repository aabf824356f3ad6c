// Exceptions of the image library, the process-wide exception mode, the
// message stream, warnings and the memory-size texts of allocation messages.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kelm/core/types.h"

namespace kelm_library {

// Common base of the library's exceptions; never thrown itself. It owns its
// message, which copies of the object duplicate.
class KelmException : public std::exception {
 public:
  KelmException();
  KelmException(const KelmException& e);
  KelmException& operator=(const KelmException& e);
  ~KelmException() override;
  const char* what() const noexcept override;

 protected:
  // Formats the message and announces it according to the exception mode.
  void build(const char* class_name, const char* format, std::va_list args);
  char* message_;
};

#define KELM_DECLARE_EXCEPTION(name)                                                   \
  class name : public KelmException {                                                \
   public:                                                                            \
    explicit name(const char* format, ...) __attribute__((format(printf, 2, 3)));    \
  };
KELM_DECLARE_EXCEPTION(KelmArgumentException)
KELM_DECLARE_EXCEPTION(KelmIOException)
KELM_DECLARE_EXCEPTION(KelmInstanceException)
KELM_DECLARE_EXCEPTION(KelmDisplayException)
#undef KELM_DECLARE_EXCEPTION

// Thrown by long computations when the current run's abort flag is set. Not a
// KelmException: handlers of library errors let it pass.
class KelmAbortException : public std::exception {
 public:
  KelmAbortException() {}
  const char* what() const noexcept override { return ""; }
};

namespace kelm {

// The exception mode, 0 (quiet) to 4. With is_set, stores min(value, 4)
// first, under mutex slot 0. Reading takes no lock.
std::atomic<unsigned int>& _exception_mode(unsigned int value, bool is_set);
inline unsigned int exception_mode() { return _exception_mode(0, false).load(); }

// Saves the exception mode, sets it for the lifetime of the object, and
// restores it on every path out of the scope.
class Exception_mode_scope {
 public:
  explicit Exception_mode_scope(unsigned int mode) : saved_(exception_mode()) { _exception_mode(mode, true); }
  ~Exception_mode_scope() { _exception_mode(saved_, true); }
  Exception_mode_scope(const Exception_mode_scope&) = delete;
  Exception_mode_scope& operator=(const Exception_mode_scope&) = delete;
 private:
  unsigned int saved_;
};

// Silences, on the calling thread only, the announcements of the exceptions
// constructed and the warnings printed while it lives (scopes nest). The
// readers that are tried one after another and the format detection run in
// one; the process-wide mode is never touched, so that another thread's
// messages, and the mode itself, stay as they were.
class Quiet_scope {
 public:
  Quiet_scope();
  ~Quiet_scope();
  Quiet_scope(const Quiet_scope&) = delete;
  Quiet_scope& operator=(const Quiet_scope&) = delete;
};

// Are the calling thread's exception announcements and warnings silent
// (exception mode 0, or inside a Quiet_scope)?
bool is_quiet();

// The message stream (standard error until replaced); a non-null file
// replaces it first.
std::FILE* output(std::FILE* file = nullptr);

// Prints "\n[Kelm] *** Warning ***<text>\n" when the exception mode is not 0.
void print_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The warnings that a reader passes on to whoever loaded the file (an
// outside program's word on a file it read, such as a JPEG cut short):
// pass_warning prints them as print_warning does and adds them to the
// innermost Passed_warnings of the calling thread, quiet or not. The loaders
// by name, which run their readers quiet, keep what the reader that
// succeeded passed on and pass it on again once they are no longer quiet;
// the interpreter shows them as its command's warnings.
class Passed_warnings {
 public:
  Passed_warnings();  // the innermost of the thread while it lives
  ~Passed_warnings();
  Passed_warnings(const Passed_warnings&) = delete;
  Passed_warnings& operator=(const Passed_warnings&) = delete;
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  friend void add_passed(const char* text);
  std::vector<std::string> texts_;
  Passed_warnings* outer_;
};
void pass_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Has print_warning pass on, as pass_warning does, the warnings made on the
// calling thread while it lives, but those made inside a Quiet_scope opened
// after it (the attempts that a writer makes quietly). The interpreter's
// output runs the writers in one, so that what a writer says of the file
// it wrote (a volume's first slice kept, channels dropped, values cut) is
// the command's warning.
class Passing_scope {
 public:
  Passing_scope();
  ~Passing_scope();
  Passing_scope(const Passing_scope&) = delete;
  Passing_scope& operator=(const Passing_scope&) = delete;

 private:
  friend void print_warning(const char* format, ...);
  unsigned int quiet_depth_;
  Passing_scope* outer_;
};

// A byte size as a short text ("12 bytes", "1.0 Kio", ...). The text belongs
// to the calling thread and is overwritten by its next call.
const char* strbuffersize(std::size_t size);

// The build report, printed by the exception constructors at modes 3 and 4.
void print_build_info();

}  // namespace kelm
}  // namespace kelm_library
