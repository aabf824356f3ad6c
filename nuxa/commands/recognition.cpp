// Item recognition: prefixes, operator and named command forms, the name
// check (built-in names by first character, then the command store), the
// selection after the name and its shortcuts, the short forms of command
// names, and the "did you mean" proposal for items that are nothing.
#include "nuxa/commands/recognition.h"

#include <cstring>
#include <string>

#include "kelm/core/mutex.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Names handled by built-in commands but missing from the table of built-in
// names: without them `eval 1+2` and `window3` would be read as file names.
const char* const extra_builtin_names[] = {"eval",    "window0", "window1", "window2", "window3", "window4",
                                           "window5", "window6", "window7", "window8", "window9"};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// After an operator or one-letter form: nothing, '[', or one to three dots
// ending the text.
bool is_form_tail(const char* t) {
  if (!*t || *t == '[') return true;
  unsigned int n = 0;
  while (t[n] == '.') ++n;
  return n && n <= 3 && !t[n];
}

// Operator forms and one-letter forms. Returns 1 for such a form, 0 when the
// text begins with an operator character but is no form, -1 when the named
// forms decide.
int operator_form(const char* r) {
  const char c = r[0];
  if (!c) return -1;
  if (is_lower(c) && (!r[1] || r[1] == '[' || r[1] == '.')) return is_form_tail(r + 1) ? 1 : 0;
  if ((c == 'f' && r[1] == 'i') || (c == 'm' && (r[1] == '/' || r[1] == '*')))
    if (is_form_tail(r + 2)) return 1;
  if (c == 'm' && (r[1] == '/' || r[1] == '*')) return 0;
  switch (c) {
    case '%': case '&': case '^': case '|':
      return is_form_tail(r + 1) ? 1 : 0;
    case '*': case '+': case '-': case '/':
      if (is_form_tail(r + 1)) return 1;
      return r[1] == '3' && r[2] == 'd' && is_form_tail(r + 3) ? 1 : 0;
    case '<': case '=': case '>':
      if (is_form_tail(r + 1)) return 1;
      return (r[1] == c || r[1] == '=') && is_form_tail(r + 2) ? 1 : 0;
    case '!':
      return r[1] == '=' && is_form_tail(r + 2) ? 1 : 0;
    default: return -1;
  }
}

bool is_selection_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || std::strchr("_.%^,:+-", c);
}

// Bisection among the built-in names of one first-character group.
bool is_in_group(const char* name) {
  const int c = static_cast<int>(name[0]);
  if (c < 0 || c >= 128) return false;
  const nuxa::Image<int>& index = nuxa::builtin_name_index();
  int lo = index(static_cast<unsigned int>(c), 0), hi = index(static_cast<unsigned int>(c), 1);
  if (lo < 0) return false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int cmp = std::strcmp(nuxa::builtin_command_names[mid], name);
    if (!cmp) return true;
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

bool has_group(char c) {
  const int k = static_cast<int>(c);
  return k >= 0 && k < 128 && nuxa::builtin_name_index()(static_cast<unsigned int>(k), 0) >= 0;
}

struct Shortcut {
  const char* form;
  const char* full;
  unsigned int condition;  // 0 always, 1 without '+', 2 without '+' nor selection (item replaced)
};

const Shortcut shortcuts[] = {
  {"%", "mod", 0}, {"&", "and", 0}, {"*", "mul", 0}, {"+", "add", 0}, {"-", "sub", 0}, {"/", "div", 0},
  {"<", "lt", 0}, {"=", "set", 0}, {">", "gt", 0}, {"^", "pow", 0}, {"|", "or", 0}, {"a", "append", 0},
  {"b", "blur", 0}, {"c", "cut", 0}, {"d", "display", 1}, {"e", "echo", 1}, {"f", "fill", 0},
  {"g", "gradient", 0}, {"i", "input", 1}, {"j", "image", 0}, {"k", "keep", 0}, {"l", "local", 0},
  {"m", "command", 2}, {"n", "normalize", 0}, {"o", "output", 1}, {"p", "print", 1}, {"q", "quit", 2},
  {"r", "resize", 0}, {"s", "split", 0}, {"t", "text", 0}, {"u", "status", 2}, {"v", "verbose", 2},
  {"w", "window", 1}, {"x", "exec", 2}, {"y", "unroll", 0}, {"z", "crop", 0},
  {"sh", "shared", 1}, {"mv", "move", 0}, {"nm", "name", 1}, {"rm", "remove", 0}, {"rv", "reverse", 0},
  {"<<", "bsl", 0}, {">>", "bsr", 0}, {"==", "eq", 0}, {">=", "ge", 0}, {"<=", "le", 0}, {"m/", "mdiv", 0},
  {"m*", "mmul", 0}, {"!=", "neq", 0},
  {"*3d", "mul3d", 0}, {"+3d", "add3d", 0}, {"-3d", "sub3d", 0}, {"/3d", "div3d", 0}, {"d3d", "display3d", 1},
  {"f3d", "focale3d", 2}, {"j3d", "object3d", 0}, {"l3d", "light3d", 2}, {"m3d", "mode3d", 2},
  {"o3d", "opacity3d", 0}, {"p3d", "primitives3d", 0}, {"r3d", "rotate3d", 0}, {"s3d", "split3d", 0},
  {"t3d", "texturize3d", 0},
  {"db3d", "double3d", 2}, {"md3d", "moded3d", 2}, {"rv3d", "reverse3d", 0}, {"sl3d", "specl3d", 2},
  {"ss3d", "specs3d", 2},
};

}  // namespace

