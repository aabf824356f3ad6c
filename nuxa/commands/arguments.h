// The argument forms that built-in commands share: scan patterns that must
// read the whole argument, numbers and percentages, lists of values, image
// references "[...]", quoted expressions and axes, operand images taken once
// before the loop over the selection, and the resolution of percentages.
//
// Typical use in a handler:
//   double sigma; bool is_percent;
//   if (read_number_or_percent(command.argument(), sigma, is_percent)) { command.consume(); ... }
//   unsigned int ind; float a;
//   if (scan(arg, "[%255[a-zA-Z0-9_.%+-]]", ref) && read_image_reference(command, ref, ind)) ...
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/commands/command.h"

namespace nuxa_commands {

// Reads text with format: true when every conversion of format matched (one
// pointer per conversion), its trailing literals too, and the text ended
// exactly there. scan("12,3", "%f,%f", &a, &b) is true; scan("12,3x",
// "%f,%f", &a, &b) and scan("[ab", "[%255[a-z]]", s) are false.
template<typename... A> bool scan(const char* text, const char* format, A*... values) {
  if (!text) return false;
  std::string pattern(format);
  pattern += "%n";
  int end = -1;
  return kelm_library::kelm::locked_sscanf(text, pattern.c_str(), values..., &end) ==
             static_cast<int>(sizeof...(A)) &&
         end >= 0 && !text[end];
}

// A decimal number that is the whole text ("%lf").
bool read_number(const char* text, double& value);
// A number, or a number directly followed by '%' that ends the text.
bool read_number_or_percent(const char* text, double& value, bool& is_percent);
// Numbers or percentages separated by ',' without blanks; false when a field
// is neither (an empty text gives no values and true only when allow_empty).
bool read_value_list(const char* text, std::vector<double>& values, std::vector<bool>* is_percent = nullptr,
                     bool allow_empty = false);
// An image reference "[ref]" (letters, digits, '_', '.', '%', '+', '-')
// resolved against the image list: true when it names exactly one image.
bool read_image_reference(Command& command, const char* text, unsigned int& index);
// An image reference followed by the fields of tail, resolving to exactly
// one image. (The bracket is read as a character: a literal ending a scan
// pattern would not be checked.)
template<typename... A>
bool scan_reference(Command& c, const char* text, const char* tail, unsigned int& index, A*... values) {
  char reference[256] = {}, close = 0;
  if (!scan(text, (std::string("[%255[a-zA-Z0-9_.%+-]%c") + tail).c_str(), reference, &close, values...) ||
      close != ']')
    return false;
  return read_image_reference(c, (std::string("[") + reference + "]").c_str(), index);
}

// A selection "[...]" of any number of images (the characters of item
// selections), resolved against the image list.
bool read_image_selection(Command& command, const char* text, Selection& selection);
// A math expression in single quotes ending the text (at most 4095
// characters), with the item codes turned back into their characters.
bool read_expression(const char* text, std::string& expression);
// One or more of the axes x, y, z, c.
bool read_axes(const char* text, std::string& axes);

// An operand image (kernel, mask, guide...) taken before the loop over the
// selection: a private copy when it is one of the selected images,
// otherwise a shared view of the list's image.
Image operand_image(Command& command, unsigned int index);

// Puts the results of one selected image in the list: in place, the first
// replaces the image at index and the others are inserted after it, named
// with the copy mark; with '+', all are appended with the copy mark.
void place_results(Command& c, unsigned int index, std::initializer_list<Image*> results);

// Puts the pieces made from the selected image at index ind (selection
// index plus offset) in its place: the first keeps the name, the others
// carry the copy mark; no piece removes the image; offset grows by the
// number of pieces less one. With '+' they are appended, all marked.
void place_pieces(Command& c, unsigned int ind, Images& pieces, std::int64_t& offset);

// floor(v + 0.5) as an integer, limited to the type's range (NaN gives 0).
int rounded(double v);
unsigned int rounded_unsigned(double v);
// A percentage of the value range of img: m + (M - m) * p / 100.
double value_of_percent(const Image& img, double percent);
// A percentage of a coordinate (of size - 1) or of a size.
inline double coordinate_of_percent(unsigned int size, double percent) {
  return size ? (size - 1.0) * percent / 100.0 : 0.0;
}
inline double size_of_percent(unsigned int size, double percent) { return size * percent / 100.0; }

}  // namespace nuxa_commands
