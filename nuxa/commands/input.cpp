// The command `input` (`i`), also run for every item that is no command and
// no assignment: an empty image, copies of images, a new image of given
// sizes (black, from values or from a formula), an image written out as
// values in parentheses, or else a file (input_files.cpp). The new images
// are gathered first, then inserted at the places that the item's
// selection names.
#include "nuxa/commands/input.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/memory.h"
#include "kelm/core/mutex.h"
#include "kelm/object3d/buffer_format.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// The size counts the terminating zero, so data can be used as a C string.
Text make_text(const std::string& s) { return Text(s.c_str(), static_cast<unsigned int>(s.size()) + 1, 1, 1, 1, false); }

// The values text shown in messages: at most 71 characters, a longer one as
// its first 32, "(...)" and its last 34.
std::string shown_values(const std::string& s) {
  // 32 + 5 + 34 gives 71, the same limit as for unshortened text. A text of 100 characters loses
  // the 34 in its middle.
  if (s.size() < 72) return s;
  return s.substr(0, 32) + "(...)" + s.substr(s.size() - 34);
}

//--- Copies --------------------------------------------------------------------------

// The whole size of count copies of the sources (values, names and the
// records of both lists) is known before the first copy: a total that no
// list can hold, or that exceeds the memory the process can get, fails at
// once with the list's allocation error.
void check_copies_fit(Command& c, const Selection& sources, uint64 count, const Images& new_images) {
  // 128 bits keep the products below from wrapping around: a count can be as large as 64 bits
  // allow, and a wrapped total would look small enough to fit.
  typedef unsigned __int128 uint128;
  uint128 pass = 0;
  for (unsigned int l = 0; l < sources.size(); ++l) {
    const Image& img = c.images[sources[l]];
    const Text& name = c.image_names[sources[l]];
    // The bytes of one pass over the sources: pixels, name and one record in each list. An empty
    // image adds no pixels but still costs its name and records.
    pass += (img.is_empty() ? 0 : img.size()) * sizeof(float) + name.size() + 2 + sizeof(Image) + sizeof(Text);
  }
  const uint128 images = static_cast<uint128>(count) * sources.size(), bytes = pass * count;
  const uint64 most = ~static_cast<uint64>(0);
  // Images already in the list count toward the limit of 0x80000000. Two sources of 1000 bytes
  // copied 3 times give 6 images and 6000 bytes. A byte total beyond 64 bits is passed as the
  // largest value instead of being cut.
  if (images + c.images.width <= 0x80000000ULL && kelm::fits_in_memory(bytes > most ? most : static_cast<uint64>(bytes)))
    return;
  // Both totals are limited again here, because the format prints 64-bit numbers at most.
  throw KelmInstanceException("[instance(%u,%u,%p)] KelmList<float>::insert(): Failed to allocate memory (%s) for "
                              "%llu images.",
                              new_images.width, new_images.allocated_width, static_cast<const void*>(new_images.data),
                              kelm::strbuffersize(bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes)),
                              static_cast<unsigned long long>(images > most ? most : static_cast<uint64>(images)));
}

