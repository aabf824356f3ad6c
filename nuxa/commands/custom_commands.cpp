// The call of a custom command of the command store: its arguments split
// from the argument item, the "$" forms of its body replaced, the selected
// images handed to the body in child lists (their slots marked as in use),
// the body run in a scope of its own, and its results put back.
#include <cstring>
#include <map>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/commands/arguments.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// A call goes through fixed stages: the arguments are split into a map, expand_body writes the
// body's text from it, the text is cut into items, and run_body runs them between
// take_selected_images and put_back_images. The map changes during expansion, because "${k=...}"
// can define an argument that later forms of the same body then see. Slots emptied for the call
// carry a mark, set under mutex_images_in_use, until the results return. An error of the body is
// raised last, once images, scope and arguments are settled.
Text make_text(const std::string& s) { return Text(s.c_str(), static_cast<unsigned int>(s.size()) + 1, 1, 1, 1, false); }

// Leaves an image without data whose width and height hold the low and high 32 bits of the address
// taken away: 0x100000010 gives width 16 and height 1. Depth and spectrum of zero keep it from
// looking like a real image.
void mark_in_use(Image& slot, const void* address) {
  const uint64 a = static_cast<uint64>(reinterpret_cast<std::uintptr_t>(address));
  slot.width = static_cast<unsigned int>(a & 0xFFFFFFFFU);
  slot.height = static_cast<unsigned int>(a >> 32);
  slot.depth = 0;
  slot.spectrum = 0;
  slot.data = nullptr;
  slot.is_shared = false;
}

// A body as shown in debug lines: without its debug-information markers,
// cut to 263 characters when it has 264 or more.
std::string shown_body(const char* body) {
  std::string s;
  for (const char* p = body; *p;) {
    if (*p == 1) {
      while (*p && *p != ' ') ++p;
      // The space after a marker goes with it, so that no double space remains.
      if (*p == ' ') ++p;
      continue;
    }
    s += *p++;
  }
  // 128 characters, "(...)" and the last 130 make 263, whatever the length was.
  if (s.size() >= 264) s = s.substr(0, 128) + "(...)" + s.substr(s.size() - 130);
  return s;
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A signed decimal number at p ('-' or '+' then digits); end receives the
// character after it. The value is limited to the int range.
bool read_signed(const char* p, int& value, const char*& end) {
  bool is_negative = false;
  if (*p == '-' || *p == '+') {
    is_negative = *p == '-';
    ++p;
  }
  // A sign without a digit is no number; value and end are then left untouched.
  if (!is_digit(*p)) return false;
  long long v = 0;
  // Digits past the limit are still read but no longer added. The value thus stays at or below
  // 42949672959, which cannot overflow, and is then cut to the int range.
  for (; is_digit(*p); ++p)
    if (v < 4294967296LL) v = v * 10 + (*p - '0');
  if (is_negative) v = -v;
  value = v > 2147483647LL ? 2147483647 : v < -2147483647LL - 1 ? -2147483647 - 1 : static_cast<int>(v);
  end = p;
  return true;
}

// The number must fill the whole text: "-2" passes, while "2a" and the empty text do not.
bool is_whole_signed(const std::string& s, int& value) {
  const char* end = nullptr;
  return read_signed(s.c_str(), value, end) && !*end;
}

// The arguments of one call: entry 0 is the command name; entries may be
// undefined.
struct Arguments {
  // An undefined argument has no entry at all: "a,,b" stores 1 and 3, with a count of 3.
  std::map<unsigned int, std::string> values;
  // The highest argument number, undefined ones included and the name left out.
  unsigned int count = 0;

  // The range is tested before the cast, so a negative number cannot wrap. With a count of 3,
  // resolve turns -1 into 3 and -4 into 0, the name; -5 becomes -1, which is refused here.
  bool is_defined(long long k) const { return k >= 0 && k <= count && values.count(static_cast<unsigned int>(k)); }
  // k resolved (negative from the end).
  long long resolve(int k) const { return k < 0 ? static_cast<long long>(k) + count + 1 : k; }
  // Throws for an undefined argument, so is_defined has to be asked first.
  const std::string& at(long long k) const { return values.at(static_cast<unsigned int>(k)); }
};

const char* plural(unsigned int n) { return n == 1 ? "" : "s"; }

}  // namespace

