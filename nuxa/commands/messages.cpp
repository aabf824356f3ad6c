// Message and verbosity commands: verbose, debug, echo, error, warn, pass,
// check, skip, eval, status, progress and srand.
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kelm/core/files.h"
#include "kelm/core/random.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"
#include "nuxa/commands/views.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Says which message verbose has to print. take_verbose_argument stores it when it changes the
// level, and verbose reads it later.
enum Verbose_message { verbose_none, verbose_decrement, verbose_increment, verbose_set };

// The argument copied, with its backslash escapes decoded.
std::string unescaped(const char* text) {
  std::string s(text);
  if (!s.empty()) {
    // Decoding works in place and can shorten the text. The resize then cuts off the leftover
    // characters, so that size() matches the decoded text. An empty string is skipped because
    // there is nothing to decode.
    kelm::unescape_c_string(&s[0]);
    s.resize(std::strlen(s.c_str()));
  }
  return s;
}

std::string decoded(const char* text) {
  std::string s(text);
  // Unlike unescaped, this does not shorten the string after decoding, so size() can exceed the
  // decoded text. Callers should read it through c_str().
  if (!s.empty()) nuxa::decode_escape_codes(&s[0]);
  return s;
}

// The level has already been changed when this runs, so the printed value is the new one.
void verbose(Command& c) {
  switch (c.verbose_message) {
    case verbose_decrement: c.print("Decrement verbosity level (set to %d).", c.interpreter.verbosity); break;
    case verbose_increment:
      if (c.is_very_verbose()) c.print("Increment verbosity level (set to %d).", c.interpreter.verbosity);
      break;
    case verbose_set: c.print("Set verbosity level to %d.", c.interpreter.verbosity); break;
    default: break;
  }
}

void debug(Command& c) { c.interpreter.is_debug = true; }

void echo(Command& c) {
  if (!c.are_messages_on()) {
    // The argument is consumed even when nothing is printed. Otherwise it would be taken for the
    // next item of the command line.
    c.consume();
    return;
  }
  const std::string text = unescaped(c.argument());
  // The text is passed as data for a fixed format, so a percent sign in it is printed as it is.
  // The selection is passed only if one was written with the command.
  c.interpreter.print(c.images, c.has_selection ? &c.selection : nullptr, "%s", text.c_str());
  c.consume();
}

void error(Command& c) {
  const std::string text = unescaped(c.argument());
  c.interpreter.error(c.images, c.has_selection ? &c.selection : nullptr, nullptr, "%s", text.c_str());
}

void warn(Command& c) {
  const char* text = c.argument();
  bool is_forced = false;
  // Only a single 0 or 1 directly followed by a comma is a prefix: 1,text forces the warning,
  // while 10,text is printed whole. The second character is read only after the first has matched,
  // so an empty argument is not read past its end.
  if ((text[0] == '0' || text[0] == '1') && text[1] == ',') {
    is_forced = text[0] == '1';
    text += 2;
  }
  const std::string message = unescaped(text);
  c.interpreter.warn(c.images, c.has_selection ? &c.selection : nullptr, is_forced, "%s", message.c_str());
  c.consume();
}

