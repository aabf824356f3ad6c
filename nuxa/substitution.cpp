// Item substitution: '$' references (variables, interpreter state, command
// bodies, the status of a nested run) and brace blocks (math expressions,
// image properties, quoted and escaped texts), expanded recursively.
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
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

void nuxa::substitute_braces(const char* inner, std::string& out, Images<float>& images, Texts& image_names,
                             Images<float>& parent_images, Texts& parent_image_names,
                             const unsigned int* scope_sizes, const Selection* run_selection) {
  kelm::ignore_value(parent_images, parent_image_names);
  kelm::ignore_value(scope_sizes, run_selection);
  const char* const s = inner;
  const std::size_t n = std::strlen(inner);
  if (!n) error(images, nullptr, nullptr, "Item substitution '{}': Empty braces.");

  // Display-window queries: there is no display.
  const bool is_digit1 = n >= 2 && s[1] >= '0' && s[1] <= '9';
  if (s[0] == '*' && (n == 1 || (s[1] == ',' && n > 2) || (is_digit1 && n == 2) ||
                      (is_digit1 && n > 3 && s[2] == ','))) {
    out = "0";
    return;
  }
  // Escaped string.
  if (s[0] == '/') {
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
    return;
  }
  // Literal text.
  if (n >= 2 && s[0] == '`' && s[1] == '`') {
    append_encoded(out, s + 2, n - 2);
    return;
  }
  // Character codes of a quoted text.
  if (n >= 2 && s[0] == '\'' && s[n - 1] == '\'') {
    if (n > 2) {
      std::string quoted(s + 1, n - 2);
      kelm::unescape_c_string(&quoted[0]);
      char number[8];
      for (const char* p = quoted.c_str(); *p; ++p) {
        kelm::locked_snprintf(number, sizeof(number), p[1] ? "%u," : "%u",
                              static_cast<unsigned int>(static_cast<unsigned char>(*p)));
        out += number;
      }
    }
    return;
  }

  // Image queries: the image, then the feature.
  const std::string shown = shown_inner(s);
  Image<float> no_image;
  Image<float>* img = nullptr;
  int index = -1;
  const char* feature = s;
  int number = 0;
  char sep = 0;
  char name[256] = {};
  if (kelm::locked_sscanf(s, "%d%c", &number, &sep) == 2 && sep == ',') {
    const long long N = images.width;
    const long long ind = number < 0 ? number + N : number;
    if (ind < 0 || ind >= N) {
      if (!N)
        error(images, nullptr, nullptr, "Item substitution '{%s}': Invalid selection [%d] (no image data available).",
              shown.c_str(), number);
      error(images, nullptr, nullptr, "Item substitution '{%s}': Invalid selection [%d] (not in range -%u...%u).",
            shown.c_str(), number, images.width, images.width - 1);
    }
    index = static_cast<int>(ind);
    feature = std::strchr(s, ',') + 1;
  } else if (kelm::locked_sscanf(s, "%255[a-zA-Z0-9_]%c", name, &sep) == 2 && sep == ',') {
    const Selection sel =
        parse_selection(name, images.width, image_names, "Item substitution '{name,feature}'", true, nullptr);
    if (sel.size() != 1)
      error(images, nullptr, nullptr, "Item substitution '{%s}': Invalid selection [%s], specifies multiple images.",
            shown.c_str(), name);
    index = static_cast<int>(sel[0]);
    feature = std::strchr(s, ',') + 1;
  } else if (images.width) {
    index = static_cast<int>(images.width) - 1;
  }
  img = index >= 0 ? &images[static_cast<unsigned int>(index)] : &no_image;
  const char* const img_name = index >= 0 && static_cast<unsigned int>(index) < image_names.width &&
                                       image_names[static_cast<unsigned int>(index)].data
                                   ? image_names[static_cast<unsigned int>(index)].data
                                   : nullptr;
  const std::size_t fn = std::strlen(feature);
  if (!fn) error(images, nullptr, nullptr, "Item substitution '{%s}': Request for empty feature.", shown.c_str());

  if (fn == 1) {
    switch (*feature) {
      case 'w': append_integer(out, "%d", static_cast<int>(img->width)); return;
      case 'h': append_integer(out, "%d", static_cast<int>(img->height)); return;
      case 'd': append_integer(out, "%d", static_cast<int>(img->depth)); return;
      case 's': append_integer(out, "%d", static_cast<int>(img->spectrum)); return;
      case '^': {
        const uint64 nv = img->is_empty() ? 0 : img->size();
        for (uint64 l = 0; l < nv; ++l) {
          if (l) out += ',';
          append_number(out, "%.9g", img->data[l]);
        }
        return;
      }
      case 'n':
        if (img_name) append_encoded(out, img_name, std::strlen(img_name));
        return;
      case 'b':
        if (img_name) {
          // The last path component, without its extension.
          const char* const base = img_name + basename_start(img_name);
          std::size_t len = std::strlen(base);
          if (!is_bracketed(img_name, std::strlen(img_name))) {
            const char* const dot = std::strrchr(base, '.');
            if (dot) len = static_cast<std::size_t>(dot - base);
          }
          append_encoded(out, base, len);
        }
        return;
      case 'f':
        if (img_name && !is_bracketed(img_name, std::strlen(img_name))) {
          const char* last = nullptr;
          for (const char* p = img_name; *p; ++p)
            if (*p == '/' || *p == '\\') last = p;
          if (last) append_encoded(out, img_name, static_cast<std::size_t>(last - img_name) + 1);
        }
        return;
      case 'x':
        if (img_name) {
          // The extension of the last path component.
          const char* const base = img_name + basename_start(img_name);
          const char* const dot = std::strrchr(base, '.');
          if (dot) append_encoded(out, dot + 1, std::strlen(dot + 1));
        }
        return;
      case 't': {
        const uint64 nv = img->is_empty() ? 0 : img->size();
        std::string t;
        for (uint64 l = 0; l < nv; ++l) {
          const char c = kelm::cast<char>(img->data[l]);
          if (!c) break;
          t += c;
        }
        append_encoded(out, t.data(), t.size());
        return;
      }
      default: break;
    }
  }

  // Longer features.
  if (feature[0] == '@' && fn >= 2) {
    const uint64 nv = img->is_empty() ? 0 : img->size();
    if (feature[1] == '^' && fn == 2) {
      for (uint64 l = 0; l < nv; ++l) {
        if (l) out += ',';
        append_number(out, "%.9g", img->data[l]);
      }
      return;
    }
    // Values at the positions of a selection, parsed with messages silenced.
    const int saved_verbosity = verbosity;
    const bool saved_debug = is_debug;
    Text saved_status;
    status.move_to(saved_status);
    verbosity = -1;
    is_debug = false;
    Selection sel;
    char command[128];
    kelm::locked_snprintf(command, sizeof(command), "Item substitution '{%s}'", shown.c_str());
    try {
      sel = parse_selection(feature + 1, static_cast<unsigned int>(nv), Texts::const_empty(), command, true, nullptr);
    } catch (...) {
      verbosity = saved_verbosity;
      is_debug = saved_debug;
      throw;
    }
    verbosity = saved_verbosity;
    is_debug = saved_debug;
    saved_status.move_to(status);
    for (unsigned int l = 0; l < sel.size(); ++l) {
      if (l) out += ',';
      append_number(out, "%.17g", img->data[sel[l]]);
    }
    return;
  }
  if (fn == 2 && feature[0] == '\'' && feature[1] == '\'') return;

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
  Image<double> values;
  try {
    img->eval(values, img, expression.c_str(), 0, 0, 0, 0, &images, &images);
  } catch (KelmException& e) {
    const char* message = e.what();
    const char* const colon = std::strstr(message, ": ");
    if (colon) message = colon + 2;
    error(images, nullptr, nullptr, "Item substitution '{%s}': %s", shown.c_str(), message);
  }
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
  return;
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
