// Item substitution: '$' references (variables, interpreter state, command
// bodies, the status of a nested run) and brace blocks (math expressions,
// image properties, quoted and escaped texts), expanded recursively.
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_valid_name(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (const char c : s)
    if (!is_name_char(c)) return false;
  return true;
}

// For each '{' of the n characters at s, the offset of the '}' that closes
// it (nested braces counted), or no_close. Found in one pass: a search from
// every unclosed '{' would make an item of many of them quadratic.
const unsigned int no_close = ~0U;
std::vector<unsigned int> brace_closes(const char* s, std::size_t n) {
  std::vector<unsigned int> closes;
  if (!std::memchr(s, '{', n)) return closes;
  closes.assign(n, no_close);
  std::vector<unsigned int> open;
  for (std::size_t l = 0; l < n; ++l) {
    if (s[l] == '{') {
      open.push_back(static_cast<unsigned int>(l));
    } else if (s[l] == '}' && !open.empty()) {
      closes[open.back()] = static_cast<unsigned int>(l);
      open.pop_back();
    }
  }
  return closes;
}

// The inner text of a block as shown in messages: at most 64 characters, a
// longer one as its first 30, "(...)" and its last 29.
std::string shown_inner(const char* s) {
  const std::size_t n = std::strlen(s);
  if (n <= 64) return std::string(s);
  return std::string(s, 30) + "(...)" + std::string(s + n - 29);
}

void append_number(std::string& out, const char* format, double value) {
  char buffer[64];  // "%.17g" takes up to 24 characters
  kelm::locked_snprintf(buffer, sizeof(buffer), format, value);
  out += buffer;
}

template<typename I> void append_integer(std::string& out, const char* format, I value) {
  char buffer[32];
  kelm::locked_snprintf(buffer, sizeof(buffer), format, value);
  out += buffer;
}

void append_encoded(std::string& out, const char* s, std::size_t n) {
  for (std::size_t l = 0; l < n; ++l) switch (s[l]) {
      case '$': out += char(23); break;
      case '{': out += char(24); break;
      case '}': out += char(25); break;
      case ',': out += char(26); break;
      case '"': out += char(28); break;
      default: out += s[l];
    }
}

bool is_bracketed(const char* s, std::size_t n) {
  return n && s[0] == '[' && (s[n - 1] == '.' || s[n - 1] == ']');
}

// Base name of an image name: a bracketed name whole, else after the last
// '/' and then after the last '\'.
std::size_t basename_start(const char* s) {
  const std::size_t n = std::strlen(s);
  if (is_bracketed(s, n)) return 0;
  std::size_t start = 0;
  for (std::size_t l = 0; l < n; ++l)
    if (s[l] == '/') start = l + 1;
  for (std::size_t l = start; l < n; ++l)
    if (s[l] == '\\') start = l + 1;
  return start;
}

kelm_library::uint64 milliseconds_now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<kelm_library::uint64>(tv.tv_sec) * 1000 + static_cast<kelm_library::uint64>(tv.tv_usec) / 1000;
}

// One level of expansion for the lifetime of the object.
struct Expansion_level {
  unsigned int& depth;
  explicit Expansion_level(unsigned int& d) : depth(d) { ++depth; }
  ~Expansion_level() { --depth; }
  Expansion_level(const Expansion_level&) = delete;
  Expansion_level& operator=(const Expansion_level&) = delete;
};

//--- Brace blocks made of text alone --------------------------------------------

// Display-window queries ({*}, {*N}, {*,feature}, {*N,feature}) read 0:
// there is no display window.
bool is_display_query(const char* s, std::size_t n) {
  const bool is_digit1 = n >= 2 && s[1] >= '0' && s[1] <= '9';
  return s[0] == '*' &&
         (n == 1 || (s[1] == ',' && n > 2) || (is_digit1 && n == 2) || (is_digit1 && n > 3 && s[2] == ','));
}