// Handles "[selection]" and "[selection]xN". It returns false only when the text has neither form,
// before adding anything, so that input can go on to the next form.
bool input_copies(Command& c, const std::string& text, Images& new_images, Texts& new_names,
                  const char* position_label) {
  char inner[256] = {};
  char close = 0;
  float count_value = 1;
  // The closing bracket is read as a character and compared, because a literal at the end of a
  // scan format does not change the number of conversions reported. In the second form the number
  // after "]x" proves that the bracket was there.
  if (!(scan(text.c_str(), "[%255[a-zA-Z_0-9%.eE%^,:+-]%c", inner, &close) && close == ']') &&
      !scan(text.c_str(), "[%255[a-zA-Z_0-9%.eE%^,:+-]]x%f", inner, &count_value))
    return false;
  // The count to the nearest integer, not limited to the range of int (a
  // larger count fails below instead of being cut).
  const double rounded_count = std::floor(static_cast<double>(count_value) + 0.5);
  // The negated test refuses NaN as well. "x0.5" rounds to 1 and is accepted, "x0.4" rounds to 0
  // and is an error.
  if (!(rounded_count >= 1)) c.invalid_argument("input");
  const uint64 count = kelm::cast_saturate<uint64>(rounded_count);
  nuxa& nx = c.interpreter;
  const Selection sources = nx.parse_selection(inner, c.images.width, c.image_names, "input", true, nullptr);
  if (c.are_messages_on()) {
    Text label;
    nx.format_selection(sources, c.image_names, 1, label);
    if (count != 1)
      c.print("Input %llu copies of image%s at position%s", static_cast<unsigned long long>(count), label.data,
              position_label);
    else
      c.print("Input copy of image%s at position%s", label.data, position_label);
  }
  // Must come before the loop, so that an impossible count fails without filling memory first.
  check_copies_fit(c, sources, count, new_images);
  // The whole selection is repeated, not each image in turn: "[0,1]x2" gives the order 0, 1, 0, 1.
  for (uint64 k = 0; k < count; ++k) {
    kelm::test_abort();  // a count of billions takes long: the run can be cancelled
    for (unsigned int l = 0; l < sources.size(); ++l) {
      const unsigned int ind = sources[l];
      new_images.insert(Image());
      // An empty place is inserted first and an independent copy moved into it, so the source in
      // c.images stays as it is.
      Image(c.images[ind], false).move_to(new_images.back());
      // One name for each image, in the same order: the two lists must keep equal lengths for the
      // insertion in input.
      new_names.insert(c.image_names[ind].get_mark_copy());
    }
  }
  return true;
}

//--- New image of given sizes -------------------------------------------------------------

// Size of field k (0 width ... 3 spectrum): false when the field is no size.
bool read_size_field(Command& c, const char* field, unsigned int axis, unsigned int& size) {
  // The axis matters for percentages and references only: they take the matching dimension of
  // another image.
  float value = 0;
  char sign = 0;
  if (scan(field, "%f", &value)) {
    // A plain number below 1 makes the field no size at all, so input_new_image returns false and
    // the text is tried in the later forms, down to a file name.
    if (!(value >= 1)) return false;
    size = rounded_unsigned(value);
    return true;
  }
  if (scan(field, "%f%c", &value, &sign) && sign == '%') {
    if (!(value > 0)) return false;
    // Stays 0 when the list is empty; any percentage then ends up as size 1 through the minimum
    // below.
    unsigned int reference = 0;
    if (c.images.width) {
      // Percentages refer to the last image of the list: "50%" as a width is half the width of
      // that image.
      const Image& last = c.images.back();
      reference = axis == 0 ? last.width : axis == 1 ? last.height : axis == 2 ? last.depth : last.spectrum;
    }
    size = rounded_unsigned(size_of_percent(reference, value));
    if (!size) size = 1;
    return true;
  }
  unsigned int ind = 0;
  if (read_image_reference(c, field, ind)) {
    const Image& img = c.images[ind];
    // An empty image gives size 0 with a result of true; the caller turns that into an error.
    size = axis == 0 ? img.width : axis == 1 ? img.height : axis == 2 ? img.depth : img.spectrum;
    return true;
  }
  return false;
}