// With is_get the caller's slots are left as they are; otherwise the images leave their slots
// until put_back_images fills them again.
void take_selected_images(Command& c, const char* command_name, Images& child_images, Texts& child_names,
                          bool is_name_marked) {
  c.check_selection(true);
  const unsigned int n = c.selected_count();
  child_images.assign(n);
  child_names.assign(n);
  if (c.is_get) {
    for (unsigned int l = 0; l < n; ++l) {
      const unsigned int ind = c.selection[l];
      child_images[l] = c.images[ind];
      child_names[l] = is_name_marked ? c.image_names[ind].get_mark_copy() : c.image_names[ind];
    }
    return;
  }
  unsigned int used = nuxa::no_position;
  {
    // Every slot is checked before the first is taken, under one lock. A conflict therefore leaves
    // all of them untouched, and no other thread can take one in between.
    kelm::Mutex_lock lock(kelm::mutex_images_in_use);
    for (unsigned int l = 0; l < n && used == nuxa::no_position; ++l)
      if (is_in_use(c.images[c.selection[l]])) used = c.selection[l];
    if (used == nuxa::no_position)
      for (unsigned int l = 0; l < n; ++l) {
        Image& slot = c.images[c.selection[l]];
        // A shared slot stays in place, unmarked, so that put_back_images can still write the
        // result through its view.
        if (slot.is_shared) {
          child_images[l].assign(slot.data, slot.width, slot.height, slot.depth, slot.spectrum);
        } else {
          child_images[l].swap(slot);
          // An image without data gets no mark, as there is no address to record.
          if (child_images[l].data) mark_in_use(slot, child_images[l].data);
        }
      }
  }
  // Raised only after the lock has been released.
  if (used != nuxa::no_position) {
    const char* label = c.label();
    if (*label == 's') ++label;
    c.error("Command '%s': Invalid selection%s (image [%u] is already used in another thread).", command_name, label,
            used);
  }
  for (unsigned int l = 0; l < n; ++l) child_names[l] = c.image_names[c.selection[l]];
}

void put_back_images(Command& c, Images& child_images, Texts& child_names, bool is_name_marked) {
  // Results of a get call are added through append_image, and the selected images stay.
  if (c.is_get) {
    for (unsigned int l = 0; l < child_images.width; ++l) {
      const Text name = is_name_marked ? child_names[l].get_mark_copy() : child_names[l];
      c.append_image(child_images[l], name);
    }
    return;
  }
  const unsigned int n = c.selected_count(), m = child_images.width;
  // The first k results replace the selected images one for one; what is left over on either side
  // is removed or inserted below.
  const unsigned int k = n < m ? n : m;
  {
    kelm::Mutex_lock lock(kelm::mutex_images_in_use);
    for (unsigned int l = 0; l < k; ++l) {
      Image& slot = c.images[c.selection[l]];
      Image& result = child_images[l];
      // A slot marked as in use is only a placeholder, so its shared flag does not make it a view
      // to write through.
      if (slot.is_shared && !is_in_use(slot)) {
        if (result.size() == slot.size() && result.data) {
          // Same number of values: the shared view receives a copy of them.
          slot.assign(result.data, result.width, result.height, result.depth, result.spectrum);
          continue;
        }
        // The size differs, so the view is given up before the result moves in.
        slot.assign();
      }
      // Overwrites the mark, which frees the slot for other threads.
      result.move_to(slot);
    }
  }
  for (unsigned int l = 0; l < k; ++l) child_names[l].move_to(c.image_names[c.selection[l]]);
  if (m < n) {
    // With images 2, 5 and 7 selected and one result, image 2 is replaced, and selection entries 1
    // to 2, that is images 5 and 7, are removed.
    c.remove_selected(k, n - 1);
  } else if (m > n) {
    // Extra results follow the last selected image: with 2 and 5 selected and four results, the
    // last two land at 6 and 7. Without a selection they go to the end of the list.
    const unsigned int at = n ? c.selection[n - 1] + 1 : c.images.width;
    for (unsigned int l = k; l < m; ++l) {
      c.images.insert(Image(), at + (l - k));
      child_images[l].move_to(c.images[at + (l - k)]);
      c.image_names.insert(child_names[l], at + (l - k));
    }
  }
}