// {/text}: the text as the inside of a quoted string, its quotes,
// backslashes and control characters written as escape sequences (the
// item codes 23..29 kept as they are).
void append_escaped(std::string& out, const char* s, std::size_t n) {
  static const char* const letters = "abtnvfr";
  for (std::size_t l = 1; l < n; ++l) {
    const unsigned char c = static_cast<unsigned char>(s[l]);
    if (c == '"' || c == '\'' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 7 && c <= 13) {
      out += '\\';
      out += letters[c - 7];
    } else if ((c < 32 && !(c >= 23 && c <= 29)) || c >= 127) {
      char hex[8];
      kelm::locked_snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned int>(c));
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// {'text'}: the character codes of the text, its escape sequences decoded,
// separated by commas.
void append_character_codes(std::string& out, const char* s, std::size_t n) {
  if (n <= 2) return;
  std::string quoted(s + 1, n - 2);
  kelm::unescape_c_string(&quoted[0]);
  char number[8];
  for (const char* p = quoted.c_str(); *p; ++p) {
    kelm::locked_snprintf(number, sizeof(number), p[1] ? "%u," : "%u",
                          static_cast<unsigned int>(static_cast<unsigned char>(*p)));
    out += number;
  }
}

// The blocks whose value reads no image (display queries, escaped, literal
// and quoted texts): true when the n characters at s are one of them, its
// value then given to out.
bool substitute_text_block(const char* s, std::size_t n, std::string& out) {
  if (is_display_query(s, n)) {
    out += "0";  // no display: every window query reads 0
  } else if (s[0] == '/') {
    append_escaped(out, s, n);
  } else if (n >= 2 && s[0] == '`' && s[1] == '`') {
    append_encoded(out, s + 2, n - 2);
  } else if (n >= 2 && s[0] == '\'' && s[n - 1] == '\'') {
    append_character_codes(out, s, n);
  } else {
    return false;
  }
  return true;
}

//--- Image queries ----------------------------------------------------------------

// The image a query reads and the feature asked of it: "N,feature" and
// "name,feature" name the image, a bare feature reads the last one (index
// -1 when the list is empty).
struct Image_query {
  int index = -1;
  const char* feature;
};

Image_query find_queried_image(nuxa& interpreter, const char* s, const std::string& shown,
                               nuxa::Images<float>& images, nuxa::Texts& image_names) {
  Image_query query;
  query.feature = s;
  int number = 0;
  char sep = 0;
  char name[256] = {};
  if (kelm::locked_sscanf(s, "%d%c", &number, &sep) == 2 && sep == ',') {
    const long long N = images.width;
    const long long ind = number < 0 ? number + N : number;
    if (ind < 0 || ind >= N) {
      if (!N)
        interpreter.error(images, nullptr, nullptr,
                          "Item substitution '{%s}': Invalid selection [%d] (no image data available).",
                          shown.c_str(), number);
      interpreter.error(images, nullptr, nullptr,
                        "Item substitution '{%s}': Invalid selection [%d] (not in range -%u...%u).", shown.c_str(),
                        number, images.width, images.width - 1);
    }
    query.index = static_cast<int>(ind);
    query.feature = std::strchr(s, ',') + 1;
  } else if (kelm::locked_sscanf(s, "%255[a-zA-Z0-9_]%c", name, &sep) == 2 && sep == ',') {
    const nuxa::Selection sel = interpreter.parse_selection(name, images.width, image_names,
                                                            "Item substitution '{name,feature}'", true, nullptr);
    if (sel.size() != 1)
      interpreter.error(images, nullptr, nullptr,
                        "Item substitution '{%s}': Invalid selection [%s], specifies multiple images.",
                        shown.c_str(), name);
    query.index = static_cast<int>(sel[0]);
    query.feature = std::strchr(s, ',') + 1;
  } else if (images.width) {
    query.index = static_cast<int>(images.width) - 1;
  }
  return query;
}

// The name of the image at index, null when it has none.
const char* name_at(const nuxa::Texts& image_names, int index) {
  if (index < 0 || static_cast<unsigned int>(index) >= image_names.width) return nullptr;
  return image_names[static_cast<unsigned int>(index)].data;
}

// The image's values, comma-separated, with the given format.
void append_values(std::string& out, const nuxa::Image<float>& img, const char* format) {
  const uint64 nv = img.is_empty() ? 0 : img.size();
  for (uint64 l = 0; l < nv; ++l) {
    if (l) out += ',';
    append_number(out, format, img.data[l]);
  }
}

// One-letter features of the image itself: its dimensions (w, h, d, s),
// its values (^) and its values read as a text up to the first zero (t).
bool append_image_letter(std::string& out, char letter, const nuxa::Image<float>& img) {
  switch (letter) {
    case 'w': append_integer(out, "%d", static_cast<int>(img.width)); return true;
    case 'h': append_integer(out, "%d", static_cast<int>(img.height)); return true;
    case 'd': append_integer(out, "%d", static_cast<int>(img.depth)); return true;
    case 's': append_integer(out, "%d", static_cast<int>(img.spectrum)); return true;
    case '^': append_values(out, img, "%.9g"); return true;
    case 't': {
      const uint64 nv = img.is_empty() ? 0 : img.size();
      std::string t;
      for (uint64 l = 0; l < nv; ++l) {
        const char c = kelm::cast<char>(img.data[l]);
        if (!c) break;
        t += c;
      }
      append_encoded(out, t.data(), t.size());
      return true;
    }
    default: return false;
  }
}

// One-letter features of the image's name (nothing when it has none): the
// whole name (n), the last path component without its extension (b), the
// folder with its final separator (f) and the extension (x). A bracketed
// name has no folder and no extension.
bool append_name_letter(std::string& out, char letter, const char* img_name) {
  switch (letter) {
    case 'n':
      if (img_name) append_encoded(out, img_name, std::strlen(img_name));
      return true;
    case 'b':
      if (img_name) {
        const char* const base = img_name + basename_start(img_name);
        std::size_t len = std::strlen(base);
        if (!is_bracketed(img_name, std::strlen(img_name))) {
          const char* const dot = std::strrchr(base, '.');
          if (dot) len = static_cast<std::size_t>(dot - base);
        }
        append_encoded(out, base, len);
      }
      return true;
    case 'f':
      if (img_name && !is_bracketed(img_name, std::strlen(img_name))) {
        const char* last = nullptr;
        for (const char* p = img_name; *p; ++p)
          if (*p == '/' || *p == '\\') last = p;
        if (last) append_encoded(out, img_name, static_cast<std::size_t>(last - img_name) + 1);
      }
      return true;
    case 'x':
      if (img_name) {
        const char* const base = img_name + basename_start(img_name);
        const char* const dot = std::strrchr(base, '.');
        if (dot) append_encoded(out, dot + 1, std::strlen(dot + 1));
      }
      return true;
    default: return false;
  }
}

// A selection of n positions parsed with messages and debug output
// silenced: a query is not a command and reports only its own error. The
// status is restored after a successful parse only.
nuxa::Selection parse_silently(nuxa& interpreter, const char* text, unsigned int n, const std::string& shown) {
  const int saved_verbosity = interpreter.verbosity;
  const bool saved_debug = interpreter.is_debug;
  nuxa::Text saved_status;
  interpreter.status.move_to(saved_status);
  interpreter.verbosity = -1;
  interpreter.is_debug = false;
  nuxa::Selection sel;
  char command[128];
  kelm::locked_snprintf(command, sizeof(command), "Item substitution '{%s}'", shown.c_str());
  try {
    sel = interpreter.parse_selection(text, n, nuxa::Texts::const_empty(), command, true, nullptr);
  } catch (...) {
    interpreter.verbosity = saved_verbosity;
    interpreter.is_debug = saved_debug;
    throw;
  }
  interpreter.verbosity = saved_verbosity;
  interpreter.is_debug = saved_debug;
  saved_status.move_to(interpreter.status);
  return sel;
}

// "@^" (all values, as with '^') and "@selection" (the values at the
// positions of a selection, at full precision).
void append_values_at(nuxa& interpreter, std::string& out, const char* feature, std::size_t fn,
                      const nuxa::Image<float>& img, const std::string& shown) {
  if (feature[1] == '^' && fn == 2) {
    append_values(out, img, "%.9g");
    return;
  }
  const uint64 nv = img.is_empty() ? 0 : img.size();
  const nuxa::Selection sel = parse_silently(interpreter, feature + 1, static_cast<unsigned int>(nv), shown);
  for (unsigned int l = 0; l < sel.size(); ++l) {
    if (l) out += ',';
    append_number(out, "%.17g", img.data[sel[l]]);
  }
}

// A math expression evaluated on the image: its values at full precision,
// in the shortest form ("_expression"), or read as a text ("`expression`").
// An error of the expression is reported without its evaluator's prefix.
void append_evaluated(nuxa& interpreter, std::string& out, const char* feature, std::size_t fn,
                      nuxa::Image<float>* img, nuxa::Images<float>& images, const std::string& shown) {
  bool is_string = false, is_short = false;
  std::string expression;
  if (fn >= 3 && feature[0] == '`' && feature[fn - 1] == '`') {
    is_string = true;
    expression.assign(feature + 1, fn - 2);
  } else if (feature[0] == '_') {
    is_short = true;
    expression.assign(feature + 1);
  } else {
    expression.assign(feature);
  }
  nuxa::Image<double> values;
  std::string failure;
  bool is_failed = true;
  try {
    img->eval(values, img, expression.c_str(), 0, 0, 0, 0, &images, &images);
    is_failed = false;
  } catch (KelmException& e) {
    const char* message = e.what();
    const char* const colon = std::strstr(message, ": ");
    failure = colon ? colon + 2 : message;
  } catch (std::bad_alloc&) {
    failure = nuxa::out_of_memory_message;
  } catch (std::length_error&) {
    failure = nuxa::out_of_memory_message;
  }
  if (is_failed)
    interpreter.error(images, nullptr, nullptr, "Item substitution '{%s}': %s", shown.c_str(), failure.c_str());
  const uint64 nv = values.size();
  if (is_string) {
    for (uint64 l = 0; l < nv; ++l) {
      const char c = kelm::cast<char>(values[l]);
      if (!c) break;
      out += c;
    }
  } else if (nv == 1) {
    append_number(out, is_short ? "%g" : "%.17g", values[0]);
  } else {
    for (uint64 l = 0; l < nv; ++l) {
      if (l) out += ',';
      append_number(out, "%.17g", values[l]);
    }
  }
}

}  // namespace

nuxa::Text nuxa::expand_item(const char* item, Images<float>& images, Texts& image_names,
                             Images<float>& parent_images, Texts& parent_image_names,
                             const unsigned int* scope_sizes, const Selection* run_selection, bool is_dot_shortcut) {
  // Every nested block and ${...} text, and every run one starts, expands
  // its items one level deeper: a bounded depth keeps a deeply nested item
  // from exhausting the thread's stack.
  if (expansion_depth >= max_nesting) error(images, nullptr, nullptr, "Call stack overflow (infinite recursion?).");
  const Expansion_level level(expansion_depth);
  std::string out;
  if (item) {
    out.reserve(64);
    const std::vector<unsigned int> closes = brace_closes(item, std::strlen(item));
    // The '}' closing the '{' at p, or null.
    auto close_of = [&](const char* p) {
      const unsigned int k = closes[static_cast<std::size_t>(p - item)];
      return k == no_close ? nullptr : item + k;
    };
    const char* ptr = item;
    while (*ptr) {
      const char c = *ptr;
      if (is_dot_shortcut && c == '.' && (ptr == item || ptr[-1] == ',')) {
        unsigned int nd = 1;
        while (nd < 3 && ptr[nd] == '.') ++nd;
        const char after = ptr[nd];
        bool is_shortcut = !after || after == ',';
        if (!is_shortcut && ptr == item && after == 'x') {
          unsigned int count = 0;
          char end = 0;
          is_shortcut = kelm::locked_sscanf(ptr + nd + 1, "%u%c", &count, &end) == 1;
        }
        if (is_shortcut) {
          out += nd == 1 ? "[-1]" : nd == 2 ? "[-2]" : "[-3]";
          ptr += nd;
        } else {
          out += '.';
          ++ptr;
        }
        continue;
      }
      if (c == '{') {
        const char* const close = close_of(ptr);
        if (!close) {
          out += '{';
          ++ptr;
          continue;
        }
        const std::string inner(ptr + 1, static_cast<std::size_t>(close - ptr - 1));
        Text expanded = expand_item(inner.c_str(), images, image_names, parent_images, parent_image_names,
                                    scope_sizes, run_selection, false);
        decode_escape_codes(expanded.data);
        substitute_braces(expanded.data, out, images, image_names, parent_images, parent_image_names, scope_sizes,
                          run_selection);
        ptr = close + 1;
        continue;
      }
      if (c == '$') {
        const char* const open = ptr[1] == '{' ? ptr + 1 : ptr[1] == '$' && ptr[2] == '{' ? ptr + 2 : nullptr;
        substitute_dollar(ptr, open ? close_of(open) : nullptr, out, images, image_names, parent_images,
                          parent_image_names, scope_sizes, run_selection);
        continue;
      }
      out += c;
      ++ptr;
    }
  }
  return Text(out.c_str(), static_cast<unsigned int>(out.size()) + 1, 1, 1, 1, false);
}

// The value of a brace block, its inner text already expanded: a text form,
// else a feature of an image (a dimension, its name, values, an expression).
void nuxa::substitute_braces(const char* inner, std::string& out, Images<float>& images, Texts& image_names,
                             Images<float>& parent_images, Texts& parent_image_names,
                             const unsigned int* scope_sizes, const Selection* run_selection) {
  kelm::ignore_value(parent_images, parent_image_names);
  kelm::ignore_value(scope_sizes, run_selection);
  const std::size_t n = std::strlen(inner);
  if (!n) error(images, nullptr, nullptr, "Item substitution '{}': Empty braces.");
  if (substitute_text_block(inner, n, out)) return;

  // Image queries: the image, then the feature.
  const std::string shown = shown_inner(inner);
  const Image_query query = find_queried_image(*this, inner, shown, images, image_names);
  Image<float> no_image;
  Image<float>* const img = query.index >= 0 ? &images[static_cast<unsigned int>(query.index)] : &no_image;
  const char* const feature = query.feature;
  const std::size_t fn = std::strlen(feature);
  if (!fn) error(images, nullptr, nullptr, "Item substitution '{%s}': Request for empty feature.", shown.c_str());

  if (fn == 1 && (append_image_letter(out, *feature, *img) ||
                  append_name_letter(out, *feature, name_at(image_names, query.index))))
    return;
  if (feature[0] == '@' && fn >= 2) {
    append_values_at(*this, out, feature, fn, *img, shown);
    return;
  }
  if (fn == 2 && feature[0] == '\'' && feature[1] == '\'') return;
  append_evaluated(*this, out, feature, fn, img, images, shown);
}

void nuxa::substitute_dollar(const char*& ptr, const char* close, std::string& out, Images<float>& images,
                             Texts& image_names, Images<float>& parent_images, Texts& parent_image_names,
                             const unsigned int* scope_sizes, const Selection* run_selection) {
  const char* const p = ptr + 1;

  // The value of a variable, else the index of an image of that name, else
  // the environment's value.
  auto variable = [&](const char* name) {
    Text value;
    if (get_variable(name, scope_sizes, value)) {
      if (value.data) out += value.data;
      return;
    }
    for (unsigned int l = image_names.width; l > 0; --l)
      if (image_names[l - 1].data && !std::strcmp(image_names[l - 1].data, name)) {
        append_integer(out, "%u", l - 1);
        return;
      }
    const char* const env = std::getenv(name);
    if (env) out += env;
  };
  // The body of a custom command without its debug-information markers and
  // surrounding blanks.
  auto command_body = [&](const char* name) {
    unsigned int slot = 0, position = 0;
    if (!find_command(name, slot, position)) return;
    std::string body;
    for (const char* q = commands[slot][position].data; q && *q;) {
      if (*q == 1) {
        while (*q && *q != ' ') ++q;
        if (*q == ' ') ++q;
        continue;
      }
      body += *q++;
    }
    std::size_t b = 0, e = body.size();
    while (b < e && body[b] == ' ') ++b;
    while (e > b && body[e - 1] == ' ') --e;
    out.append(body, b, e - b);
  };

  // Braced forms ${...} and $${...}.
  if (*p == '{' || (*p == '$' && p[1] == '{')) {
    const bool is_body = *p == '$';
    const char* const open = is_body ? p + 1 : p;
    if (!close) {
      out += '$';
      ++ptr;
      return;
    }
    const std::string raw(open + 1, static_cast<std::size_t>(close - open - 1));
    Text inner = expand_item(raw.c_str(), images, image_names, parent_images, parent_image_names, scope_sizes,
                             run_selection, false);
    const std::string text(inner.data);
    if (is_valid_name(text) && text.size() <= 255) {
      if (is_body)
        command_body(text.c_str());
      else
        variable(text.c_str());
    } else if (is_body) {
      out += '$';
      ++ptr;
      return;
    } else {
      run_substitution(text.c_str(), out, images, image_names, parent_images, parent_image_names, run_selection);
    }
    ptr = close + 1;
    return;
  }

  switch (*p) {
    case '!':
      append_integer(out, "%u", images.width);
      ptr += 2;
      return;
    case '/':
      for (unsigned int l = 0; l < call_stack.width; ++l) {
        if (call_stack[l].data) out += call_stack[l].data;
        out += '/';
      }
      ptr += 2;
      return;
    case '>':
    case '<': {
      if (!nb_repeat || repeat_states.size() < 5ULL * nb_repeat)
        error(images, nullptr, nullptr, "Item substitution '$%c': There is no loop currently running.", *p);
      const unsigned int* const row = repeat_states.data + 5 * (nb_repeat - 1);
      append_integer(out, "%u", *p == '>' ? row[2] : (row[1] ? row[1] - 1 : 0));
      ptr += 2;
      return;
    }
    case '?':
      if (run_selection) {
        Text label;
        format_selection(*run_selection, image_names, 1, label);
        out += label.data;
      } else {
        out += "$?";
      }
      ptr += 2;
      return;
    case '^': {
      char number[32];
      kelm::locked_snprintf(number, sizeof(number), "%d", verbosity);
      out += number;
      ptr += 2;
      return;
    }
    case '|':
      append_number(out, "%g", static_cast<double>(milliseconds_now() - reference_time) / 1000.0);
      ptr += 2;
      return;
    default: break;
  }

  // $$name and $name.
  const bool is_body = *p == '$';
  const char* const start = is_body ? p + 1 : p;
  std::size_t len = 0;
  while (len < 255 && is_name_char(start[len])) ++len;
  if (!len || (start[0] >= '0' && start[0] <= '9')) {
    out += '$';
    ++ptr;
    return;
  }
  const std::string name(start, len);
  if (is_body)
    command_body(name.c_str());
  else
    variable(name.c_str());
  ptr = start + len;
  return;
}

void nuxa::run_substitution(const char* text, std::string& out, Images<float>& images, Texts& image_names,
                            Images<float>& parent_images, Texts& parent_image_names, const Selection* run_selection) {
  std::string line(text);
  decode_escape_codes(&line[0]);
  const Texts items = split_command_line(line.c_str());
  call_stack.insert(Text("*substitute", 12, 1, 1, 1, false));
  unsigned int sizes[128];
  current_scope_sizes(sizes);
  unsigned int position = 0;
  _run(items, position, images, image_names, parent_images, parent_image_names, sizes, nullptr, line.c_str(),
       run_selection);
  remove_scope_variables(sizes);
  if (call_stack.width) call_stack.remove(call_stack.width - 1);
  is_return = false;
  if (status.data && *status.data) out += status.data;
}