bool input_new_image(Command& c, const std::string& text, Images& new_images, Texts& new_names,
                     const char* position_label) {
  char f[4][256] = {};
  char first_value = 0;
  const char* const s = text.c_str();
  const char* values = nullptr;
  unsigned int nb = 0;
// The set begins with ']' so that both brackets are ordinary members and references like "[0]" fit
// in a field. The comma is left out, as it separates the fields. The width of 255 leaves room for
// the final zero in f.
#define NUXA_SIZE_FIELD "%255[][a-zA-Z0-9_.eE%+-]"
  if (scan(s, NUXA_SIZE_FIELD, f[0])) nb = 1;
  else if (scan(s, NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD, f[0], f[1])) nb = 2;
  else if (scan(s, NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD, f[0], f[1], f[2])) nb = 3;
  else if (scan(s, NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD, f[0], f[1], f[2], f[3]))
    nb = 4;
  else if (kelm::locked_sscanf(s, NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD "," NUXA_SIZE_FIELD ",%c",
                               f[0], f[1], f[2], f[3], &first_value) == 5) {
    nb = 4;
    // Everything after the fourth ','.
    values = s;
    // The scan matched four commas and no field can contain one, so strchr finds each of them.
    // "64,64,1,3,x*y" leaves values at "x*y".
    for (unsigned int k = 0; k < 4; ++k) values = std::strchr(values, ',') + 1;
  }
#undef NUXA_SIZE_FIELD
  if (!nb) return false;
  // Sizes not given are 1, so "100" makes an image of 100x1x1x1.
  unsigned int sizes[4] = {1, 1, 1, 1};
  // A file name such as "photo.png" also scans as one field; it is turned down here, before any
  // message or image.
  for (unsigned int k = 0; k < nb; ++k)
    if (!read_size_field(c, f[k], k, sizes[k])) return false;
  // Only a reference to an empty image can bring a 0 this far, as the other kinds of field give at
  // least 1.
  for (unsigned int k = 0; k < 4; ++k)
    if (!sizes[k]) c.invalid_argument("input");

  std::string value_text;
  if (values) {
    value_text = values;
    // A pair of enclosing quotes is removed; the length test keeps a lone quote from being taken
    // for both ends.
    if (value_text.size() >= 2 && value_text.front() == '\'' && value_text.back() == '\'')
      value_text = value_text.substr(1, value_text.size() - 2);
    if (!value_text.empty()) nuxa::decode_escape_codes(&value_text[0]);
    c.print("Input image at position%s, with values '%s'", position_label, shown_values(value_text).c_str());
  } else {
    c.print("Input black image at position%s", position_label);
  }
  Image img(sizes[0], sizes[1], sizes[2], sizes[3], 0.0f);
  // The list is passed along so that the expression can use the existing images; the new one is
  // not in it yet.
  if (values) img.fill_from_expression(value_text.c_str(), true, true, &c.images, &c.images, "fill", nullptr);
  new_images.insert(Image());
  img.move_to(new_images.back());
  if (values) {
    std::string name = "[image of '" + value_text + "']";
    // Limits the name alone: the image has already been filled from the full text.
    if (name.size() > 255) name.resize(255);
    new_names.insert(make_text(name));
  } else {
    new_names.insert(make_text("[unnamed]"));
  }
  return true;
}

//--- Image written out as values ----------------------------------------------------------

bool is_token_char(char ch) { return (ch >= '0' && ch <= '9') || std::strchr(".+-eEinfa", ch); }

