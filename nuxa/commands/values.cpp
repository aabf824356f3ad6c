// Value-setting commands: fill, set, rand, round, cut, normalize, threshold
// and cumulate, with the range bounds that rand, cut and normalize share
// (values, percentages of each image's range, or an image's range).
#include <algorithm>
#include <cmath>
#include <string>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// 'i' or 'e', so that "ax%cs" reads axis or axes.
char axis_letter(const std::string& axes) { return axes.size() > 1 ? 'e' : 'i'; }
const char* percent_sign(bool is_percent) { return is_percent ? "%" : ""; }

//--- Range bounds of rand, cut and normalize ------------------------------------------

struct Bound {
  // Either a plain value or, with is_percent, a number of percent that means nothing until of() is
  // given an image.
  double value = 0;
  bool is_percent = false;
  // The bound for one image: a percentage of its own range.
  float of(const Image& img) const {
    return static_cast<float>(is_percent ? value_of_percent(img, value) : value);
  }
};

// What read_range hands to rand, cut and normalize. With is_image set, lo and hi already hold that
// image's minimum and maximum as plain values, and index serves the message.
struct Range {
  Bound lo, hi;
  bool is_valid = false;
  bool is_image = false;  // the range of one image, given alone
  unsigned int index = 0;
};

// One field of "lo,hi": an image reference (its minimum for the first
// bound, its maximum for the second), a percentage or a value.
bool read_bound(Command& c, const char* field, bool is_first, Bound& bound) {
  unsigned int index = 0;
  // Image references are tried first, and resolve at once to a plain value. The result is then the
  // same for every selected image, unlike a percentage.
  if (read_image_reference(c, field, index)) {
    const Image& img = c.images[index];
    bound.value = is_first ? img.min() : img.max();
    bound.is_percent = false;
    return true;
  }
  char sign = 0;
  if (scan(field, "%lf%c", &bound.value, &sign) && sign == '%') {
    bound.is_percent = true;
    return true;
  }
  // The failed attempt above may have written to bound.value, so the plain form scans the field
  // again from its start.
  bound.is_percent = false;
  return scan(field, "%lf", &bound.value);
}

Range read_range(Command& c, const char* argument) {
  Range r;
  char first[256] = {}, second[256] = {};
  // The widths of 255 leave room for the terminating zero in the 256-byte buffers. A comma is not
  // in the accepted set, so it can only separate: "10%,200" gives lo = 10 percent and hi = 200.
  if (scan(argument, "%255[][a-zA-Z0-9_.eE%+-],%255[][a-zA-Z0-9_.eE%+-]", first, second) &&
      read_bound(c, first, true, r.lo) && read_bound(c, second, false, r.hi)) {
    r.is_valid = true;
    return r;
  }
  // A first field may have been accepted before the second failed, as in "5,?"; the reset drops
  // that 5 before the whole argument is tried as one image reference.
  r.lo = r.hi = Bound();
  if (read_image_reference(c, argument, r.index)) {
    const Image& img = c.images[r.index];
    // An empty image has no extremes: its range stays 0 to 0 but still counts as valid.
    if (!img.is_empty()) {
      double m = 0;
      r.hi.value = img.max_min(m);
      r.lo.value = m;
    }
    r.is_valid = r.is_image = true;
  }
  return r;
}

//--- fill, set ----------------------------------------------------------------------------

