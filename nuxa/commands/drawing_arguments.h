// Argument rules shared by the drawing commands: positions written in pixels
// or in percent and resolved against each image, and colours written as
// numbers separated by commas and completed to the image's channels.
#pragma once

#include <string>

#include "nuxa/commands/arguments.h"

namespace nuxa_commands {

// The scan conversions of a position field and of a colour text.
#define NUXA_POSITION_FORMAT "%255[0-9.eE%+-]"
#define NUXA_COLOR_FORMAT "%4095[0-9.eEinfa,+-]"

// A coordinate as written: a number, or a percentage of the axis size
// minus one.
struct Position {
  double value = 0;
  bool is_percent = false;

  // Reads a position text; false when it is neither a number nor a
  // percentage.
  bool read(const char* text) { return read_number_or_percent(text, value, is_percent); }
  // The percent sign shown after the value in messages.
  const char* sign() const { return is_percent ? "%" : ""; }
  // The coordinate on an axis of the given size (a percentage of size - 1).
  double at(unsigned int size) const { return is_percent ? coordinate_of_percent(size, value) : value; }
  // The same taken to the nearest integer.
  int pixel(unsigned int size) const { return rounded(at(size)); }
};

// A colour as written (empty: every channel 0).
struct Color {
  std::string text;

  // The text shown in messages.
  const char* shown() const { return text.empty() ? "default" : text.c_str(); }
  // Number of values written: one more than the number of commas.
  unsigned int count() const {
    unsigned int n = 1;
    for (const char ch : text) n += ch == ',';
    return n;
  }
  // The colour vector of size values: all 0, then filled with the values in
  // order, repeated cyclically when fewer are written. A text that is no
  // value list fails with the library's fill error.
  Image vector(unsigned int size) const {
    Image color(size, 1, 1, 1, 0.0f);
    if (!text.empty()) color.fill_from_expression(text.c_str(), true, false, nullptr, nullptr, nullptr, nullptr);
    return color;
  }
};

}  // namespace nuxa_commands
