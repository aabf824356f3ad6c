// The host-independent side of the parameter widgets: the scanner of a
// filter's parameter declarations, the text cleaning steps, the values each
// kind of widget starts with (from the declared default, the fave's text and
// the stored text) and the texts the value handlers store.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nuxa_gimp {

// One declaration "name=type(arguments)" of a parameter string, as read
// (nothing trimmed yet).
struct Parameter_declaration {
  std::string name, type, arguments;
};

// Reads the declaration at position of text. Returns false when none can be
// read (the scan ends); otherwise moves position past the declaration and
// the one separator character after it, never beyond the terminating zero.
bool scan_parameter_declaration(const char* text, std::size_t& position, Parameter_declaration& declaration);
// All declarations of a parameter string, up to the first that cannot be read.
std::vector<Parameter_declaration> scan_parameter_declarations(const char* text);

// The widget kinds, in the order in which keywords are compared.
enum Widget_kind {
  kind_float, kind_int, kind_bool, kind_button, kind_choice, kind_text, kind_file, kind_filein, kind_fileout,
  kind_folder, kind_color, kind_value, kind_note, kind_link, kind_separator, kind_unknown
};
// The kind of a trimmed type, and whether it carries the no-preview mark (a
// leading underscore); keyword receives the type without the mark.
Widget_kind widget_kind(const std::string& type, bool& no_preview, std::string& keyword);
// Does the kind hold a value (and so get a parameter number)?
inline bool is_value_kind(Widget_kind kind) { return kind <= kind_value; }
inline bool is_file_kind(Widget_kind kind) { return kind >= kind_file && kind <= kind_folder; }

// Text cleaning steps.
std::string trim_blanks(const std::string& text);
std::string unquote(const std::string& text);
std::string unescape(const std::string& text);
// The plain text of a markup text (a text that is not valid markup stays).
std::string plain_text(const std::string& text);
// trim, unquote, unescape and strip markup: names, items and labels.
std::string clean_label(const std::string& text);

// Where a widget's value comes from. fave is used for fave entries only and
// stored only when the widgets are not reset; null means "not used".
struct Value_sources {
  const char* defaults = "";
  const char* fave = nullptr;
  const char* stored = nullptr;
};

struct Scale_setup {
  double value = 0, minimum = 0, maximum = 100, step = 1, page = 1;
  int digits = 2;
};
Scale_setup float_setup(const Value_sources& sources);
Scale_setup int_setup(const Value_sources& sources);
bool bool_setup(const Value_sources& sources);
// The button's horizontal alignment.
float button_setup(const char* defaults);

struct Choice_setup {
  unsigned int index = 0;
  std::vector<std::string> items;
};
Choice_setup choice_setup(const Value_sources& sources);

struct Text_setup {
  bool multiline = false;
  std::string shown;  // the text the widget shows
};
Text_setup text_setup(const Value_sources& sources);
// The path a file chooser is given (may be empty).
std::string file_setup(const Value_sources& sources);

struct Color_setup {
  unsigned short red = 0, green = 0, blue = 0, alpha = 65535;  // 16-bit components
  bool use_alpha = false;
};
Color_setup color_setup(const Value_sources& sources);
// The text a value parameter stores.
std::string value_setup(const Value_sources& sources);
// A note's markup (its span style colour rewritten as a color attribute).
std::string note_markup(const std::string& arguments);

struct Link_setup {
  float alignment = 0.5f;
  std::string label, address;
};
Link_setup link_setup(const std::string& arguments);
// May a link button open this address? Only http and https addresses.
bool is_openable_link(const char* address);

// The texts the value handlers store.
std::string float_value_text(double value);
std::string int_value_text(double value);
std::string bool_value_text(bool active);
std::string choice_value_text(int active);
// A text between two double quotes, each double quote inside it written as
// the interpreter's protected double quote (byte 28).
std::string text_value_text(const char* text);
// A path between two double quotes, as it is.
std::string file_value_text(const char* path);
std::string color_value_text(const Color_setup& color);

// The stored value of a parameter's widget right after it is built, as the
// value handler that runs once at build time writes it (files: the path the
// chooser is given); empty for kinds that store nothing.
std::string initial_stored_text(Widget_kind kind, const Value_sources& sources);

// The markup of the parameter frame's label for a filter name (the name's
// plain text, escaped).
std::string frame_label_markup(const char* filter_name);
// The command line of the error preview for an error message: the verbosity
// prefix of the raw stored verbosity, then "_host=gimp_gtk gui_error_preview"
// and the message as one double-quoted argument whose double quotes, "$",
// "{" and "}" are written as the interpreter's protected bytes.
std::string error_preview_command(int raw_verbosity, const char* message);
// The markup of the update-failure message box: header, then one line
// "* source" per failed source (escaped).
std::string update_failure_markup(const char* header, const std::vector<std::string>& sources);

}  // namespace nuxa_gimp