void fill_command(Command& c) {
  const char* const arg = c.argument(true);
  c.consume();
  double value = 0;
  unsigned int index = 0;
  // Tried from the narrowest form to the widest: number, image reference, then expression. The
  // last accepts whatever is left, which is why the argument is consumed up front.
  if (read_number(arg, value)) {
    c.print("Fill image%s with %g.", c.label(), value);
    const float v = static_cast<float>(value);
    for (unsigned int l = 0; l < c.selected_count(); ++l) {
      if (c.is_get) {
        Image result = c.selected(l).get_fill(v);
        c.store_result(l, result);
      } else {
        Image& img = c.selected(l);
        std::fill(img.data, img.data + img.size(), v);
      }
    }
  } else if (read_image_reference(c, arg, index)) {
    c.print("Fill image%s with values from image [%u].", c.label(), index);
    const Image source = operand_image(c, index);
    for (unsigned int l = 0; l < c.selected_count(); ++l) {
      Image result = c.selected(l).get_fill(source, true);
      c.store_result(l, result);
    }
  } else {
    // An expression or a list of values, without its enclosing quotes.
    std::string shown = c.shown(arg), expression = arg;
    // Strips one pair of quotes from both the message text and the expression: 'x+y' becomes x+y.
    // The size test keeps a lone quote from counting as both ends.
    for (std::string* s : {&shown, &expression})
      if (s->size() >= 2 && s->front() == '\'' && s->back() == '\'') *s = s->substr(1, s->size() - 2);
    if (!expression.empty()) nuxa::decode_escape_codes(&expression[0]);
    c.print("Fill image%s with expression '%s'.", c.label(), shown.c_str());
    c.for_each_selected([&](Image& img, unsigned int) {
      img.fill_from_expression(expression.c_str(), true, true, &c.images, &c.images, "fill", nullptr);
    });
  }
}

// A coordinate of `set`: a value or a percentage of (size - 1), rounded in
// single precision.
struct Coordinate {
  double value = 0;
  bool is_percent = false;
  int of(unsigned int size) const {
    const float v = static_cast<float>(is_percent ? coordinate_of_percent(size, value) : value);
    // Halves round upwards: 50% of a size of 100 is 49.5, which becomes 50, and -0.5 becomes 0.
    // Saturation keeps huge values within int instead of overflowing in the conversion.
    return kelm::cast_saturate<int>(std::floor(v + 0.5f));
  }
};

void set_command(Command& c) {
  const char* const arg = c.argument();
#define NUXA_FIELD ",%255[0-9.eE%+-]"
  double value = 0;
  char f[4][256] = {};
  int count = -1;
  // Formats go from no coordinate to four, which relies on scan accepting a format only when it
  // covers the whole argument. Otherwise "%lf" would match every input and the coordinates would
  // be lost.
  if (scan(arg, "%lf", &value))
    count = 0;
  else if (scan(arg, "%lf" NUXA_FIELD, &value, f[0]))
    count = 1;
  else if (scan(arg, "%lf" NUXA_FIELD NUXA_FIELD, &value, f[0], f[1]))
    count = 2;
  else if (scan(arg, "%lf" NUXA_FIELD NUXA_FIELD NUXA_FIELD, &value, f[0], f[1], f[2]))
    count = 3;
  else if (scan(arg, "%lf" NUXA_FIELD NUXA_FIELD NUXA_FIELD NUXA_FIELD, &value, f[0], f[1], f[2], f[3]))
    count = 4;
#undef NUXA_FIELD
  // Coordinates not given keep the default of 0, so "7,50%" sets the value at the middle x with y,
  // z and channel 0.
  Coordinate xyzc[4];
  // Setting count to -1 also ends the loop, and shares the error path of an argument that matched
  // no format.
  for (int k = 0; k < count; ++k)
    if (!read_number_or_percent(f[k], xyzc[k].value, xyzc[k].is_percent)) count = -1;
  if (count < 0) c.invalid_argument();
  c.consume();
  c.print("Set value %g in image%s, at coordinates (%g%s,%g%s,%g%s,%g%s).", value, c.label(), xyzc[0].value,
          percent_sign(xyzc[0].is_percent), xyzc[1].value, percent_sign(xyzc[1].is_percent), xyzc[2].value,
          percent_sign(xyzc[2].is_percent), xyzc[3].value, percent_sign(xyzc[3].is_percent));
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    Image& img = c.selected(l);
    // Worked out anew for each image, since a percentage depends on that image's own dimensions.
    const int x = xyzc[0].of(img.width), y = xyzc[1].of(img.height), z = xyzc[2].of(img.depth),
              ch = xyzc[3].of(img.spectrum);
    if (c.is_get) {
      Image result = img.get_set_value(x, y, z, ch, value);
      // In place, a point outside the image changes nothing. The signs are tested before the
      // casts, as a negative int would turn into a large unsigned number.
      c.store_result(l, result);
    } else if (x >= 0 && y >= 0 && z >= 0 && ch >= 0 && static_cast<unsigned int>(x) < img.width &&
               static_cast<unsigned int>(y) < img.height && static_cast<unsigned int>(z) < img.depth &&
               static_cast<unsigned int>(ch) < img.spectrum) {
      img(x, y, z, ch) = static_cast<float>(value);
    }
  }
}

