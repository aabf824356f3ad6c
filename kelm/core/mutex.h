// The process-wide table of 32 mutexes, each slot with one fixed role in the
// whole system, and the formatting wrappers that serialise the standard
// formatted input and output of the library under slot 6.
#pragma once

#include <pthread.h>
#include <cstdarg>
#include <cstddef>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {

// Slots of the table. Slots 2, 9 and 12 to 20 are not used.
enum Mutex_slot : unsigned int {
  mutex_exception_mode = 0, mutex_output = 1, mutex_wait = 3, mutex_rand = 4,
  mutex_size_text = 5, mutex_format = 6, mutex_paths = 7, mutex_palettes = 8,
  mutex_light_texture = 10, mutex_fonts = 11, mutex_abort_registry = 21,
  mutex_builtin_index = 22, mutex_command_store = 23, mutex_running_calls = 24,
  mutex_plugin_job = 25, mutex_running_flag = 26, mutex_images_in_use = 27,
  mutex_user_paths = 28, mutex_console = 29, mutex_shared_variables = 30, mutex_exec = 31
};

struct Mutex_table {
  pthread_mutex_t mutex[32];
  Mutex_table();
  void lock(unsigned int n);
  void unlock(unsigned int n);
  Mutex_table(const Mutex_table&) = delete;
  Mutex_table& operator=(const Mutex_table&) = delete;
};

// The one table, built on first use (thread-safe) and never destroyed.
Mutex_table& Mutex_attr();

// Scoped hold of one slot: the only way library code takes a slot, so that
// every path out of the locked region (an exception included) releases it.
class Mutex_lock {
 public:
  explicit Mutex_lock(unsigned int n) : n_(n), held_(true) { Mutex_attr().lock(n_); }
  ~Mutex_lock() { if (held_) Mutex_attr().unlock(n_); }
  // Releases the slot before the end of the scope (for instance before an
  // exception is constructed).
  void unlock() { if (held_) { held_ = false; Mutex_attr().unlock(n_); } }
  Mutex_lock(const Mutex_lock&) = delete;
  Mutex_lock& operator=(const Mutex_lock&) = delete;
 private:
  unsigned int n_;
  bool held_;
};

// Standard formatted input and output under slot 6. A caller that holds slot 6
// must not call them.
int locked_snprintf(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int locked_vsnprintf(char* buffer, std::size_t size, const char* format, std::va_list args)
    __attribute__((format(printf, 3, 0)));
int locked_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int locked_sscanf(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

}  // namespace kelm
}  // namespace kelm_library
