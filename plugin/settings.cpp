// Persistent settings: accessors of the host data-store keys, the dialog
// settings file, the language code, the message stream and the age rule of
// the weekly update.
#include "plugin/settings.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/host_data.h"
#include "plugin/state.h"

namespace nuxa_gimp {

using namespace kelm_library;

//--- Raw access ------------------------------------------------------------------

int get_stored_int(const char* key, int default_value) {
  // Preloaded with the default, which is what the caller gets whenever data_get leaves the buffer
  // untouched.
  int value = default_value;
  host::data_get(key, &value, sizeof(value));
  return value;
}

void set_stored_int(const char* key, int value) { host::data_set(key, &value, sizeof(value)); }

bool get_stored_flag(const char* key, bool default_value) {
  // The flag travels as exactly one byte, whatever the size of bool; a stored byte other than 0
  // reads as true.
  unsigned char value = default_value ? 1 : 0;
  host::data_get(key, &value, 1);
  return value != 0;
}

void set_stored_flag(const char* key, bool value) {
  const unsigned char byte = value ? 1 : 0;
  host::data_set(key, &byte, 1);
}

Kelm<char> get_stored_text(const char* key) {
  const unsigned int size = host::data_size(key);
  // The extra zeroed character ends the text even if the stored bytes lack a terminator. With size
  // 0 the result still has one character, so callers may read its first character without a test.
  Kelm<char> text(size + 1, 1, 1, 1);
  std::memset(text.data, 0, size + 1);
  host::data_get(key, text.data, size);
  return text;
}

void set_stored_text(const char* key, const char* text) {
  // A null text is stored like an empty one: a single zero byte.
  const char* const t = text ? text : "";
  host::data_set(key, t, static_cast<unsigned int>(std::strlen(t) + 1));
}

// The buffer must hold 48 characters. The longest key used here, a filter parameter with two
// ten-digit numbers, takes 41 plus the terminator. Returning the buffer lets the call stand
// directly as the key argument; a format with one number ignores b.
const char* format_key(char* buffer, const char* format, unsigned int a, unsigned int b) {
  kelm::locked_snprintf(buffer, 48, format, a, b);
  return buffer;
}

//--- Accessors --------------------------------------------------------------------

unsigned int get_nbfilters() { return static_cast<unsigned int>(get_stored_int("nuxa_nbfilters", 0)); }
void set_nbfilters(unsigned int count) { set_stored_int("nuxa_nbfilters", static_cast<int>(count)); }

unsigned int get_filter_nbparams(unsigned int filter) {
  char key[48];
  const int count = get_stored_int(format_key(key, "nuxa_filter%u_nbparams", filter), 0);
  // A count that no parameter string declares (negative, or more values
  // than a #@gui line has characters) comes from a damaged or foreign
  // store: the entry has none, rather than billions of values.
  return count >= 0 && count <= max_parameter_count ? static_cast<unsigned int>(count) : 0U;
}

void set_filter_nbparams(unsigned int filter, unsigned int count) {
  char key[48];
  set_stored_int(format_key(key, "nuxa_filter%u_nbparams", filter), static_cast<int>(count));
}

Kelm<char> get_filter_parameter(unsigned int filter, unsigned int parameter) {
  char key[48];
  return get_stored_text(format_key(key, "nuxa_filter%u_parameter%u", filter, parameter));
}

void set_filter_parameter(unsigned int filter, unsigned int parameter, const char* value) {
  char key[48];
  set_stored_text(format_key(key, "nuxa_filter%u_parameter%u", filter, parameter), value);
}

// Fave values have keys of their own, so changing them leaves the values stored under the filter
// keys alone.
Kelm<char> get_fave_parameter(unsigned int filter, unsigned int parameter) {
  char key[48];
  return get_stored_text(format_key(key, "nuxa_fave%u_parameter%u", filter, parameter));
}

void set_fave_parameter(unsigned int filter, unsigned int parameter, const char* value) {
  char key[48];
  set_stored_text(format_key(key, "nuxa_fave%u_parameter%u", filter, parameter), value);
}

unsigned int get_current_filter() {
  // The index is checked on reading as well as on storing, since the catalogue may have another
  // size by then. A negative number turns into a huge unsigned one and so also reads as 0.
  const unsigned int filter = static_cast<unsigned int>(get_stored_int("nuxa_current_filter", 0));
  return filter < state().catalogue_size() ? filter : 0U;
}

void set_current_filter(unsigned int filter) {
  set_stored_int("nuxa_current_filter", static_cast<int>(filter < state().catalogue_size() ? filter : 0U));
}

namespace {

// With as_value false the stored position comes back unchanged, 0 when absent. Otherwise positions
// 0 and 1 select the default, and position 5, for example, gives 3.
int combo_value(const char* key, bool as_value, int default_value) {
  const int raw = get_stored_int(key, 0);
  if (!as_value) return raw;
  return raw < 2 ? default_value : raw - 2;
}

}  // namespace

// The default here is 1, the value of position 3; the other combo settings default to 0.
int get_input_mode(bool as_mode) { return combo_value("nuxa_input_mode", as_mode, 1); }
// Takes the raw position, as the other combo setters do. Passing the result of
// get_input_mode(true) would store a number 2 too low.
void set_input_mode(int raw) { set_stored_int("nuxa_input_mode", raw); }
int get_output_mode(bool as_mode) { return combo_value("nuxa_output_mode", as_mode, 0); }
void set_output_mode(int raw) { set_stored_int("nuxa_output_mode", raw); }
int get_preview_mode(bool as_mode) { return combo_value("nuxa_preview_mode", as_mode, 0); }
void set_preview_mode(int raw) { set_stored_int("nuxa_preview_mode", raw); }
int get_preview_size(bool as_mode) { return combo_value("nuxa_preview_size", as_mode, 0); }
void set_preview_size(int raw) { set_stored_int("nuxa_preview_size", raw); }
int get_verbosity_mode(bool as_level) { return combo_value("nuxa_verbosity_mode", as_level, 0); }
void set_verbosity_mode(int raw) { set_stored_int("nuxa_verbosity_mode", raw); }

bool get_preview_side() { return get_stored_flag("nuxa_preview_side", false); }
void set_preview_side(bool flag) { set_stored_flag("nuxa_preview_side", flag); }
bool get_tree_mode() { return get_stored_flag("nuxa_tree_mode", false); }
void set_tree_mode(bool flag) { set_stored_flag("nuxa_tree_mode", flag); }
// Unlike the other two flags, this one reads as true until something is stored.
bool get_net_update() { return get_stored_flag("nuxa_net_update", true); }
void set_net_update(bool flag) { set_stored_flag("nuxa_net_update", flag); }

Kelm<char> stored_locale() {
  Kelm<char> code(16, 1, 1, 1);
  std::memset(code.data, 0, 16);
  // Asks for 15 of the 16 zeroed characters, so the last one stays as terminator.
  host::data_get("nuxa_locale", code.data, 15);
  return code;
}

//--- Operations -------------------------------------------------------------------

void reset_filter_parameters() {
  const unsigned int n = state().catalogue_size();
  // Starts at 1 because entry 0 stands for no filter.
  for (unsigned int i = 1; i < n; ++i) {
    for (unsigned int j = 0;; ++j) {
      const Kelm<char> value = get_filter_parameter(i, j);
      if (!*value.data) break;
      set_filter_parameter(i, j, "");
    }
  }
}

namespace {

// Refuses texts too short for two letters, such as the locale name C, and those that begin with LC
// in either case, so that a category name like LC_CTYPE is not cut down to the language lc.
bool usable_candidate(const char* text) {
  if (!text || std::strlen(text) < 2) return false;
  const bool is_l = text[0] == 'l' || text[0] == 'L', is_c = text[1] == 'c' || text[1] == 'C';
  return !(is_l && is_c);
}

}  // namespace

// Tries the candidate, then the environment variables in the order of the list, then en. Only the
// first two characters of the chosen text count, so fr_FR.UTF-8 gives fr.
Kelm<char> locale_code(const char* candidate) {
  const char* taken = usable_candidate(candidate) ? candidate : nullptr;
  if (!taken) {
    static const char* const names[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_TIME", "LC_NAME"};
    for (const char* const name : names) {
      const char* const value = std::getenv(name);
      if (value && std::strlen(value) >= 2) {
        taken = value;
        break;
      }
    }
  }
  if (!taken) taken = "en";
  Kelm<char> code(16, 1, 1, 1);
  std::memset(code.data, 0, 16);
  for (unsigned int l = 0; l < 2; ++l) {
    const char c = taken[l];
    // Lowers ASCII letters by arithmetic, independent of the current locale: FR becomes fr. The
    // zeroed rest of the buffer terminates the code.
    code[l] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return code;
}

void detect_locale() {
  const std::string language = host::language_setting();
  // A null second argument makes setlocale report the current locale without changing it.
  // candidate may point into language, which therefore has to live until locale_code has returned.
  const char* candidate = language.size() >= 2 ? language.c_str() : std::setlocale(LC_CTYPE, nullptr);
  const Kelm<char> code = locale_code(candidate);
  // Three bytes: the two letters and their terminating zero.
  host::data_set("nuxa_locale", code.data, 3);
}

std::FILE* select_log_output() {
  Plugin_state& s = state();
  const int level = get_verbosity_mode(true);
  if (level == 3 || level == 5 || level == 7) {
    // The file is opened at the first call that needs it, in append mode, and kept in the state
    // record, so later calls reuse it.
    if (!s.log_file) {
      char path[1024];
      kelm::locked_snprintf(path, sizeof(path), "%sgui_log", nuxa::path_rc());
      s.log_file = std::fopen(path, "a");
    }
    // If the file could not be opened, messages go to stdout and log_file stays null, so the next
    // call tries again.
    kelm::output(s.log_file ? s.log_file : stdout);
  } else {
    if (s.log_file) {
      // The stream is switched to stdout before the file is closed, so kelm does not keep a closed
      // stream.
      kelm::output(stdout);
      std::fclose(s.log_file);
      s.log_file = nullptr;
    }
    kelm::output(stdout);
  }
  return kelm::output();
}

namespace {

// path must have room for 1024 characters, the limit passed on here.
void dialog_params_path(char* path) { kelm::locked_snprintf(path, 1024, "%sgui_dialog_params", nuxa::path_rc()); }

}  // namespace

void save_dialog_params() {
  Kelm<unsigned int> values(1, 8, 1, 1);
  // Raw positions are saved, not values, because load_dialog_params hands them to the raw setters.
  // The order of the eight slots is the file's format and must match there.
  values[0] = static_cast<unsigned int>(get_input_mode(false));
  values[1] = static_cast<unsigned int>(get_output_mode(false));
  values[2] = static_cast<unsigned int>(get_preview_mode(false));
  values[3] = static_cast<unsigned int>(get_preview_size(false));
  values[4] = get_preview_side() ? 1U : 0U;
  values[5] = static_cast<unsigned int>(get_verbosity_mode(false));
  values[6] = get_tree_mode() ? 1U : 0U;
  values[7] = get_net_update() ? 1U : 0U;
  char path[1024];
  dialog_params_path(path);
  // The previous exception mode is remembered and put back after the catch, so a failed save does
  // not leave it changed. The failure itself is dropped and the caller is not told.
  const unsigned int mode = kelm::exception_mode();
  kelm::_exception_mode(0, true);
  try {
    values.save_kelm(path, true);
  } catch (KelmException&) {
  }
  kelm::_exception_mode(mode, true);
}

void load_dialog_params() {
  char path[1024];
  dialog_params_path(path);
  Kelm<unsigned int> values;
  const unsigned int mode = kelm::exception_mode();
  kelm::_exception_mode(0, true);
  try {
    values.load_kelm(path, 'z', 0);
  } catch (KelmException&) {
    // Empties the image, so that whatever a failed load left behind is caught by the size test
    // below and the stored settings stay as they were.
    values.assign();
  }
  kelm::_exception_mode(mode, true);
  // A file of another shape (damaged, or written by something else) is
  // ignored as a whole.
  if (values.size() < 8) return;
  // The cast undoes the one made on saving. These calls overwrite the host's stored settings with
  // those of the file.
  set_input_mode(static_cast<int>(values[0]));
  set_output_mode(static_cast<int>(values[1]));
  set_preview_mode(static_cast<int>(values[2]));
  set_preview_size(static_cast<int>(values[3]));
  set_preview_side(values[4] != 0);
  set_verbosity_mode(static_cast<int>(values[5]));
  set_tree_mode(values[6] != 0);
  set_net_update(values[7] != 0);
}

bool update_is_due(std::time_t now, bool lock_exists, std::time_t lock_time) {
  // A future lock time is handled first; the difference below would be negative and hold the
  // update back until the clock had caught up. Without a lock file, lock_time is not looked at.
  if (!lock_exists || lock_time > now) return true;
  // Seven days are 604800 seconds: an age of 604799 is not yet due, 604800 is.
  return now - lock_time >= 7 * 24 * 3600;
}

}  // namespace nuxa_gimp
