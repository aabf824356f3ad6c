// Persistent settings: the host data-store keys beginning nuxa_ with their
// defaults, the dialog settings file gui_dialog_params, the language code,
// the choice of the message stream and the age of the update lock file.
#pragma once

#include <cstdio>
#include <ctime>

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

// Raw stored numbers and flags (4-byte native integers, 1-byte flags).
int get_stored_int(const char* key, int default_value);
void set_stored_int(const char* key, int value);
bool get_stored_flag(const char* key, bool default_value);
void set_stored_flag(const char* key, bool value);
// A stored text of (stored size + 1) characters, empty when absent.
Kelm<char> get_stored_text(const char* key);
// Stores text with its terminating zero.
void set_stored_text(const char* key, const char* text);

// Largest stored parameter count read as such (a larger one reads as 0).
const int max_parameter_count = 65535;

unsigned int get_nbfilters();
void set_nbfilters(unsigned int count);
unsigned int get_filter_nbparams(unsigned int filter);
void set_filter_nbparams(unsigned int filter, unsigned int count);
Kelm<char> get_filter_parameter(unsigned int filter, unsigned int parameter);
void set_filter_parameter(unsigned int filter, unsigned int parameter, const char* value);
Kelm<char> get_fave_parameter(unsigned int filter, unsigned int parameter);
void set_fave_parameter(unsigned int filter, unsigned int parameter, const char* value);
// The current catalogue entry; an index not below the catalogue size is 0.
unsigned int get_current_filter();
void set_current_filter(unsigned int filter);

// Combo-box settings: the stored number is the chosen position, the value is
// that position minus 2; a stored number below 2 reads as the default.
int get_input_mode(bool as_mode);
void set_input_mode(int raw);
int get_output_mode(bool as_mode);
void set_output_mode(int raw);
int get_preview_mode(bool as_mode);
void set_preview_mode(int raw);
int get_preview_size(bool as_mode);
void set_preview_size(int raw);
int get_verbosity_mode(bool as_level);
void set_verbosity_mode(int raw);

bool get_preview_side();
void set_preview_side(bool flag);
bool get_tree_mode();
void set_tree_mode(bool flag);
bool get_net_update();
void set_net_update(bool flag);
// The stored language code (16 characters, empty when absent).
Kelm<char> stored_locale();

// Formats a key with one or two numbers into buffer (48 characters).
const char* format_key(char* buffer, const char* format, unsigned int a, unsigned int b = 0);

// Clears the stored parameter values of every filter of the catalogue.
void reset_filter_parameters();
// Stores the two-letter language code as nuxa_locale.
void detect_locale();
// The two-letter language code for a candidate locale text and the
// environment (the rule of detect_locale, without the host).
Kelm<char> locale_code(const char* candidate);
// Chooses the message stream from the stored verbosity and returns it.
std::FILE* select_log_output();
void save_dialog_params();
void load_dialog_params();

// Is the weekly update due, given the current time and the lock file's
// modification time? It is when the file's status cannot be read, when the
// file is 7 days old or more, or when it is dated in the future.
bool update_is_due(std::time_t now, bool lock_exists, std::time_t lock_time);

}  // namespace nuxa_gimp