// Brings images of the parent context to the end of the current list. State 0 makes copies and
// state 1 makes views. State 2 makes a view if the parent list still holds the image, and a copy
// if the image was taken into the current context.
void pass(Command& c) {
  unsigned int state = 2, value = 0;
  // Anything but a whole number from 0 to 2 leaves the adaptive state in place and is not
  // consumed, so it stays the next item.
  if (scan(c.argument(), "%u", &value) && value <= 2) {
    state = value;
    c.consume();
  }
  static const char* const state_texts[] = {"in non-shared state", "in shared state", "using adaptive state"};
  c.print("Insert image%s from parent context %s%s.", c.label(), state_texts[state],
          c.selected_count() > 1 ? "s" : "");
  Images& parents = c.run.parent_images;
  const Texts& parent_names = c.run.parent_image_names;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int k = c.selection[l];
    const Image& parent = parents[k];
    if (is_in_use(parent)) {
      // A parent slot in use holds no picture: its width and height carry the low and high 32 bits
      // of the address of the pixels. A width of 0x1000 with a height of 0x7f means 0x7f00001000.
      // The loop below looks for the current image that has this buffer.
      const std::uintptr_t address = static_cast<std::uintptr_t>(
          parent.width | (static_cast<kelm_library::uint64>(parent.height) << 32));
      unsigned int j = 0;
      while (j < c.images.width && reinterpret_cast<std::uintptr_t>(c.images[j].data) != address) ++j;
      // No current image has that buffer any more, so there is nothing to copy or view.
      if (j == c.images.width)
        c.error("Command 'pass': Unreferenced image [%d] from parent context (has been re-allocated in current "
                "context or reserved by another thread).",
                static_cast<int>(k));
      Image img(c.images[j], state == 1);
      const Text img_name = c.image_names[j].get_mark_copy();
      if (state == 1) {
        c.images.insert(img, ~0U, true);
        c.image_names.insert(img_name);
        register_view(c.images, c.images.back());
      } else {
        c.append_image(img, img_name);
      }
    } else {
      Image img(parent, state != 0);
      // The parent may have fewer names than images. The fallback is passed with size 10, its nine
      // characters and the closing zero.
      const Text img_name = k < parent_names.width ? parent_names[k].get_mark_copy() : Text("[unnamed]", 10, 1, 1, 1, false);
      if (state != 0) {
        c.images.insert(img, ~0U, true);
        c.image_names.insert(img_name);
        register_view(c.images, c.images.back());
      } else {
        c.append_image(img, img_name);
      }
    }
  }
}

// The argument is first evaluated as an expression, and if that fails it is taken as a file name
// that must be readable. Success consumes it; failure ends in an error whose wording depends on
// where the check stands.
void check(Command& c) {
  nuxa& nx = c.interpreter;
  const char* const arg = c.argument();
  const std::string text = decoded(arg);
  Image no_image;
  // Expressions can refer to a current image, which is the last of the list, or an empty one when
  // the list is empty.
  Image& target = c.images.width ? c.images.back() : no_image;
  bool is_expression = true, is_true = false;
  try {
    const double value = target.eval(&target, text.c_str(), 0, 0, 0, 0, &c.images, &c.images);
    // A result of NaN counts as true; only zero is false.
    is_true = value != 0 || std::isnan(value);
  } catch (KelmException&) {
    is_expression = false;
    is_true = kelm::is_readable(text.c_str());
  }
  if (c.is_very_verbose())
    c.print("Check %s '%s' -> %s.", is_expression ? "expression" : "file", c.shown(arg),
            is_expression ? (is_true ? "true" : "false") : (is_true ? "found" : "not found"));
  if (is_true) {
    c.consume();
    return;
  }
  // Looks for any real item before this one, ignoring markers. A check that comes first in a
  // custom command tests that command's arguments, so the error below names the calling command
  // and its arguments instead of the expression.
  bool is_first = true;
  for (unsigned int l = 0; l < c.item_position; ++l)
    if (c.run.command_line[l].data[0] != 1) is_first = false;
  const char* const top = nx.call_stack.width ? nx.call_stack.back().data : "";
  if (is_first && nx.call_stack.width >= 2 && top[0] != '*')
    c.error("Command '%s': Invalid argument '%s'.", top,
            c.shown(c.run.caller_arguments ? c.run.caller_arguments : ""));
  c.error("Command 'check': Expression '%s' is false (and no file with this name exists).", c.shown(arg));
}

void skip(Command& c) {
  const char* const arg = c.argument();
  if (c.is_very_verbose()) c.print("Skip argument '%s'.", c.shown(arg));
  c.consume();
}

// The result is stored in the status, not in an image. Several values are joined by commas, so a
// formula giving 1, 2 and 3 sets the status to 1,2,3.
void eval(Command& c) {
  const char* const arg = c.argument();
  c.print("Evaluate math expression '%s'.", c.shown(arg));
  const std::string text = decoded(arg);
  Image no_image;
  Image& target = c.images.width ? c.images.back() : no_image;
  Kelm<double> values;
  try {
    target.eval(values, &target, text.c_str(), 0, 0, 0, 0, &c.images, &c.images);
  } catch (KelmException& e) {
    const char* const message = std::strstr(e.what(), "eval(): ");
    // Skips the eight characters of the searched text, and whatever precedes them, so the user
    // sees just the reason. If the text is absent, the full message is used.
    c.error("Command 'eval': %s", message ? message + 8 : e.what());
  }
  std::string result;
  char number[32];
  for (uint64 l = 0; l < values.size(); ++l) {
    // Seventeen significant digits are enough to read back the same double. The longest such text
    // has 24 characters, which fits the buffer.
    kelm::locked_snprintf(number, sizeof(number), "%.17g", values[l]);
    if (l) result += ',';
    result += number;
  }
  // The extra element holds the closing zero, since the status is read as a C string.
  c.interpreter.status.assign(result.c_str(), static_cast<unsigned int>(result.size()) + 1, 1, 1, 1);
  c.consume();
}

