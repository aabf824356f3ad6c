// The shared argument forms of built-in commands (numbers, percentages, value
// lists, image references, expressions, axes, operand images) and the
// per-item helpers of Command: the substituted argument, messages, errors and
// the storing of results.
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/recognition.h"
#include "nuxa/debug_marker.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Formats in two passes: the first, with no buffer, measures the text, the second writes it. The
// measuring pass works on a copy because a va_list that has been read through cannot be used
// again. A length of zero or a formatting failure gives an empty string.
std::string format_text(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  const int n = kelm::locked_vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string s;
  if (n > 0) {
    // The extra character is room for the terminating null that the formatter writes; the resize
    // then drops it. For "abc", n is 3, the buffer is 4 long, and the result is 3 long.
    s.assign(static_cast<std::size_t>(n) + 1, '\0');
    kelm::locked_vsnprintf(&s[0], s.size(), format, args);
    s.resize(static_cast<std::size_t>(n));
  }
  return s;
}

}  // namespace

//--- Run frame -------------------------------------------------------------------------

bool Run_frame::read_marker(nuxa& interpreter, const char* item) {
  if (!read_debug_marker(item + 1, pending_debug_line, pending_debug_file)) return false;
  interpreter.has_debug_info = true;
  return true;
}

// Hands over a pending position once: the fields are reset afterwards, so a later call leaves the
// interpreter's position alone until another marker is read.
void Run_frame::apply_pending(nuxa& interpreter) {
  if (pending_debug_line != nuxa::no_position) {
    interpreter.debug_line = pending_debug_line;
    interpreter.debug_file = pending_debug_file;
    pending_debug_line = pending_debug_file = nuxa::no_position;
  }
}

//--- Command ---------------------------------------------------------------------------

const char* Command::argument(bool is_dot_shortcut) {
  // Each of the two substitution modes has its own cached text, so repeated calls with the same
  // flag return the first expansion instead of expanding again.
  const int k = is_dot_shortcut ? 1 : 0;
  if (!is_substituted_[k]) {
    substituted_[k] = interpreter.expand_item(raw_argument, images, image_names, run.parent_images,
                                              run.parent_image_names, run.scope_sizes, run.run_selection,
                                              is_dot_shortcut);
    is_substituted_[k] = true;
    check_selection();
    if (interpreter.is_debug) {
      if (std::strcmp(raw_argument, substituted_[k].data))
        interpreter.debug(images, "Command '%s': arguments = '%s' -> '%s'.", command_name(), raw_argument,
                          substituted_[k].data);
      else
        interpreter.debug(images, "Command '%s': arguments = '%s'.", command_name(), raw_argument);
    }
  }
  return substituted_[k].data;
}

// Records just the count; the indices are not written until settle_selection() needs them. A count
// of 0 is simply an empty selection with nothing pending.
void Command::select_first(const unsigned int count) {
  selection.assign();
  is_selection_pending_ = count != 0;
  pending_count_ = count;
}

// Turns a pending count into real indices: a count of 3 becomes 0, 1, 2. Code that reads
// selection[l] directly relies on this having run; a second call changes nothing.
void Command::settle_selection() {
  if (!is_selection_pending_) return;
  selection.assign(1, pending_count_, 1, 1);
  for (unsigned int l = 0; l < pending_count_; ++l) selection[l] = l;
  is_selection_pending_ = false;
}

// The pending flag must go too, or a later settle_selection() would fill the selection again.
void Command::clear_selection() {
  selection.assign();
  is_selection_pending_ = false;
}

void Command::check_selection(bool is_image_selection) {
  if (!is_image_selection && (is_implicit_input || is_special_selection(*this))) return;
  // A pending selection that fits the list is valid without being written out. One that is too
  // long is settled so that the loop below can name the culprit: with 3 images and a pending count
  // of 5, index 3 is reported against the range -3...2.
  const unsigned int n = images.width;
  // The first index outside the list, of the first pending_count_ ones.
  if (is_selection_pending_ && pending_count_ > n) settle_selection();
  if (is_selection_pending_) return;
  for (unsigned int l = 0; l < selected_count(); ++l)
    if (selection[l] >= n)
      error("Command '%s': Invalid selection [%s] (contains indice '%u', not in range -%u...%d).", command_name(),
            has_selection ? selection_text.c_str() : "", selection[l], n, static_cast<int>(n) - 1);
}

