// The parameter declarations of a filter and the values of their widgets,
// without the toolkit: scanning, cleaning, start values and stored texts.
#include "plugin/widgets_scan.h"

#include <glib.h>
#include <strings.h>

#include <cmath>
#include <cstring>

#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "plugin/markup.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// Turns a filter's parameter string into declarations, and each declaration into the start value
// of its widget and the text to store for it. scan_parameter_declarations splits the string,
// widget_kind classifies each type, and a setup function for the kind reads Value_sources. A
// usable stored text wins over the fave's text, which wins over the declared default. The value
// text functions write a widget's value back in a form the setup functions can read again, and
// initial_stored_text chains both halves for a newly built widget. Nothing is shared between
// calls: results travel in arguments and return values.
const char* const declaration_formats[3] = {"%255[^=]=%31[ a-zA-Z_](%65535[^)]", "%255[^=]=%31[ a-zA-Z_][%65535[^]]",
                                            "%255[^=]=%31[ a-zA-Z_]{%65535[^}]"};

bool is_used(const char* text) { return text && *text; }

std::string formatted(const char* format, double value) {
  char buffer[32];
  kelm::locked_snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

std::string formatted_int(int value) {
  char buffer[32];
  kelm::locked_snprintf(buffer, sizeof(buffer), "%d", value);
  return buffer;
}

// The whole text a widget shows: the stored text when used and not empty,
// else the fave text of a fave entry (even empty), else the default
// (unescaped when asked).
std::string chosen_text(const Value_sources& sources, const std::string& defaults, bool unescape_default) {
  // An emptied text widget still wins here: text_value_text stores it as two double quotes, which
  // is not an empty string. A stored text of no characters counts as absent.
  if (is_used(sources.stored)) return sources.stored;
  if (sources.fave) return sources.fave;
  // Only the declared default is ever unescaped. Fave and stored texts are returned as they are,
  // so a backslash typed by the user is not taken for an escape.
  return unescape_default ? unescape(defaults) : defaults;
}

bool is_true_text(const std::string& text) {
  // Any text other than nothing, 0 or false (in any case, quoted or not) is true, so "no" and
  // "0.0" are both true.
  const std::string t = unquote(trim_blanks(text));
  return !(t.empty() || t == "0" || !strcasecmp(t.c_str(), "false"));
}

// Shown text of a text widget: trimmed, unquoted, stripped of markup, and
// the protected double quotes turned back.
std::string shown_text(const std::string& text) {
  // Byte 28 is turned back last, after the unquoting, so that a protected quote at either end
  // cannot be taken for one of the enclosing pair.
  std::string shown = plain_text(unquote(trim_blanks(text)));
  for (char& c : shown)
    if (c == 28) c = '"';
  return shown;
}

// Limits the value to 0..255 and spreads it over 16 bits: 255 * 257 = 65535 and 128 * 257 = 32896.
// color_value_text divides by the same 257, so the two must change together.
unsigned short color_component(float value) {
  const float v = value < 0 ? 0 : value > 255 ? 255 : value;
  return kelm::cast_saturate<unsigned short>(v * 257);  // NaN gives 0
}

}  // namespace