void status(Command& c) {
  const char* const arg = c.argument();
  c.print("Set status to '%s'.", c.shown(arg));
  c.interpreter.status.assign(arg, static_cast<unsigned int>(std::strlen(arg)) + 1, 1, 1, 1);
  c.consume();
}

void progress(Command& c) {
  double value = 0;
  if (!read_number(c.argument(), value)) c.invalid_argument("progress");
  // Negative values are all stored as -1 and values above 100 as 100. NaN fails both comparisons,
  // so it reaches its own branch and is stored as NaN.
  if (value < 0) {
    value = -1;
    c.print("Disable progress indice.");
  } else if (value > 100) {
    value = 100;
    c.print("Set progress indice to %g%%.", value);
  } else if (std::isnan(value)) {
    c.print("Disable progress indice.");
  } else {
    c.print("Set progress indice to %g%%.", value);
  }
  *c.interpreter.progress = static_cast<float>(value);
  c.consume();
}

void srand(Command& c) {
  double value = 0;
  // A number is rounded to the nearest whole seed and consumed. Any other argument is left on the
  // command line and the seed comes from the clock and the process.
  if (read_number(c.argument(), value)) {
    const unsigned int seed = kelm::cast<unsigned int>(std::floor(value + 0.5));
    c.print("Set random generator seed to %u.", seed);
    kelm::_rand(seed, true);
    c.consume();
    return;
  }
  c.print("Set random generator seed to random.");
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // The sum is unsigned and may wrap, which does no harm to a seed. The process number separates
  // processes started in the same millisecond.
  const unsigned int seed = static_cast<unsigned int>(tv.tv_sec) * 1000U +
                            static_cast<unsigned int>(tv.tv_usec / 1000) + static_cast<unsigned int>(getpid());
  kelm::_rand(seed, true);
}

}  // namespace

// Changes the level and records the message for verbose, which must therefore run afterwards.
void take_verbose_argument(Command& c) {
  nuxa& nx = c.interpreter;
  const int old_verbosity = nx.verbosity;
  const char* arg = c.raw_argument;
  // A lone plus or minus sign is taken as it was written; anything else goes through argument().
  if (std::strcmp(arg, "+") && std::strcmp(arg, "-")) arg = c.argument();
  if (!std::strcmp(arg, "+") || !std::strcmp(arg, "-")) {
    const bool is_up = *arg == '+';
    // At either end of the int range the level stays where it is, since one more step would
    // overflow.
    if (is_up ? nx.verbosity < 2147483647 : nx.verbosity > -2147483647 - 1) nx.verbosity += is_up ? 1 : -1;
    c.verbose_message = is_up ? verbose_increment : verbose_decrement;
  } else {
    float value = 0;
    if (!scan(arg, "%f", &value)) c.invalid_argument("verbose");
    nx.verbosity = kelm::cast_saturate<int>(std::floor(value + 0.5f));
    // Setting a level is announced in debug mode, or when both the old and the new level are at
    // least 0. Going from 3 to 0 prints the message, going from -1 to 3 does not.
    c.verbose_message = nx.is_debug || (old_verbosity >= 0 && nx.verbosity >= 0) ? verbose_set : verbose_none;
  }
  c.consume();
}

Command_family message_commands() {
  static const Command_entry table[] = {
      {"verbose", &verbose, whole_item | without_plus | no_image_change},
      {"debug", &debug, whole_item | no_image_change},
      {"echo", &echo, without_plus | no_image_change},
      {"error", &error, without_plus | no_image_change},
      {"warn", &warn, without_plus | no_image_change},
      {"pass", &pass, without_plus},
      {"check", &check, whole_item | without_plus | no_image_change},
      {"skip", &skip, whole_item | without_plus | no_image_change},
      {"eval", &eval, whole_item | without_plus | no_image_change},
      {"status", &status, whole_item | no_image_change},
      {"progress", &progress, whole_item | no_image_change},
      {"srand", &srand, whole_item | no_image_change},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
