// The mutex table and the locked formatting wrappers.
#include "kelm/core/mutex.h"

#include <cstdio>

namespace kelm_library {
namespace kelm {

Mutex_table::Mutex_table() {
  for (unsigned int i = 0; i < 32; ++i) pthread_mutex_init(&mutex[i], nullptr);
}

void Mutex_table::lock(unsigned int n) { pthread_mutex_lock(&mutex[n & 31]); }
void Mutex_table::unlock(unsigned int n) { pthread_mutex_unlock(&mutex[n & 31]); }

Mutex_table& Mutex_attr() {
  // Never destroyed: threads may still lock slots while static objects of
  // other units are torn down at exit.
  static Mutex_table* const val = new Mutex_table;
  return *val;
}

int locked_vsnprintf(char* buffer, std::size_t size, const char* format, std::va_list args) {
  Mutex_lock guard(mutex_format);
  return std::vsnprintf(buffer, size, format, args);
}

int locked_snprintf(char* buffer, std::size_t size, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int res;
  {
    Mutex_lock guard(mutex_format);
    res = std::vsnprintf(buffer, size, format, ap);
  }
  va_end(ap);
  return res;
}

int locked_sprintf(char* buffer, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int res;
  {
    Mutex_lock guard(mutex_format);
    res = std::vsprintf(buffer, format, ap);
  }
  va_end(ap);
  return res;
}

int locked_sscanf(const char* text, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  int res;
  {
    Mutex_lock guard(mutex_format);
    res = std::vsscanf(text, format, ap);
  }
  va_end(ap);
  return res;
}

}  // namespace kelm
}  // namespace kelm_library