bool scan_parameter_declaration(const char* text, std::size_t& position, Parameter_declaration& declaration) {
  if (!text) return false;
  const std::size_t length = std::strlen(text);
  if (position >= length) return false;
  const char* const start = text + position;
  // The buffer sizes are the field widths of declaration_formats plus one for the terminating
  // zero; change them together.
  char name[256], type[32];
  std::vector<char> arguments(65536);
  int fields = 0;
  // Each format reads the declaration from its start and differs only in the bracket pair. The
  // arguments end at the first closing bracket of that pair, so arguments containing ")" need
  // square brackets or braces. Three fields mean that the pair matched and enclosed at least one
  // character.
  for (const char* format : declaration_formats) {
    name[0] = type[0] = 0;
    arguments[0] = 0;
    fields = kelm::locked_sscanf(start, format, name, type, arguments.data());
    if (fields == 3) break;
  }
  // Two fields are enough: the type has no brackets or has empty ones, since a scanset must match
  // at least one character. Name and type are still valid then, as all formats read them alike.
  if (fields < 2) return false;
  if (fields < 3) arguments[0] = 0;
  declaration.name = name;
  declaration.type = type;
  declaration.arguments = arguments.data();
  // The raw lengths locate the bracket, so nothing may be trimmed before this. For
  // "Size=int(5,0,10),B=bool(1)" it is 4 + 1 + 3 = 8; the 6 argument characters and 2 brackets
  // lead to 16, the comma, and the next scan starts at 17.
  const std::size_t after_type = position + declaration.name.size() + 1 + declaration.type.size();
  std::size_t next;
  // The length test must come first, because strchr also finds the terminating zero and would
  // report a bracket at the end of the text.
  if (after_type < length && std::strchr("([{", text[after_type])) {
    next = after_type + declaration.arguments.size() + 2;
  } else {
    // No bracket after the type: the scan goes on right after it.
    next = after_type;
  }
  if (next < length) ++next;  // the separator
  // An unclosed bracket would put next beyond the end: "a=int(5" has length 7 but gives 5 + 1 + 2
  // = 8. Limiting it to length makes the following scan return false.
  position = next < length ? next : length;
  return true;
}

// The loop ends because each successful scan moves position past at least a name character, the
// equals sign and a type character. A null text gives an empty list.
std::vector<Parameter_declaration> scan_parameter_declarations(const char* text) {
  std::vector<Parameter_declaration> declarations;
  std::size_t position = 0;
  Parameter_declaration declaration;
  while (scan_parameter_declaration(text, position, declaration)) declarations.push_back(declaration);
  return declarations;
}

Widget_kind widget_kind(const std::string& type, bool& no_preview, std::string& keyword) {
  // The index of a keyword is cast directly to Widget_kind, so this table must keep the order of
  // the enum, and a new kind needs its place in both.
  static const char* const keywords[] = {"float", "int",  "bool",  "button", "choice", "text", "file",     "filein",
                                         "fileout", "folder", "color", "value", "note", "link", "separator"};
  std::string t;
  for (const char c : type)
    if (c != ' ') t += c;
  // Blanks are gone by now, so " _ Float" is marked as well: keyword becomes "Float", with its
  // case kept, and the comparison below ignores case and finds kind_float.
  no_preview = !t.empty() && t[0] == '_';
  keyword = no_preview ? t.substr(1) : t;
  for (unsigned int k = 0; k < sizeof(keywords) / sizeof(*keywords); ++k)
    if (!strcasecmp(keyword.c_str(), keywords[k])) return static_cast<Widget_kind>(k);
  return kind_unknown;
}