namespace {

// The arguments of a call that takes them: the argument item substituted
// (kept whole in argument_text, for "$*"), then cut at its commas.
Arguments split_call_arguments(Command& c, const std::string& name, std::string& argument_text) {
  nuxa& nx = c.interpreter;
  Arguments args;
  args.values[0] = name;
  const Text substituted = nx.expand_item(c.raw_argument, c.images, c.image_names, c.run.parent_images,
                                          c.run.parent_image_names, c.run.scope_sizes, c.run.run_selection, false);
  argument_text = substituted.data;
  if (nx.is_debug) nx.debug(c.images, "Command '%s': arguments = '%s'.", c.item.c_str(), c.raw_argument);
  // An empty argument text means no arguments, not one empty argument.
  if (!argument_text.empty()) {
    unsigned int k = 1;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = argument_text.find(',', start);
      const std::string field = argument_text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                        : comma - start);
      // An empty last field is not counted: "a," gives a count of 1, whereas "a,,b" gives 3 with
      // argument 2 undefined.
      if (comma == std::string::npos) {
        if (!field.empty()) {
          args.values[k] = field;
          args.count = k;
        }
        break;
      }
      if (!field.empty()) args.values[k] = field;
      args.count = k;
      ++k;
      start = comma + 1;
    }
  }
  if (nx.is_debug) {
    nx.debug(c.images, "Found %d given argument%s for command '%s'%s", static_cast<int>(args.count),
             plural(args.count), name.c_str(), args.count ? ":" : ".");
    for (unsigned int k = 1; k <= args.count; ++k) {
      if (args.is_defined(k))
        nx.debug(c.images, "  $%d = '%s'", static_cast<int>(k), args.at(k).c_str());
      else
        nx.debug(c.images, "  $%d = (undefined)", static_cast<int>(k));
    }
  }
  return args;
}

// The body's text of argument k; any argument but the name counts as used.
void append_argument(const Arguments& args, long long k, std::string& out, bool& is_arguments_used) {
  // Reading "$0" alone does not make the call take its argument item, since the name does not come
  // from there.
  if (k) is_arguments_used = true;
  out += args.at(k);
}

// The "${...}" form whose '{' is at q: its text appended to out, and the
// position after its closing brace; null when it is no such form (its '$'
// is then kept as a character).
const char* expand_braces_form(Command& c, const std::string& name, const char* q, Arguments& args, std::string& out,
                               bool& is_arguments_used) {
  nuxa& nx = c.interpreter;
  // Braces are counted, so "${1={x}}" ends at its last brace and not at the first one.
  int depth = 0;
  const char* close = nullptr;
  for (const char* r = q; *r; ++r) {
    if (*r == '{') ++depth;
    else if (*r == '}' && !--depth) {
      close = r;
      break;
    }
  }
  if (!close) return nullptr;
  const std::string inner(q + 1, static_cast<std::size_t>(close - q - 1));
  const std::size_t equal = inner.find('=');
  int k = 0, m = 0;
  if (is_whole_signed(inner, k)) {  // ${k}
    const long long ind = args.resolve(k);
    if (!args.is_defined(ind))
      c.error("Command '%s': Undefined argument '$%d', in expression '$%s%d%s' (for %u argument%s specified).",
              name.c_str(), k, "{", k, "}", args.count, plural(args.count));
    append_argument(args, ind, out, is_arguments_used);
  } else if (equal != std::string::npos && is_whole_signed(inner.substr(0, equal), k) && k > 0) {
    const std::string value = inner.substr(equal + 1);
    const unsigned int ind = static_cast<unsigned int>(k);
    // The text after "=" is a default: it is stored only when argument k is undefined, and a given
    // argument wins.
    if (!args.is_defined(ind)) {
      if (value.size() >= 2 && value[0] == '$' && is_whole_signed(value.substr(1), m)) {  // ${k=$m}
        const long long from = args.resolve(m);
        if (!args.is_defined(from))
          c.error("Command '%s': Undefined argument '$%d', in expression '${%d=$%d}' (for %u argument%s "
                  "specified).",
                  name.c_str(), m, k, m, args.count, plural(args.count));
        args.values[ind] = args.at(from);
      } else if (value == "$#") {  // ${k=$#}
        // The count is read before k raises it: with one argument given, "${3=$#}" stores 1, and
        // the count then becomes 3.
        args.values[ind] = std::to_string(args.count);
      } else {  // ${k=text}
        args.values[ind] = value;
      }
      // Later "$#" and negative forms in the body count from this new argument.
      if (args.count < ind) args.count = ind;
    }
    append_argument(args, ind, out, is_arguments_used);
  } else if (!inner.empty() &&
             (is_digit(inner[0]) || inner[0] == '.' || inner[0] == ':' || inner[0] == '^' ||
              (inner[0] == '-' && !is_name_start(inner[1])))) {  // ${subset}
    // A text that fails to parse is no error here, so the attempt has to stay silent and leave no
    // status behind; the old state returns in both cases.
    const int saved_verbosity = nx.verbosity;
    const bool saved_debug = nx.is_debug;
    Text saved_status;
    nx.status.move_to(saved_status);
    nx.verbosity = -16384;
    nx.is_debug = false;
    Selection subset;
    bool is_valid = true;
    try {
      // One more than the count, because entry 0, the name, can be selected too.
      subset = nx.parse_selection(inner.c_str(), args.count + 1, Texts::const_empty(), name.c_str(), true, nullptr);
    } catch (nuxa_exception&) {
      is_valid = false;
    }
    nx.verbosity = saved_verbosity;
    nx.is_debug = saved_debug;
    saved_status.move_to(nx.status);
    if (!is_valid) return nullptr;
    for (unsigned int l = 0; l < subset.size(); ++l) {
      if (!args.is_defined(subset[l]))
        c.error("Command '%s': Undefined argument '$%d', in expression '${%s}'.", name.c_str(),
                static_cast<int>(subset[l]), inner.c_str());
      if (l) out += ',';
      out += args.at(subset[l]);
    }
    // Set for any subset, even one that holds only the name, unlike in append_argument.
    is_arguments_used = true;
  } else {
    return nullptr;
  }
  return close + 1;
}

