// Variables: 128 hash slots of names and text values, the scope rule
// (local names from the scope's first entry, '_' names global, '__' names
// shared under mutex slot 30), lookup and the assignment operations.
#include <cmath>
#include <cstring>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

// Keeps interpreter variables as text in two parallel lists per slot, one for names and one for
// values. Assignment and lookup walk a slot from its newest entry backwards, so a later entry
// hides an earlier one of the same name. A scope is a snapshot of the slot widths:
// current_scope_sizes takes it, searches use it as their lower bound, and remove_scope_variables
// cuts the slots back to it. Arithmetic parses the stored text as a number and prints the result
// back.
unsigned int nuxa::variable_hash(const char* name) {
  if (!name || !*name) return 0;
  if (*name == '_') return name[1] == '_' ? 127 : 126;
  unsigned int h = 0;
  for (const char* p = name; *p; ++p) h = h * 31 + static_cast<unsigned int>(static_cast<int>(*p));
  // Ordinary names land in slots 0 to 125, which leaves 126 and 127 to the underscore names. "ab"
  // gives 97 * 31 + 98 = 3105, and 3105 % 126 = 81.
  return h % 126;
}

namespace {

// Mutex slot 30, held only for the shared ("__") variables.
class Shared_lock {
 public:
  explicit Shared_lock(bool is_held) : held_(is_held) {
    if (held_) kelm::Mutex_attr().lock(kelm::mutex_shared_variables);
  }
  ~Shared_lock() { unlock(); }
  void unlock() {
    if (held_) {
      held_ = false;
      kelm::Mutex_attr().unlock(kelm::mutex_shared_variables);
    }
  }
  Shared_lock(const Shared_lock&) = delete;
  Shared_lock& operator=(const Shared_lock&) = delete;

 private:
  bool held_;
};

// The trailing %c catches leftovers: "12" converts one item and passes, "12px" converts two and
// "px" none, so both of these fail.
bool read_number(const char* text, double& value) {
  char end = 0;
  return kelm::locked_sscanf(text, "%lf%c", &value, &end) == 1;
}

// The signed 64-bit shift of a by the count b (mod 64), on unsigned values.
double shift(double a, double b, bool is_left) {
  const int64 ia = kelm::cast<int64>(a);
  // Masking keeps the count in 0 to 63, where the C++ shift is defined: 65 shifts by 1 and -1 by
  // 63.
  const unsigned int count = static_cast<unsigned int>(static_cast<uint64>(kelm::cast<int64>(b)) & 63U);
  const uint64 ua = static_cast<uint64>(ia);
  uint64 r;
  if (is_left) {
    r = ua << count;
  } else {
    r = ua >> count;
    if (ia < 0 && count) r |= ~(~0ULL >> count);  // arithmetic: copies of the sign bit
  }
  return static_cast<double>(static_cast<int64>(r));
}

}  // namespace