//--- rand, round, cut, normalize, threshold -------------------------------------------------

// The message of a range: its two bounds as written, or an image's range.
void print_range(Command& c, const Range& r, const char* bounds_message, const char* image_message) {
  // The same four values go to each image message; one without a conversion for the index, as
  // those of cut and normalize, simply leaves the last one unused, as printf formatting allows.
  if (r.is_image)
    c.print(image_message, c.label(), r.lo.value, r.hi.value, static_cast<int>(r.index));
  else
    c.print(bounds_message, c.label(), r.lo.value, percent_sign(r.lo.is_percent), r.hi.value,
            percent_sign(r.hi.is_percent));
}

void rand_command(Command& c) {
  const Range r = read_range(c, c.argument(true));
  if (!r.is_valid) c.invalid_argument();
  c.consume();
  print_range(c, r, "Fill image%s with random values, in range [%g%s,%g%s].",
              "Fill image%s with random values, in range [%g,%g] from image [%d].");
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const Image& img = c.selected(l);
    // Percentages are taken from the image's present values, before store_result puts the random
    // ones in place.
    Image result = img.get_rand(r.lo.of(img), r.hi.of(img));
    c.store_result(l, result);
  }
}

void round_command(Command& c) {
  const char* const arg = c.argument();
  double value = 1;
  int type = 0;
  // Accepts "2.5" or "2,1", the latter rounding forward to multiples of 2. The type has to lie in
  // -1 to 1 because type + 1 indexes the three names below.
  if ((scan(arg, "%lf", &value) || scan(arg, "%lf,%d", &value, &type)) && value >= 0 && type >= -1 && type <= 1) {
    c.consume();
  } else {
    // A rejected argument may have left its numbers here. The defaults return, and the argument
    // stays unconsumed.
    value = 1;
    type = 0;
  }
  static const char* const types[] = {"backward", "nearest", "forward"};
  c.print("Round values of image%s by %g and %s rounding.", c.label(), value, types[type + 1]);
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    Image result = c.selected(l).get_round(value, type);
    c.store_result(l, result);
  }
}

void cut_command(Command& c) {
  const Range r = read_range(c, c.argument(true));
  // Without a usable range the images stay as they are and the argument is not consumed.
  if (!r.is_valid) {
    c.print("Cut image%s in interactive mode (skipped, no display %s).", c.label(), "support");
    return;
  }
  c.consume();
  print_range(c, r, "Cut image%s in range [%g%s,%g%s].", "Cut image%s in range [%g,%g].");
  // In place: a cut of a large image allocates nothing.
  c.for_each_selected([&](Image& img, unsigned int) {
    // Both bounds are fixed before the first write, so percentages refer to the original range.
    // They are also put in order: "200,10" cuts to 10 through 200. A NaN fails both comparisons
    // below and stays NaN.
    const float a = r.lo.of(img), b = r.hi.of(img), lo = a < b ? a : b, hi = a < b ? b : a;
    for (float *p = img.data, *const pe = img.data + img.size(); p < pe; ++p) {
      const float v = *p;
      *p = v < lo ? lo : v > hi ? hi : v;
    }
  });
}