// The body with its "$" forms replaced; is_arguments_used tells whether one
// of them read the arguments.
std::string expand_body(Command& c, const std::string& name, const std::string& body, Arguments& args,
                        const std::string& argument_text, bool& is_arguments_used) {
  std::string out;
  out.reserve(1024);
  for (const char* p = body.c_str(); *p;) {
    // Replaced text goes straight to out and is not read again, so a "$" inside an argument is not
    // expanded a second time by this loop.
    if (*p != '$') {
      out += *p++;
      continue;
    }
    const char* const q = p + 1;
    if (*q == '#') {
      out += std::to_string(args.count);
      is_arguments_used = true;
      p += 2;
      continue;
    }
    if (*q == '*') {
      // The text as given after substitution: empty fields are kept, and defaults set by
      // "${k=...}" do not appear.
      out += argument_text;
      is_arguments_used = true;
      p += 2;
      continue;
    }
    if (*q == '=' && is_name_start(q[1])) {
      const char* e = q + 1;
      while (is_name_char(*e) && e - (q + 1) < 255) ++e;
      const std::string var(q + 1, static_cast<std::size_t>(e - (q + 1)));
      // One assignment for each argument, from the name at 0: for "$=x" and the arguments "a,,b",
      // x1 is "a", x2 is empty and x3 is "b".
      for (unsigned int k = 0; k <= args.count; ++k) {
        out += ' ';
        out += var;
        out += std::to_string(k);
        out += "=\"";
        if (args.is_defined(k)) out += args.at(k);
        out += "\" ";
      }
      is_arguments_used = true;
      p = e;
      continue;
    }
    if (q[0] == '"' && q[1] == '*' && q[2] == '"') {
      // Starts at 1, without the name; "a,,b" becomes "a","","b", so empty places keep their rank.
      for (unsigned int k = 1; k <= args.count; ++k) {
        if (k > 1) out += ',';
        out += '"';
        if (args.is_defined(k)) out += args.at(k);
        out += '"';
      }
      is_arguments_used = true;
      p += 4;
      continue;
    }
    if (q[0] == '[' && q[1] == ']') {
      // Lists the caller's image indices and reads no argument, so is_arguments_used stays as it
      // is.
      for (unsigned int l = 0; l < c.selected_count(); ++l) {
        if (l) out += ',';
        out += std::to_string(c.selection[l]);
      }
      p += 3;
      continue;
    }
    int k = 0;
    const char* end = nullptr;
    // Takes as many digits as there are: "$12" is argument 12, and "${1}2" is needed for argument
    // 1 followed by a 2.
    if (read_signed(q, k, end)) {
      const long long ind = args.resolve(k);
      if (!args.is_defined(ind))
        c.error("Command '%s': Undefined argument '$%d', in expression '$%s%d%s' (for %u argument%s specified).",
                name.c_str(), k, "", k, "", args.count, plural(args.count));
      append_argument(args, ind, out, is_arguments_used);
      p = end;
      continue;
    }
    if (*q == '{') {
      const char* const next = expand_braces_form(c, name, q, args, out, is_arguments_used);
      if (next) {
        p = next;
        continue;
      }
    }
    // A "$" that begins no known form is copied alone; what follows is read as usual, so forms
    // nested in refused braces are still replaced.
    out += *p++;
  }
  return out;
}