const char* nuxa::assign_variable(const char* name, const char* value, char operation,
                                  const unsigned int* scope_sizes) {
  if (!name || !value) return "";
  const unsigned int slot = variable_hash(name);
  const bool is_shared = name[0] == '_' && name[1] == '_';
  Shared_lock lock(is_shared);
  Texts& names = *variable_name_slots[slot];
  Texts& values = *variable_slots[slot];
  const unsigned int value_length = static_cast<unsigned int>(std::strlen(value)) + 1;

  // Name and value go in together, since index l must mean the same variable in both lists.
  auto append = [&]() -> const char* {
    names.insert(Text(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
    values.insert(Text(value, value_length, 1, 1, 1, false));
    return values.back().data;
  };
  if (!operation) return append();

  // A local name is searched from the scope's first entry on, so '=' and '.' leave a caller's
  // variable of the same name untouched and append a new one.
  unsigned int start = scope_sizes && name[0] != '_' ? scope_sizes[slot] : 0;
  int found = -1;
  for (int l = static_cast<int>(names.width) - 1; l >= static_cast<int>(start); --l)
    if (names[l].data && !std::strcmp(names[l].data, name)) {
      found = l;
      break;
    }

  if (operation == '=') {
    if (found < 0) return append();
    values[found].assign(value, value_length, 1, 1, 1);
    return values[found].data;
  }
  if (operation == '.') {
    if (found < 0) return append();
    if (*value) {
      Text& stored = values[found];
      const unsigned int n = static_cast<unsigned int>(std::strlen(stored.data));
      // n leaves out the old terminating zero and value_length counts the new one: "ab" and "cd"
      // need 2 + 3 = 5 characters.
      Text joined(n + value_length, 1, 1, 1);
      std::memcpy(joined.data, stored.data, n);
      std::memcpy(joined.data + n, value, value_length);
      joined.move_to(stored);
    }
    return values[found].data;
  }

  const char* op_text;
  switch (operation) {
    case '+': op_text = "+"; break;
    case '-': op_text = "-"; break;
    case '*': op_text = "*"; break;
    case '/': op_text = "/"; break;
    case '%': op_text = "%"; break;
    case '&': op_text = "&"; break;
    case '|': op_text = "|"; break;
    case '^': op_text = "^"; break;
    case '<': op_text = "<<"; break;
    case '>': op_text = ">>"; break;
    default: op_text = "?";
  }
  // The code below indexes with found, so it relies on error not returning. The mutex is given
  // back first, so that it is not held while the error is raised.
  if (found < 0) {
    lock.unlock();
    error("Operation '%s=' requested on undefined variable '%s'.", op_text, name);
  }
  double a = 0, b = 0;
  if (!read_number(values[found].data, a)) {
    // Taken while the mutex is still held, because another thread may change a shared entry once
    // it is released.
    const Text stored(values[found]);
    lock.unlock();
    error("Operation '%s=' requested on non-numerical variable '%s=%s'.", op_text, name, stored.data);
  }
  if (!read_number(value, b)) {
    lock.unlock();
    error("Operation '%s=' requested on variable '%s', with non-numerical argument '%s'.", op_text, name, value);
  }
  double r = 0;
  switch (operation) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '*': r = a * b; break;
    case '/': r = a / b; break;
    // Floored modulo, whose result takes the sign of b: -7 and 3 give -7 - (-3 * 3) = 2, where
    // std::fmod gives -1.
    case '%': r = a - std::floor(a / b) * b; break;
    case '^': r = std::pow(a, b); break;
    case '&': r = static_cast<double>(kelm::cast<uint64>(a) & kelm::cast<uint64>(b)); break;
    case '|': r = static_cast<double>(kelm::cast<uint64>(a) | kelm::cast<uint64>(b)); break;
    case '<': r = shift(a, b, true); break;
    case '>': r = shift(a, b, false); break;
    default: lock.unlock(); error("Operation '%s=' requested on variable '%s'.", op_text, name);
  }
  // "%.17g" needs up to 24 characters ("-1.2345678901234567e-308").
  char buffer[32];
  kelm::locked_snprintf(buffer, sizeof(buffer), "%.17g", r);
  values[found].assign(buffer, static_cast<unsigned int>(std::strlen(buffer)) + 1, 1, 1, 1);
  return values[found].data;
}

bool nuxa::get_variable(const char* name, const unsigned int* scope_sizes, Text& value) const {
  if (!name || !*name) return false;
  const unsigned int slot = variable_hash(name);
  const bool is_shared = name[0] == '_' && name[1] == '_';
  Shared_lock lock(is_shared);
  const Texts& names = *variable_name_slots[slot];
  const Texts& values = *variable_slots[slot];
  const unsigned int start = scope_sizes && name[0] != '_' ? scope_sizes[slot] : 0;
  for (int l = static_cast<int>(names.width) - 1; l >= static_cast<int>(start); --l)
    if (names[l].data && !std::strcmp(names[l].data, name)) {
      Text(values[l], false).move_to(value);
      return true;
    }
  return false;
}

void nuxa::current_scope_sizes(unsigned int* sizes) const {
  for (unsigned int l = 0; l < 128; ++l) sizes[l] = variable_slots[l]->width;
}

void nuxa::remove_scope_variables(const unsigned int* sizes) {
  // Stops before slots 126 and 127, so global and shared variables outlive the scope and no mutex
  // is needed. With a recorded size of 2 and a width of 5, entries 2 to 4 are removed.
  for (unsigned int l = 0; l < 126; ++l) {
    Texts& values = *variable_slots[l];
    Texts& names = *variable_name_slots[l];
    if (values.width > sizes[l]) values.remove(sizes[l], values.width - 1);
    if (names.width > sizes[l]) names.remove(sizes[l], names.width - 1);
  }
}