// Text in parentheses is committed to this form: without them it returns false, but a bad number
// or separator inside is an error instead of a file name to try. For example "(1,2;3,4)" makes a
// 2x2 image.
bool input_values(Command& c, const std::string& text, Images& new_images, Texts& new_names,
                  const char* position_label) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  c.print("Input image at position%s, with values %s", position_label, c.shown(text.c_str()));
  Image img(1, 1, 1, 1, 0.0f);
  // The current coordinates move back at each new row, slice or channel, so the largest ones
  // reached are kept apart to give the final size.
  unsigned int x = 0, y = 0, z = 0, ch = 0, max_x = 0, max_y = 0, max_z = 0, max_c = 0;
  const char* p = text.c_str() + 1;
  while (*p) {
    std::size_t n = 0;
    while (n < 255 && p[n] && is_token_char(p[n])) ++n;
    const std::string token(p, n);
    double value = 0;
    // An empty token, as in "(1,,2)", is refused. Letters can be part of a token for exponents,
    // inf and nan, so the scan decides whether it is a number.
    if (!n || !scan(token.c_str(), "%lf", &value)) c.invalid_argument("input");
    const char separator = p[n];
    if (separator != ',' && separator != ';' && separator != '/' && separator != '^' && separator != ')')
      c.invalid_argument("input");
    // Room for (x,y,z,c): an axis that is reached grows to 7*coordinate/4+1.
    const unsigned int at[4] = {x, y, z, ch};
    const unsigned int current[4] = {img.width, img.height, img.depth, img.spectrum};
    bool is_grown = false;
    int wanted[4];
    for (unsigned int k = 0; k < 4; ++k) {
      unsigned int size = current[k] ? current[k] : 1;
      if (at[k] >= size) {
        // Growing ahead of need avoids a resize for each value: a row grows through widths 1, 2,
        // 4, 8 and 15. The 64-bit constant keeps 7 * at[k] from overflowing.
        size = static_cast<unsigned int>(7ULL * at[k] / 4 + 1);
        is_grown = true;
      }
      wanted[k] = static_cast<int>(size);
    }
    if (is_grown) img.resize(wanted[0], wanted[1], wanted[2], wanted[3], 0);
    img(x, y, z, ch) = kelm::cast<float>(value);
    if (x > max_x) max_x = x;
    if (y > max_y) max_y = y;
    if (z > max_z) max_z = z;
    if (ch > max_c) max_c = ch;
    // A separator advances its own axis and returns the lower ones to 0. The closing parenthesis
    // moves nothing; the step after the switch then reaches the end of the text.
    switch (separator) {
      case ',': ++x; break;
      case ';': ++y; x = 0; break;
      case '/': ++z; x = y = 0; break;
      case '^': ++ch; x = y = z = 0; break;
      default: break;
    }
    p += n + 1;
  }
  // Cuts off the spare room: five values in a row have grown the width to 8, and this brings it
  // back to 5.
  img.resize(static_cast<int>(max_x + 1), static_cast<int>(max_y + 1), static_cast<int>(max_z + 1),
             static_cast<int>(max_c + 1), 0);
  new_images.insert(Image());
  img.move_to(new_images.back());
  new_names.insert(make_text(text));
  return true;
}

//--- Details and insertion -----------------------------------------------------------------

void print_details(Command& c, const Images& new_images) {
  // Must run before the insertion, which moves the images out of new_images.
  if (!c.are_messages_on()) return;
  char line[256];
  const unsigned int n = new_images.width;
  if (!n) {
    kelm::locked_snprintf(line, sizeof(line), " (no available data).");
  } else if (n == 1) {
    const Image& img = new_images[0];
    // Elements 6 and 7 are read as counts only after the buffer has proved to be a 3D object; an
    // ordinary image may be smaller than that.
    if (img.is_valid_Kelm3d(false, nullptr))
      kelm::locked_snprintf(line, sizeof(line), " (%u vertices, %u primitives).", kelm::load_packed(img[6]),
                            kelm::load_packed(img[7]));
    else
      kelm::locked_snprintf(line, sizeof(line), " (1 image %dx%dx%dx%d).", static_cast<int>(img.width),
                            static_cast<int>(img.height), static_cast<int>(img.depth),
                            static_cast<int>(img.spectrum));
  } else {
    const Image& a = new_images[0];
    const Image& b = new_images[n - 1];
    kelm::locked_snprintf(line, sizeof(line), " (%u images [0] = %dx%dx%dx%d, %s[%u] = %dx%dx%dx%d).", n,
                          static_cast<int>(a.width), static_cast<int>(a.height), static_cast<int>(a.depth),
                          static_cast<int>(a.spectrum), n == 2 ? "" : "(...),", n - 1, static_cast<int>(b.width),
                          static_cast<int>(b.height), static_cast<int>(b.depth), static_cast<int>(b.spectrum));
  }
  // Held over both the write and the flush, so that output of other threads using this lock cannot
  // come between them. The text starts with a space as it continues the message already printed.
  kelm::Mutex_lock lock(kelm::mutex_console);
  std::fputs(line, kelm::output());
  std::fflush(kelm::output());
}