// Moves the run past the argument. The position stays put for an implicit input, and when the
// command ends the line and has no argument item to skip.
void Command::consume() {
  if (is_implicit_input) return;
  if (argument_position < run.command_line.width) run.position = argument_position + 1;
}

const char* Command::label() {
  if (!is_labelled_) {
    settle_selection();
    interpreter.format_selection(selection, image_names, 1, label_);
    is_labelled_ = true;
  }
  return label_.data;
}

const char* Command::shown(const char* text) { return nuxa::shorten_argument(text, shown_); }

// The finished text goes on through "%s", so a '%' in it is not read as a conversion. Callers'
// arguments, label() included, are evaluated even when messages are off.
void Command::print(const char* format, ...) {
  if (!are_messages_on()) return;
  std::va_list ap;
  va_start(ap, format);
  const std::string text = format_text(format, ap);
  va_end(ap);
  interpreter.print(images, nullptr, "%s", text.c_str());
}

void Command::error(const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  const std::string text = format_text(format, ap);
  va_end(ap);
  interpreter.error(images, nullptr, nullptr, "%s", text.c_str());
}

// Quotes the dot-shortcut expansion if the handler asked for it, since that is the text it tried
// to read; otherwise the plain expansion, made now if need be.
void Command::invalid_argument(const char* command_name_text) {
  const char* const arg = is_substituted_[1] ? substituted_[1].data : argument(false);
  error("Command '%s': Invalid argument '%s'.", command_name_text ? command_name_text : command_name(), shown(arg));
}

// Images and names grow together, keeping the two lists aligned. The pixels are moved, so the
// caller gives up img.
void Command::append_image(Image& img, const Text& img_name) {
  images.insert(Image());
  img.move_to(images.back());
  image_names.insert(img_name);
}

// Here l is a position in the selection, not an image index: with selection 2,5, l = 1 stands for
// image 5. In place, the image keeps its name.
void Command::store_result(unsigned int l, Image& result) {
  const unsigned int ind = selection[l];
  if (is_get)
    append_image(result, image_names[ind].get_mark_copy());
  else
    result.move_to(images[ind]);
}

//--- Argument forms ----------------------------------------------------------------------

bool read_number(const char* text, double& value) { return scan(text, "%lf", &value); }

// Since scan() must reach the end of the text, "12%" fails the first form and passes the second,
// while "12x" fails both. On failure value may already have been overwritten.
bool read_number_or_percent(const char* text, double& value, bool& is_percent) {
  char sign = 0;
  if (scan(text, "%lf", &value)) {
    is_percent = false;
    return true;
  }
  if (scan(text, "%lf%c", &value, &sign) && sign == '%') {
    is_percent = true;
    return true;
  }
  return false;
}

// "1,50%" gives the values 1 and 50 with the flags false and true. On failure, values keeps the
// fields read before the bad one.
bool read_value_list(const char* text, std::vector<double>& values, std::vector<bool>* is_percent,
                     bool allow_empty) {
  values.clear();
  if (is_percent) is_percent->clear();
  if (!text) return false;
  if (!*text) return allow_empty;
  const char* p = text;
  for (;;) {
    const char* const comma = std::strchr(p, ',');
    const std::string field = comma ? std::string(p, static_cast<std::size_t>(comma - p)) : std::string(p);
    // This filter refuses forms that "%lf" would accept, such as leading blanks, "inf", "nan" and
    // hexadecimal. An empty field covers "1,,2" and a trailing comma.
    if (field.empty() || field.size() > 255 ||
        field.find_first_not_of("0123456789.eE%+-") != std::string::npos)
      return false;
    double v = 0;
    bool percent = false;
    if (!read_number_or_percent(field.c_str(), v, percent)) return false;
    values.push_back(v);
    if (is_percent) is_percent->push_back(percent);
    if (!comma) break;
    p = comma + 1;
  }
  return true;
}

bool read_image_reference(Command& command, const char* text, unsigned int& index) {
  char reference[256] = {};
  char close = 0;
  if (!scan(text, "[%255[a-zA-Z0-9_.%+-]%c", reference, &close) || close != ']') return false;
  const Selection sel = command.interpreter.parse_selection(reference, command.images.width, command.image_names,
                                                            command.command_name(), true, nullptr);
  // A reference matching no image or several is refused, and index is left untouched.
  if (sel.size() != 1) return false;
  index = sel[0];
  return true;
}