bool is_builtin_name(const char* name) {
  if (!name || !*name) return false;
  if (is_in_group(name)) return true;
  for (const char* const extra : extra_builtin_names)
    if (!std::strcmp(extra, name)) return true;
  return false;
}

void split_prefix(Command& command) {
  const char* const s = command.item.c_str();
  auto is_operator_tail = [](const char* t) { return !*t || *t == '[' || *t == '.' || (t[0] == '3' && t[1] == 'd'); };
  command.prefix = prefix_none;
  command.is_get = false;
  const char* rest = s;
  if (s[0] == '+') {
    if (!is_operator_tail(s + 1)) {
      command.prefix = prefix_plus;
      command.is_get = true;
      rest = s + 1;
    }
  } else if (s[0] == '-') {
    if (s[1] == '-') {
      if (is_operator_tail(s + 2)) {
        command.prefix = prefix_minus;
        rest = s + 1;
      } else {
        command.prefix = prefix_plus;
        command.is_get = true;
        rest = s + 2;
      }
    } else if (!is_operator_tail(s + 1)) {
      command.prefix = prefix_minus;
      rest = s + 1;
    }
  }
  command.rest = rest;
}

Name_check recognise(Command& command) {
  Name_check check;
  nuxa& nx = command.interpreter;
  const char* const r = command.rest.c_str();

  // Command form: an operator or one-letter form, or a named form.
  const int op = operator_form(r);
  if (!op) return check;
  if (op < 0) {
    char name[256] = {};
    char sep = 0, end = 0;
    const int n = kelm::locked_sscanf(r, "%255[a-zA-Z_0-9]%c%c", name, &sep, &end);
    if (n < 1 || is_digit(name[0])) return check;
    const bool is_form = n == 1 || sep == '[' || (n == 2 && sep == '.') || (n == 3 && sep == '.' && end == '.');
    if (!is_form) return check;
    // Four dots or more after a name are no selection shortcut: such an item
    // names nothing.
    if (sep == '.') {
      const std::size_t len = std::strlen(name);
      std::size_t dots = 0;
      while (r[len + dots] == '.') ++dots;
      if (dots > 3) return check;
    }
    // Name check.
    if (has_group(name[0]) && !is_builtin_name(name)) {
      if (!nx.find_command(name, check.slot, check.position)) return check;
      check.is_found_in_store = true;
    }
  }
  check.has_command_form = true;

  // Selection after the name (item codes turned back first).
  nuxa::decode_escape_codes(&command.rest[0]);
  const std::string& rest = command.rest;
  command.has_selection = false;
  command.selection_text.clear();
  command.name = rest;
  const std::size_t open = rest.find('[');
  bool is_selection = false;
  if (open != std::string::npos && open > 0 && open <= 255 && rest.size() >= open + 2 && rest.back() == ']') {
    const std::size_t len = rest.size() - open - 2;
    bool is_valid = len <= 255;
    for (std::size_t l = open + 1; is_valid && l < rest.size() - 1; ++l) is_valid = is_selection_char(rest[l]);
    if (is_valid) {
      command.name = rest.substr(0, open);
      command.selection_text = rest.substr(open + 1, len);
      is_selection = true;
    }
  }
  if (!is_selection && rest.size() >= 2 && rest.back() == '.' && rest.find('[') == std::string::npos) {
    std::size_t dots = 0;
    while (dots < rest.size() && rest[rest.size() - 1 - dots] == '.') ++dots;
    if (dots <= 3 && dots < rest.size()) {
      command.name = rest.substr(0, rest.size() - dots);
      command.selection_text = dots == 1 ? "-1" : dots == 2 ? "-2" : "-3";
      is_selection = true;
    }
  }
  command.has_selection = is_selection;
  if (command.name.size() > 255) command.name.resize(255);
  command.written_name = command.name;

  parse_item_selection(command, false);
  return check;
}