void input(Command& c) {
  nuxa& nx = c.interpreter;
  const char* const arg = c.argument(true);
  std::string text(arg);
  // Only this copy is decoded. input_files gets arg with its codes still in, because it must split
  // the options at the commas before decoding.
  if (!text.empty()) nuxa::decode_escape_codes(&text[0]);

  // Insert positions: the selection read against the images plus one.
  std::vector<unsigned int> positions;
  // An empty selection is treated like none: the new images go to the end of the list.
  if (c.has_selection && c.selected_count())
    for (unsigned int l = 0; l < c.selected_count(); ++l) positions.push_back(c.selection[l]);
  else
    positions.push_back(c.images.width);
  Text position_label;
  if (c.are_messages_on()) {
    Selection places(1, static_cast<unsigned int>(positions.size()), 1, 1);
    for (unsigned int l = 0; l < positions.size(); ++l) places[l] = positions[l];
    nx.format_selection(places, c.image_names, 1, position_label);
  } else {
    // Gives the label a valid empty string, since the forms below pass its data as text even when
    // messages are off.
    position_label.assign("", 1, 1, 1, 1);
  }
  const char* const at = position_label.data;

  Images new_images;
  Texts new_names;
  // Tested first because "0" is below the smallest size that read_size_field accepts and would end
  // up as a file name. The chain after it relies on each form returning false only while both new
  // lists are still untouched.
  if (text == "0") {
    c.print("Input empty image at position%s", at);
    new_images.insert(Image());
    new_names.insert(make_text("[empty]"));
  } else if (!input_copies(c, text, new_images, new_names, at) &&
             !input_new_image(c, text, new_images, new_names, at) &&
             !input_values(c, text, new_images, new_names, at)) {
    c.is_file_input = true;
    input_files(c, arg, new_images, new_names, at);
  }
  print_details(c, new_images);

  // Insertion: copies at every position but the last, which takes the new
  // images themselves.
  const unsigned int count = new_images.width;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    // Earlier insertions have shifted the later positions: with two new images at positions 1 and
    // 3, the places are 1 and 3 + 2 = 5.
    const unsigned int place = positions[k] + static_cast<unsigned int>(k) * count;
    if (k + 1 < positions.size()) {
      c.images.insert(new_images, place);
      c.image_names.insert(new_names, place);
    } else {
      new_images.move_to(c.images, place);
      new_names.move_to(c.image_names, place);
    }
  }
  // A requested name goes to the first new image at the first position only. Without the test of
  // count, an input that adds nothing would rename an existing image.
  if (c.new_name.data && count && positions[0] < c.image_names.width) c.image_names[positions[0]] = c.new_name;
  c.consume();
}

}  // namespace

// Judges the form and not the numbers: "0,0" is true although no image has these sizes, while
// "photo.png" is false.
bool is_value_text(const char* argument) {
  const char* p = argument;
  // Checks four fields at most. What follows the fourth comma may be any text, so "64,64,1,3,x*y"
  // is true, but "5," is false because its second field is empty.
  for (unsigned int k = 0; k < 4; ++k) {
    const char* const comma = std::strchr(p, ',');
    const std::string field = comma ? std::string(p, static_cast<std::size_t>(comma - p)) : std::string(p);
    float value = 0;
    char sign = 0;
    if (!scan(field.c_str(), "%f", &value) && !(scan(field.c_str(), "%f%c", &value, &sign) && sign == '%'))
      return false;
    if (!comma) return true;
    p = comma + 1;
  }
  return true;
}

Command_family input_commands() {
  // Static, so that the table outlives the call.
  static const Command_entry table[] = {{"input", &input, fallback_only}};
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