bool read_image_selection(Command& command, const char* text, Selection& selection) {
  char inner[256] = {};
  char close = 0;
  if (!scan(text, "[%255[a-zA-Z0-9_.eE%^,:+-]%c", inner, &close) || close != ']') return false;
  selection = command.interpreter.parse_selection(inner, command.images.width, command.image_names,
                                                  command.command_name(), true, nullptr);
  return true;
}

bool read_expression(const char* text, std::string& expression) {
  if (!text || *text != '\'') return false;
  const std::size_t n = std::strlen(text);
  if (n < 3 || text[n - 1] != '\'' || n - 2 > 4095) return false;
  expression.assign(text + 1, n - 2);
  if (expression.find('\'') != std::string::npos) return false;
  if (!expression.empty()) nuxa::decode_escape_codes(&expression[0]);
  return true;
}

bool read_axes(const char* text, std::string& axes) {
  char buffer[256] = {};
  if (!scan(text, "%255[xyzc]", buffer)) return false;
  axes = buffer;
  return true;
}

// The copy matters for in-place loops: with images 0 and 1 selected and 0 as the mask, the first
// step rewrites image 0 while the second still needs its former values. The loop reads selection
// directly, so it must be settled; handlers evaluate label() beforehand.
Image operand_image(Command& command, unsigned int index) {
  Image& img = command.images[index];
  for (unsigned int l = 0; l < command.selected_count(); ++l)
    if (command.selection[l] == index) return Image(img, false);
  return Image(img, true);
}

// Halves go upwards: 2.5 gives 3 and -2.5 gives -2.
int rounded(double v) { return kelm::cast_saturate<int>(std::floor(v + 0.5)); }

// Negative values end at 0, and 0.5 gives 1, which is why inpaint's lower bound of 0.5 guarantees
// a patch size of at least 1.
unsigned int rounded_unsigned(double v) { return kelm::cast_saturate<unsigned int>(std::floor(v + 0.5)); }

// For values from 10 to 30, 25 percent gives 10 + 20 * 25 / 100 = 15. An empty image has no range
// and gives 0.
double value_of_percent(const Image& img, double percent) {
  if (img.is_empty()) return 0;
  float m = 0;
  const float M = img.max_min(m);
  return m + (static_cast<double>(M) - m) * percent / 100.0;
}

// The offset keeps later selection indices right: if image 0 becomes 3 pieces, offset grows by 2
// and selected image 1 is found at 3. Appending leaves it alone, as nothing before the end moves.
void place_pieces(Command& c, unsigned int ind, Images& pieces, std::int64_t& offset) {
  const unsigned int K = pieces.width;
  const Text marked = c.image_names[ind].get_mark_copy();
  if (c.is_get) {
    pieces.move_to(c.images, c.images.width);
    for (unsigned int k = 0; k < K; ++k) c.image_names.insert(marked);
    return;
  }
  if (K) pieces.move_to(c.images, ind + 1);  // before the source goes: pieces may borrow its values
  c.images.remove(ind);
  if (K) {
    // Each name goes after the previous one: inserting all at ind + 1 would
    // move the earlier ones every time (quadratic in the number of pieces).
    for (unsigned int k = 1; k < K; ++k) c.image_names.insert(marked, ind + k);
  } else {
    c.image_names.remove(ind);
  }
  // The signed cast lets zero pieces count as -1 instead of wrapping.
  offset += static_cast<std::int64_t>(K) - 1;
}

// In place, two results for index 4 land at 4 and 5, pushing later images up by one;
// weighted_distance and dijkstra add l to their indices for this reason. The first result
// overwrites the source, so the results must all be computed before the call.
void place_results(Command& c, unsigned int index, std::initializer_list<Image*> results) {
  const Text name = c.image_names[index].get_mark_copy();
  unsigned int position = index;
  for (Image* const result : results) {
    if (c.is_get) {
      c.append_image(*result, name);
    } else if (position == index) {
      result->move_to(c.images[index]);
      ++position;
    } else {
      c.images.insert(Image(), position);
      result->move_to(c.images[position]);
      c.image_names.insert(name, position);
      ++position;
    }
  }
}

}  // namespace nuxa_commands