void parse_item_selection(Command& command, bool is_image_list) {
  nuxa& nx = command.interpreter;
  const char* const sel = command.has_selection ? command.selection_text.c_str() : nullptr;
  const char* const wn = command.written_name.c_str();
  // Without a text, the first n of the list the selection is read against.
  auto select = [&](const unsigned int n, const Texts& names, Text* new_name) {
    if (sel) {
      command.clear_selection();
      command.selection = nx.parse_selection(sel, n, names, wn, true, new_name);
    } else {
      command.select_first(n);
    }
  };
  if (is_image_list) {
    select(command.images.width, command.image_names, nullptr);
  } else if (!command.is_get && (!std::strcmp(wn, "wait") || !std::strcmp(wn, "cursor"))) {
    select(10, Texts::const_empty(), nullptr);
  } else if (!command.is_get && (!std::strcmp(wn, "e") || !std::strcmp(wn, "echo") || !std::strcmp(wn, "error") ||
                                  !std::strcmp(wn, "warn"))) {
    select(nx.call_stack.width, Texts::const_empty(), nullptr);
  } else if (!command.is_get && !std::strcmp(wn, "pass")) {
    select(command.run.parent_images.width, command.run.parent_image_names, nullptr);
  } else if (!command.is_get && (!std::strcmp(wn, "i") || !std::strcmp(wn, "input"))) {
    select(command.images.width + 1, command.image_names, &command.new_name);
  } else {
    select(command.images.width, command.image_names, nullptr);
  }
}

bool is_special_selection(const Command& command) {
  if (command.is_get) return false;
  static const char* const names[] = {"wait", "cursor", "e", "echo", "error", "warn", "pass", "i", "input"};
  for (const char* const n : names)
    if (command.written_name == n) return true;
  return false;
}

void expand_shortcut(Command& command) {
  const std::string& name = command.name;
  if (name.empty() || name.size() > 4) return;
  for (const Shortcut& s : shortcuts) {
    if (name != s.form) continue;
    if (s.condition >= 1 && command.is_get) return;
    if (s.condition == 2) {
      if (command.has_selection) return;
      command.rest = s.full;
      command.item = command.prefix == prefix_minus ? std::string("-") + s.full : std::string(s.full);
    }
    command.name = s.full;
    return;
  }
}

void unknown_item_error(Command& command) {
  const char* text = command.item.c_str();
  const char* prefix = "";
  if (text[0] == '-' && text[1] == '-') {
    prefix = "--";
    text += 2;
  } else if (text[0] == '-' || text[0] == '+') {
    prefix = text[0] == '-' ? "-" : "+";
    ++text;
  }
  std::string word(text);
  const std::size_t open = word.find('[');
  if (open != std::string::npos) word.resize(open);

  const char* best = nullptr;
  int best_distance = 4;
  for (unsigned int l = 0; l < nuxa::builtin_command_count; ++l) {
    const int d = nuxa::levenshtein_distance(nuxa::builtin_command_names[l], word.c_str());
    if (d < best_distance) {
      best_distance = d;
      best = nuxa::builtin_command_names[l];
    }
  }
  std::string custom;
  const nuxa& nx = command.interpreter;
  for (unsigned int slot = 0; slot < 128; ++slot)
    for (unsigned int l = 0; l < nx.command_names[slot].width; ++l) {
      const char* const candidate = nx.command_names[slot][l].data;
      const int d = nuxa::levenshtein_distance(candidate, word.c_str());
      if (d < best_distance) {
        best_distance = d;
        custom = candidate;
        best = custom.c_str();
      }
    }
  if (best)
    command.error("Unknown command or filename '%s' (did you mean '%s%s' ?).", command.shown(command.item.c_str()),
                  prefix, best);
  command.error("Unknown command or filename '%s'.", command.shown(command.item.c_str()));
}

}  // namespace nuxa_commands