// Item codes outside double quotes become their characters again.
void restore_item_codes(std::string& out) {
  bool is_quoted = false;
  for (std::size_t l = 0; l < out.size(); ++l) {
    const char ch = out[l];
    // An escaped character is passed over with its backslash, so that \" does not switch the
    // quoted state.
    if (ch == '\\' && l + 1 < out.size()) {
      ++l;
      continue;
    }
    if (ch == '"') {
      is_quoted = !is_quoted;
      continue;
    }
    if (is_quoted) continue;
    // The test above used the code and not the restored character, so a code 28 that becomes a
    // double quote here opens no quoted part.
    switch (ch) {
      case 23: out[l] = '$'; break;
      case 24: out[l] = '{'; break;
      case 25: out[l] = '}'; break;
      case 26: out[l] = ','; break;
      case 28: out[l] = '"'; break;
      default: break;
    }
  }
}

// The body's items run in a scope of their own on the selected images,
// handed over in child lists and put back afterwards, whatever the run's
// end. An error of the body is kept in held (true), for the caller to raise
// once it has settled the arguments; any other exception passes through.
bool run_body(Command& c, const std::string& name, const Texts& items, const char* caller_arguments, bool& is_noarg,
              nuxa_exception& held) {
  nuxa& nx = c.interpreter;
  unsigned int sizes[128];
  // Taken before the run: finish removes the variables created beyond these sizes.
  nx.current_scope_sizes(sizes);
  Images child_images;
  Texts child_names;
  // Comes before the call-stack entry is pushed, so an error over an image in use leaves no entry
  // behind.
  take_selected_images(c, name.c_str(), child_images, child_names, false);
  nx.call_stack.insert(make_text(name));
  nx.has_debug_info = false;
  const unsigned int saved_file = nx.debug_file, saved_line = nx.debug_line;
  const bool was_running = nx.is_running;

  // Called exactly once on each way out after the run. Results are put back even when the body
  // failed halfway, with whatever the child lists then hold.
  auto finish = [&]() {
    put_back_images(c, child_images, child_names, true);
    nx.remove_scope_variables(sizes);
    if (nx.call_stack.width) nx.call_stack.remove(nx.call_stack.width - 1);
    nx.debug_file = saved_file;
    nx.debug_line = saved_line;
    // A return in the body ends this command only, not its caller.
    nx.is_return = false;
  };
  bool has_error = false;
  unsigned int body_position = 0;
  try {
    nx._run(items, body_position, child_images, child_names, c.images, c.image_names, sizes, &is_noarg,
            caller_arguments, &c.selection);
  } catch (nuxa_exception& e) {
    // The error may have changed the running flag, and the caller still has work to do before it
    // throws.
    nx.is_running = was_running;
    held = e;
    has_error = true;
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return has_error;
}

}  // namespace

void call_custom_command(Command& c, unsigned int slot, unsigned int position) {
  nuxa& nx = c.interpreter;
  // Name and body are copied, so the rest of the call does not depend on the store, which the body
  // may change.
  const std::string name = nx.command_names[slot][position].data;
  const std::string body = nx.commands[slot][position].data ? nx.commands[slot][position].data : "";
  // The first character of the entry is the flag; missing data counts as no arguments.
  const bool has_arguments = nx.command_has_arguments[slot][position].data &&
                             nx.command_has_arguments[slot][position].data[0];
  if (nx.is_debug)
    nx.debug(c.images, "Found custom command '%s: %s' (%s).", name.c_str(), shown_body(body.c_str()).c_str(),
             has_arguments ? "takes arguments" : "takes no arguments");

  std::string argument_text;
  Arguments args;
  if (has_arguments) args = split_call_arguments(c, name, argument_text);
  else args.values[0] = name;

  bool is_arguments_used = false;
  std::string out = expand_body(c, name, body, args, argument_text, is_arguments_used);
  // Has to follow the expansion: a restored "$" or brace would otherwise be read as a form. It
  // comes before the split, which then sees the real characters.
  restore_item_codes(out);
  if (nx.is_debug)
    nx.debug(c.images, "Expand command line for command '%s' to: '%s'.", name.c_str(), shown_body(out.c_str()).c_str());
  const Texts items = nx.split_command_line(out.c_str());

  bool is_noarg = false;
  nuxa_exception held;
  const bool has_error =
      run_body(c, name, items, has_arguments ? argument_text.c_str() : c.raw_argument, is_noarg, held);
  // The argument item is taken only if the body read it and the run did not set is_noarg; if not,
  // the item stays in the list and is run next. This is settled even when the body failed.
  if (is_arguments_used && !is_noarg) c.consume();
  if (has_error) throw held;
}

}  // namespace nuxa_commands