std::string trim_blanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string unquote(const std::string& text) {
  // The size test keeps a lone double quote, which is both front and back, from being treated as a
  // pair. Only one pair is removed.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

std::string unescape(const std::string& text) {
  // unescape_c_string works in place on a zero-terminated buffer, hence the copy. The result ends
  // at the first zero byte.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  kelm::unescape_c_string(buffer.data());
  return buffer.data();
}

std::string plain_text(const std::string& text) { return strip_markup(text.c_str()); }

// The order matters: trimming brings the quotes to the ends, and unquoting before unescaping keeps
// escaped quotes from being taken for the enclosing pair. Blanks inside the quotes survive.
std::string clean_label(const std::string& text) { return plain_text(unescape(unquote(trim_blanks(text)))); }

Scale_setup float_setup(const Value_sources& sources) {
  float value = 0, minimum = 0, maximum = 100;
  // Any single character may separate the numbers. Those that cannot be read keep their initial
  // values, so "5" gives value 5 in the range 0 to 100. The value is not limited to the range
  // here; initial_stored_text does that.
  kelm::locked_sscanf(sources.defaults, "%f%*c%f%*c%f", &value, &minimum, &maximum);
  if (is_used(sources.fave)) kelm::locked_sscanf(sources.fave, "%f", &value);
  if (is_used(sources.stored)) kelm::locked_sscanf(sources.stored, "%f", &value);
  Scale_setup setup;
  setup.value = value;
  setup.minimum = minimum;
  setup.maximum = maximum;
  setup.step = (setup.maximum - setup.minimum) / 100;
  setup.page = (setup.maximum - setup.minimum) / 20;
  setup.digits = 2;
  return setup;
}

Scale_setup int_setup(const Value_sources& sources) {
  const Scale_setup read = float_setup(sources);
  Scale_setup setup;
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2.
  setup.value = std::floor(read.value + 0.5);
  setup.minimum = std::floor(read.minimum + 0.5);
  setup.maximum = std::floor(read.maximum + 0.5);
  setup.step = 1;
  // The page is a twentieth of the range before rounding, but at least 1: 0 to 100 gives 5, while
  // 0 to 10 gives 0.5, raised to 1.
  const double page = std::ceil((read.maximum - read.minimum) / 20);
  setup.page = page > 1 ? page : 1;
  setup.digits = 0;
  return setup;
}

bool bool_setup(const Value_sources& sources) {
  bool value = is_true_text(sources.defaults);
  if (is_used(sources.fave)) value = is_true_text(sources.fave);
  if (is_used(sources.stored)) value = is_true_text(sources.stored);
  return value;
}

float button_setup(const char* defaults) {
  float alignment = 0;
  if (kelm::locked_sscanf(defaults, "%f", &alignment) != 1) alignment = 0;
  return alignment;
}

Choice_setup choice_setup(const Value_sources& sources) {
  Choice_setup setup;
  const std::string arguments = sources.defaults;
  std::size_t position = 0;
  unsigned int index = 0;
  // The leading index is optional. It is printed again to learn how many characters to skip, which
  // holds for an index written without leading blanks or zeros: in "2,A,B" it takes 1 character,
  // plus 1 for the comma, so the items start at position 2.
  if (kelm::locked_sscanf(arguments.c_str(), "%u", &index) == 1) {
    setup.index = index;
    char written[32];
    kelm::locked_snprintf(written, sizeof(written), "%u", index);
    position = std::strlen(written) + 1;
  }
  std::vector<char> item(1024);
  while (position < arguments.size()) {
    char separator = 0;
    item[0] = 0;
    const int fields = kelm::locked_sscanf(arguments.c_str() + position, "%1023[^,]%c", item.data(), &separator);
    // An empty item matches no character and ends the list, as the end of the arguments does.
    if (fields < 1) break;
    // The step uses the raw length, since clean_label may shorten the item that is kept.
    const std::size_t read = std::strlen(item.data());
    setup.items.push_back(clean_label(item.data()));
    position += read + (fields == 2 ? 1 : 0);
  }
  // The index is not checked against the number of items here; initial_stored_text does that.
  if (is_used(sources.fave)) kelm::locked_sscanf(sources.fave, "%u", &setup.index);
  if (is_used(sources.stored)) kelm::locked_sscanf(sources.stored, "%u", &setup.index);
  return setup;
}

Text_setup text_setup(const Value_sources& sources) {
  Text_setup setup;
  const std::string arguments = sources.defaults;
  int number = 0;
  char separator = 0;
  const int fields = kelm::locked_sscanf(arguments.c_str(), "%d%c", &number, &separator);
  // Only a leading "1," or "0," is a line mode: "1,abc" is multiline and "0,abc" single-line, both
  // with the default "abc". In "5,abc" or "abc" the whole text is the default.
  setup.multiline = fields == 2 && separator == ',' && number == 1;
  std::string defaults = arguments;
  const std::size_t comma = arguments.find(',');
  if (setup.multiline || (number == 0 && separator == ','))
    defaults = comma == std::string::npos ? std::string() : arguments.substr(comma + 1);
  setup.shown = shown_text(chosen_text(sources, defaults, true));
  return setup;
}

std::string file_setup(const Value_sources& sources) {
  // Paths are not unescaped, so a backslash in one stays a backslash.
  return unquote(trim_blanks(chosen_text(sources, sources.defaults, false)));
}

Color_setup color_setup(const Value_sources& sources) {
  float rgba[4] = {0, 0, 0, 255};
  const char* const format = "%f%*c%f%*c%f%*c%f";
  const int fields = kelm::locked_sscanf(sources.defaults, format, rgba, rgba + 1, rgba + 2, rgba + 3);
  if (is_used(sources.fave)) kelm::locked_sscanf(sources.fave, format, rgba, rgba + 1, rgba + 2, rgba + 3);
  if (is_used(sources.stored)) kelm::locked_sscanf(sources.stored, format, rgba, rgba + 1, rgba + 2, rgba + 3);
  Color_setup color;
  color.red = color_component(rgba[0]);
  color.green = color_component(rgba[1]);
  color.blue = color_component(rgba[2]);
  color.alpha = color_component(rgba[3]);
  // The declared default alone decides whether alpha is used: "255,128,0" reads 3 fields, so alpha
  // is left out of the stored text even if a stored value supplies a fourth number.
  color.use_alpha = fields == 4;
  return color;
}

std::string value_setup(const Value_sources& sources) {
  return chosen_text(sources, trim_blanks(sources.defaults), false);
}

std::string note_markup(const std::string& arguments) {
  std::string markup = unescape(unquote(trim_blanks(arguments)));
  static const char from[] = "<span style=\"color:";
  static const char to[] = "<span color=\"      ";
  static_assert(sizeof(from) == 20 && sizeof(to) == 20, "the rewrite keeps the length");
  // Both strings have 19 characters, so the search resumes right after the rewritten part. A span
  // style of color:red becomes a color attribute holding six blanks and red.
  for (std::size_t at = markup.find(from); at != std::string::npos; at = markup.find(from, at + 19))
    markup.replace(at, 19, to);
  return markup;
}

Link_setup link_setup(const std::string& arguments) {
  Link_setup setup;
  float alignment = 0.5f;
  std::vector<char> label(1024), address(1024);
  label[0] = address[0] = 0;
  const int fields = kelm::locked_sscanf(arguments.c_str(), "%f,%1023[^,],%1023s", &alignment, label.data(),
                                         address.data());
  if (fields == 1) {
    kelm::locked_snprintf(address.data(), address.size(), "%g", alignment);
  } else if (fields == 2) {
    // With a number and one text, that text serves as both label and address. The copy fits
    // because both buffers have the same size.
    std::strcpy(address.data(), label.data());
  } else if (fields < 1) {
    label[0] = address[0] = 0;
    // Without a leading number the arguments are read again as a label and an address, and a
    // single text again serves as both.
    if (kelm::locked_sscanf(arguments.c_str(), "%1023[^,],%1023s", label.data(), address.data()) == 1)
      std::strcpy(address.data(), label.data());
    alignment = 0.5f;
  }
  setup.alignment = alignment;
  setup.label = clean_label(label.data());
  // Unlike the label, the address is neither unescaped nor stripped of markup, so its characters
  // stay as declared.
  setup.address = unquote(trim_blanks(address.data()));
  return setup;
}

bool is_openable_link(const char* address) {
  return address && (!g_ascii_strncasecmp(address, "http://", 7) || !g_ascii_strncasecmp(address, "https://", 8));
}

// Six significant digits are kept: 0.1234567 is stored as 0.123457.
std::string float_value_text(double value) { return formatted("%g", value); }

std::string int_value_text(double value) { return formatted_int(kelm::cast_saturate<int>(std::nearbyint(value))); }

std::string bool_value_text(bool active) { return active ? "1" : "0"; }

std::string choice_value_text(int active) { return formatted_int(active); }

std::string text_value_text(const char* text) {
  std::string value = "\"";
  for (const char* p = text ? text : ""; *p; ++p) value += *p == '"' ? static_cast<char>(28) : *p;
  return value + "\"";
}

std::string file_value_text(const char* path) { return std::string("\"") + (path ? path : "") + "\""; }

// Integer division drops the remainder, so a component between two multiples of 257 goes down:
// 65534 gives 254, while 65535 gives 255.
std::string color_value_text(const Color_setup& color) {
  char buffer[256];
  if (color.use_alpha)
    kelm::locked_snprintf(buffer, sizeof(buffer), "%d,%d,%d,%d", color.red / 257, color.green / 257, color.blue / 257,
                          color.alpha / 257);
  else
    kelm::locked_snprintf(buffer, sizeof(buffer), "%d,%d,%d", color.red / 257, color.green / 257, color.blue / 257);
  return buffer;
}

std::string initial_stored_text(Widget_kind kind, const Value_sources& sources) {
  switch (kind) {
    case kind_float: {
      const Scale_setup s = float_setup(sources);
      // The adjustment keeps its value inside its bounds.
      return float_value_text(s.value < s.minimum ? s.minimum : s.value > s.maximum ? s.maximum : s.value);
    }
    case kind_int: {
      const Scale_setup s = int_setup(sources);
      return int_value_text(s.value < s.minimum ? s.minimum : s.value > s.maximum ? s.maximum : s.value);
    }
    case kind_bool: return bool_value_text(bool_setup(sources));
    case kind_button: return "0";
    case kind_choice: {
      const Choice_setup s = choice_setup(sources);
      // An index outside the list, including any index into an empty list, is stored as -1, the
      // toolkit's number for no active item: index 5 with 3 items gives "-1".
      return choice_value_text(s.index < s.items.size() ? static_cast<int>(s.index) : -1);
    }
    case kind_text: return text_value_text(text_setup(sources).shown.c_str());
    case kind_file:
    case kind_filein:
    case kind_fileout:
    case kind_folder: return file_value_text(file_setup(sources).c_str());
    case kind_color: return color_value_text(color_setup(sources));
    case kind_value: return value_setup(sources);
    default: return std::string();
  }
}

std::string frame_label_markup(const char* filter_name) {
  // The name is escaped after its own markup is removed, so characters such as an ampersand cannot
  // break the bold markup around it. The escaped copy belongs to this function and is freed once
  // the string holds its text.
  gchar* const escaped = g_markup_escape_text(plain_text(filter_name ? filter_name : "").c_str(), -1);
  const std::string markup = std::string("<b>  ") + escaped + "  </b>";
  g_free(escaped);
  return markup;
}

std::string error_preview_command(int raw_verbosity, const char* message) {
  // From 8 upwards the prefix is "debug ", 6 and 7 get none, and 5 or less gets "v -99 ". The
  // trailing blank separates the prefix from the command.
  std::string command = raw_verbosity > 7 ? "debug " : raw_verbosity >= 6 ? "" : "v -99 ";
  command += "_host=gimp_gtk gui_error_preview \"";
  for (const char* p = message ? message : ""; *p; ++p) {
    switch (*p) {
      case '$': command += static_cast<char>(23); break;
      case '{': command += static_cast<char>(24); break;
      case '}': command += static_cast<char>(25); break;
      case '"': command += static_cast<char>(28); break;
      default: command += *p;
    }
  }
  return command + "\"";
}

std::string update_failure_markup(const char* header, const std::vector<std::string>& sources) {
  // The header goes in unescaped, so the caller must pass valid markup; only the sources are
  // escaped. With no sources the result is the header and a line break.
  std::string markup = std::string(header ? header : "") + "\n";
  for (std::size_t l = 0; l < sources.size(); ++l) {
    gchar* const escaped = g_markup_escape_text(sources[l].c_str(), -1);
    if (l) markup += "\n";
    markup += "* ";
    markup += escaped;
    g_free(escaped);
  }
  return markup;
}

}  // namespace nuxa_gimp