void normalize_command(Command& c) {
  const Range r = read_range(c, c.argument(true));
  if (!r.is_valid) c.invalid_argument();
  c.consume();
  print_range(c, r, "Normalize image%s in range [%g%s,%g%s].", "Normalize image%s in range [%g,%g].");
  // Both bounds are computed before normalize changes the values. They are passed in the order
  // written, not sorted as in cut.
  c.for_each_selected([&](Image& img, unsigned int) { img.normalize(r.lo.of(img), r.hi.of(img)); });
}

void threshold_command(Command& c) {
  const char* const arg = c.argument();
  double value = 0;
  unsigned int soft = 0;
  char sign = 0;
  bool is_percent = false, is_valid = false;
  // Four forms: "10", "10%", "10,1" and "10%,1". The last number selects soft thresholding and may
  // only be 0 or 1; anything else leaves is_valid false, and the command is skipped with its
  // argument unconsumed.
  if (scan(arg, "%lf", &value)) {
    is_valid = true;
  } else if (scan(arg, "%lf%c", &value, &sign) && sign == '%') {
    is_valid = is_percent = true;
  } else if (scan(arg, "%lf,%u", &value, &soft)) {
    is_valid = soft <= 1;
  } else if (scan(arg, "%lf%c,%u", &value, &sign, &soft) && sign == '%') {
    is_valid = soft <= 1;
    is_percent = true;
  }
  if (!is_valid) {
    c.print("Threshold image%s in interactive mode (skipped, no display %s).", c.label(), "support");
    return;
  }
  c.consume();
  c.print("%s-threshold image%s by %g%s.", soft ? "Soft" : "Hard", c.label(), value, percent_sign(is_percent));
  c.for_each_selected([&](Image& img, unsigned int) {
    // Computed once per image, before the loops overwrite the values it derives from. An empty
    // image has no range to take a percentage of, and its loops run zero times.
    const float t = static_cast<float>(is_percent && !img.is_empty() ? value_of_percent(img, value) : value);
    float* const end = img.data + img.size();
    if (soft) {
      // Soft mode shrinks values towards zero by t: with t = 10, 15 gives 5, -12 gives -2 and 3
      // gives 0.
      for (float* p = img.data; p < end; ++p) *p = *p >= t ? *p - t : *p <= -t ? *p + t : 0.0f;
    } else {
      // Hard mode yields a mask: with t = 10, 10 gives 1 and 9.9 gives 0.
      for (float* p = img.data; p < end; ++p) *p = *p >= t ? 1.0f : 0.0f;
    }
  });
}

//--- cumulate ------------------------------------------------------------------------------------

void cumulate_command(Command& c) {
  std::string axes;
  // The argument is consumed only if it reads as axes; otherwise it is left alone and the call at
  // the end passes 0 instead of an axis letter.
  if (read_axes(c.argument(), axes)) {
    c.consume();
    const std::string shown = c.shown(axes.c_str());
    c.print("Cumulate values of image%s along the '%s'-ax%cs.", c.label(), shown.c_str(), axis_letter(axes));
    for (unsigned int l = 0; l < c.selected_count(); ++l) {
      if (c.is_get) {
        Image result = c.selected(l).get_cumulate(axes.c_str());
        c.store_result(l, result);
      } else {
        // Each pass works on the sums left by the one before: "xy" accumulates along x, then
        // accumulates those sums along y.
        for (const char axis : axes) c.selected(l).cumulate(axis);
      }
    }
    return;
  }
  c.print("Cumulate values of image%s.", c.label());
  c.for_each_selected([](Image& img, unsigned int) { img.cumulate(0); });
}

}  // namespace

Command_family value_commands() {
  // Static, so the entries outlive this call.
  static const Command_entry table[] = {
      {"fill", &fill_command, 0},           {"set", &set_command, 0},       {"rand", &rand_command, 0},
      {"round", &round_command, 0},         {"cut", &cut_command, 0},       {"normalize", &normalize_command, 0},
      {"threshold", &threshold_command, 0}, {"cumulate", &cumulate_command, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
