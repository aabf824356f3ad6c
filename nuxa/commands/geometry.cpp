// Geometry commands: crop, autocrop, columns, rows, slices, channels,
// mirror, permute, rotate, shift, warp, unroll, discard, split and append.
// They read and check their arguments, resolve percentages per image, print
// their messages and call the library's geometric transforms.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/convert.h"
#include "kelm/core/exception.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

const char* const boundary_names[] = {"dirichlet", "neumann", "periodic", "mirror"};
const char* const interpolation_names[] = {"nearest-neighbor", "linear", "cubic"};

// The characters of a numeric field ("%255[0-9.eE%+-]").
const char* const numeric_field = "%255[0-9.eE%+-]";

inline const char* percent_sign(bool is_percent) { return is_percent ? "%" : ""; }
// 'i' for one letter ("axis"), 'e' for more ("axes").
inline char axis_letter(const char* axes) { return std::strlen(axes) < 2 ? 'i' : 'e'; }

// A number, or a number directly followed by '%', read as a float.
struct Value {
  float value = 0;
  bool is_percent = false;
};

bool read_value(const char* text, Value& v) {
  char sign = 0;
  if (scan(text, "%f", &v.value)) {
    v.is_percent = false;
    return true;
  }
  if (scan(text, "%f%c", &v.value, &sign) && sign == '%') {
    v.is_percent = true;
    return true;
  }
  return false;
}

// A double as a float; values beyond the float range become infinities.
float narrowed(double v) {
  if (v > FLT_MAX) return INFINITY;
  if (v < -FLT_MAX) return -INFINITY;
  return static_cast<float>(v);
}

// The size of an image along axis 0 to 3 (x, y, z, c).
unsigned int axis_size(const Image& img, unsigned int axis) {
  return axis == 0 ? img.width : axis == 1 ? img.height : axis == 2 ? img.depth : img.spectrum;
}

// The last index along an axis of size n (-1 when it is empty).
int last_index(unsigned int n) { return kelm::cast_saturate<int>(static_cast<std::int64_t>(n) - 1); }

// An index from a coordinate: a percentage of size - 1, then floor(v + 0.5).
// A coordinate that is no number lies outside the image: an infinite one on
// its own side (also as a percentage of an axis of one value, where 0 x inf
// has no value), NaN just before the first index (-1, so that a range to a
// NaN end stays small).
int coordinate_index(double v, bool is_percent, unsigned int size) {
  if (std::isnan(v)) return -1;
  double t = is_percent ? coordinate_of_percent(size, v) : v;
  if (std::isnan(t)) t = v;
  return rounded(t);
}
int coordinate_index(const Value& v, unsigned int size) { return coordinate_index(v.value, v.is_percent, size); }

// The texts between the commas of text (one empty field for an empty text).
std::vector<std::string> comma_fields(const char* text) {
  std::vector<std::string> fields;
  const char* p = text;
  for (;;) {
    const char* const comma = std::strchr(p, ',');
    if (!comma) {
      fields.emplace_back(p);
      return fields;
    }
    fields.emplace_back(p, static_cast<std::size_t>(comma - p));
    p = comma + 1;
  }
}

// Runs the operation on every selected image: in place, or with '+' as a
// computed copy appended at the end.
template<typename Get, typename In_place> void apply(Command& c, Get get, In_place in_place) {
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    if (c.is_get) {
      Image res = get(static_cast<const Image&>(c.selected(l)));
      c.store_result(l, res);
    } else {
      in_place(c.selected(l));
    }
  }
}

//--- crop, autocrop ------------------------------------------------------------------------

void crop(Command& c) {
  const char* const arg = c.argument();
  // Forms of 2, 4, 6 and 8 coordinates, each without then with a boundary.
  const std::vector<std::string> fields = comma_fields(arg);
  Value v[8];
  unsigned int n = 0, boundary = 0;
  for (unsigned int m = 2; m <= 8 && !n; m += 2) {
    if (fields.size() != m && fields.size() != m + 1) continue;
    bool is_valid = true;
    for (unsigned int k = 0; k < m && is_valid; ++k)
      is_valid = fields[k].size() <= 63 && fields[k].find_first_not_of("0123456789.eE%+-") == std::string::npos &&
                 read_value(fields[k].c_str(), v[k]);
    if (is_valid && fields.size() == m + 1) is_valid = scan(fields[m].c_str(), "%u", &boundary) && boundary <= 3;
    if (is_valid) n = m;
    else boundary = 0;
  }
  if (!n) {
    c.print("Crop image%s in interactive mode (skipped, no display %s).", c.label(), "support");
    return;
  }
  const char* const bname = boundary_names[boundary];
  const auto p = [&](unsigned int k) { return percent_sign(v[k].is_percent); };
  const auto g = [&](unsigned int k) { return static_cast<double>(v[k].value); };
  switch (n) {
    case 2:
      c.print("Crop image%s with coordinates (%g%s) - (%g%s) and %s boundary conditions.", c.label(), g(0), p(0),
              g(1), p(1), bname);
      break;
    case 4:
      c.print("Crop image%s with coordinates (%g%s,%g%s) - (%g%s,%g%s) and %s boundary conditions.", c.label(), g(0),
              p(0), g(1), p(1), g(2), p(2), g(3), p(3), bname);
      break;
    case 6:
      c.print("Crop image%s with coordinates (%g%s,%g%s,%g%s) - (%g%s,%g%s,%g%s) and %s boundary conditions.",
              c.label(), g(0), p(0), g(1), p(1), g(2), p(2), g(3), p(3), g(4), p(4), g(5), p(5), bname);
      break;
    default:
      c.print("Crop image%s with coordinates (%g%s,%g%s,%g%s,%g%s) - (%g%s,%g%s,%g%s,%g%s) and %s boundary "
              "conditions.",
              c.label(), g(0), p(0), g(1), p(1), g(2), p(2), g(3), p(3), g(4), p(4), g(5), p(5), g(6), p(6), g(7),
              p(7), bname);
      break;
  }
  c.consume();
  const unsigned int axes = n / 2;
  // The box of one image: the named axes from the coordinates, the others whole.
  const auto box_of = [&](const Image& img, int box[8]) {
    for (unsigned int a = 0; a < 4; ++a) {
      const unsigned int size = axis_size(img, a);
      box[a] = a < axes ? coordinate_index(v[a], size) : 0;
      box[4 + a] = a < axes ? coordinate_index(v[axes + a], size) : last_index(size);
    }
  };
  apply(
      c,
      [&](const Image& img) {
        int b[8];
        box_of(img, b);
        return img.get_crop(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], boundary);
      },
      [&](Image& img) {
        int b[8];
        box_of(img, b);
        img.crop(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], boundary);
      });
}

void autocrop(Command& c) {
  const char* const arg = c.argument();
  char colour_text[4096] = {};
  const bool has_colour = scan(arg, "%4095[0-9.,eEinfa+-]", colour_text);
  if (has_colour) {
    // Read once into a one-value vector: a text that is no value list fails here.
    Image(1, 1, 1, 1, 0.0f).fill_from_expression(colour_text, true, false, nullptr, nullptr, "fill", nullptr);
    c.print("Auto-crop image%s by vector '%s'.", c.label(), c.shown(colour_text));
    c.consume();
  } else {
    c.print("Auto-crop image%s.", c.label());
  }
  // The colour of one image: one value per channel, the values repeated.
  const auto colour_of = [&](const Image& img) {
    Image colour(img.spectrum, 1, 1, 1, 0.0f);
    if (has_colour) colour.fill_from_expression(colour_text, true, false, nullptr, nullptr, "fill", nullptr);
    return colour;
  };
  apply(
      c, [&](const Image& img) { return img.get_autocrop(has_colour ? colour_of(img) : Image()); },
      [&](Image& img) {
        if (!has_colour) {
          img.autocrop(Image(), "zyx");  // the library picks the border colour
          return;
        }
        const Image colour = colour_of(img);
        if (img.spectrum == 1) img.autocrop(colour[0], "czyx");
        else img.autocrop(colour, "zyx");
      });
}

//--- columns, rows, slices, channels ----------------------------------------------------------

// One end of the kept range: a number, a percentage, or a reference (the
// last index of the referenced image along the axis).
bool read_range_end(Command& c, const char* field, unsigned int axis, double& value, bool& is_percent) {
  unsigned int ind = 0;
  if (*field == '[') {
    if (!read_image_reference(c, field, ind)) return false;
    value = last_index(axis_size(c.images[ind], axis));
    is_percent = false;
    return true;
  }
  return read_number_or_percent(field, value, is_percent);
}

void keep_range(Command& c, unsigned int axis) {
  const char* const arg = c.argument(true);
  char f0[256] = {}, f1[256] = {};
  const bool is_one = scan(arg, "%255[][a-zA-Z0-9_.eE%+-]", f0);
  double v0 = 0, v1 = 0;
  bool p0 = false, p1 = false;
  if (!(is_one || scan(arg, "%255[][a-zA-Z0-9_.eE%+-],%255[][a-zA-Z0-9_.eE%+-]", f0, f1)) ||
      !read_range_end(c, f0, axis, v0, p0) || (!is_one && !read_range_end(c, f1, axis, v1, p1)))
    c.invalid_argument();
  if (is_one) {
    v1 = v0;
    p1 = p0;
  }
  const char* const s0 = percent_sign(p0);
  const char* const s1 = percent_sign(p1);
  if (is_one) {
    c.print(axis == 0   ? "Keep column %g%s of image%s."
            : axis == 1 ? "Keep rows %g%s of image%s."
            : axis == 2 ? "Keep slice %g%s of image%s."
                        : "Keep channel %g%s of image%s.",
            v0, s0, c.label());
  } else {
    c.print(axis == 0   ? "Keep columns %g%s...%g%s of image%s."
            : axis == 1 ? "Keep rows %g%s...%g%s of image%s."
            : axis == 2 ? "Keep slices %g%s...%g%s of image%s."
                        : "Keep channels %g%s...%g%s of image%s.",
            v0, s0, v1, s1, c.label());
  }
  c.consume();
  const auto ends = [&](const Image& img, int& a, int& b) {
    const unsigned int size = axis_size(img, axis);
    a = coordinate_index(v0, p0, size);
    b = coordinate_index(v1, p1, size);
  };
  apply(
      c,
      [&](const Image& img) {
        int a = 0, b = 0;
        ends(img, a, b);
        int box[8] = {0, 0, 0, 0, last_index(img.width), last_index(img.height), last_index(img.depth),
                      last_index(img.spectrum)};
        box[axis] = a;
        box[4 + axis] = b;
        return img.get_crop(box[0], box[1], box[2], box[3], box[4], box[5], box[6], box[7], 0);
      },
      [&](Image& img) {
        int a = 0, b = 0;
        ends(img, a, b);
        if (axis == 0) img.columns(a, b);
        else if (axis == 1) img.rows(a, b);
        else if (axis == 2) img.slices(a, b);
        else img.channels(a, b);
      });
}

void columns(Command& c) { keep_range(c, 0); }
void rows(Command& c) { keep_range(c, 1); }
void slices(Command& c) { keep_range(c, 2); }
void channels(Command& c) { keep_range(c, 3); }

//--- mirror, permute, rotate, shift, warp, unroll -------------------------------------------------

void mirror(Command& c) {
  const char* const axes = c.argument();
  if (!*axes || std::strspn(axes, "xyzc") != std::strlen(axes)) c.invalid_argument();
  c.print("Mirror image%s along the '%s'-ax%cs.", c.label(), c.shown(axes), axis_letter(axes));
  c.consume();
  apply(
      c, [&](const Image& img) { return img.get_mirror(axes); },
      [&](Image& img) {
        for (const char* a = axes; *a; ++a) img.mirror(*a);
      });
}

void permute(Command& c) {
  const char* const order = c.argument();
  c.print("Permute axes of image%s, with permutation '%s'.", c.label(), c.shown(order));
  c.consume();
  apply(
      c, [&](const Image& img) { return img.get_permute_axes(order); },
      [&](Image& img) { img.permute_axes(order); });
}

void rotate(Command& c) {
  const char* const arg = c.argument();
  const std::string F(numeric_field);
  float angle = 0, u = 0, v = 0, w = 0, cz = 0;
  unsigned int interpolation = 1, boundary = 0;
  char tx[256] = {}, ty[256] = {}, tz[256] = {};
  Value cx, cy, z;
  // 1: 2D, 2: 2D about a centre, 3: 3D, 4: 3D about a centre.
  int form = 0;
  if (scan(arg, "%f", &angle) || scan(arg, "%f,%u", &angle, &interpolation) ||
      scan(arg, "%f,%u,%u", &angle, &interpolation, &boundary))
    form = 1;
  else if (scan(arg, ("%f,%u,%u," + F + "," + F).c_str(), &angle, &interpolation, &boundary, tx, ty) &&
           read_value(tx, cx) && read_value(ty, cy))
    form = 2;
  if (!form || interpolation > 2 || boundary > 3) {
    form = 0;
    if (scan(arg, ("%f,%f,%f,%f,%u,%u," + F + "," + F + "," + F).c_str(), &u, &v, &w, &angle, &interpolation,
             &boundary, tx, ty, tz)) {
      if (read_value(tx, cx) && read_value(ty, cy) && read_value(tz, z) && !z.is_percent) form = 4;
    } else if (scan(arg, "%f,%f,%f,%f,%u,%u", &u, &v, &w, &angle, &interpolation, &boundary)) {
      form = 3;
    }
    if (!form || interpolation > 2 || boundary > 3) c.invalid_argument();
    cz = z.value;
  }
  const char* const iname = interpolation_names[interpolation];
  const char* const bname = boundary_names[boundary];
  const double dcx = cx.value, dcy = cy.value, dcz = cz;
  switch (form) {
    case 1:
      c.print("Rotate image%s of %g deg., with %s interpolation and %s boundary conditions.", c.label(),
              static_cast<double>(angle), iname, bname);
      break;
    case 2:
      c.print("Rotate image%s of %g deg., with %s interpolation, %s boundary conditions and center at (%g%s,%g%s).",
              c.label(), static_cast<double>(angle), iname, bname, dcx, percent_sign(cx.is_percent), dcy,
              percent_sign(cy.is_percent));
      break;
    case 3:
      c.print("Rotate image%s around axis (%g,%g,%g) with angle %g deg., %s interpolation and %s boundary "
              "conditions.",
              c.label(), static_cast<double>(u), static_cast<double>(v), static_cast<double>(w),
              static_cast<double>(angle), iname, bname);
      break;
    default:
      c.print("Rotate image%s around axis (%g,%g,%g) with angle %g deg., %s interpolation, %s boundary conditions "
              "and center at (%g%s,%g%s,%g%s).",
              c.label(), static_cast<double>(u), static_cast<double>(v), static_cast<double>(w),
              static_cast<double>(angle), iname, bname, dcx, percent_sign(cx.is_percent), dcy,
              percent_sign(cy.is_percent), dcz, "");
      break;
  }
  c.consume();
  // The centre of one image: percentages of width - 1 and height - 1, kept as floats.
  const auto centre_x = [&](const Image& img) {
    return cx.is_percent ? narrowed(coordinate_of_percent(img.width, cx.value)) : cx.value;
  };
  const auto centre_y = [&](const Image& img) {
    return cy.is_percent ? narrowed(coordinate_of_percent(img.height, cy.value)) : cy.value;
  };
  apply(
      c,
      [&](const Image& img) {
        if (form == 1) return img.get_rotate(angle, interpolation, boundary);
        if (form == 2) return img.get_rotate(angle, centre_x(img), centre_y(img), interpolation, boundary);
        if (form == 3) return img.get_rotate(u, v, w, angle, interpolation, boundary);
        return img.get_rotate(u, v, w, angle, centre_x(img), centre_y(img), cz, interpolation, boundary);
      },
      [&](Image& img) {
        if (form == 1) img.rotate(angle, interpolation, boundary);
        else if (form == 2) img.rotate(angle, centre_x(img), centre_y(img), interpolation, boundary);
        else if (form == 3) img.rotate(u, v, w, angle, interpolation, boundary);
        else img.rotate(u, v, w, angle, centre_x(img), centre_y(img), cz, interpolation, boundary);
      });
}

void shift(Command& c) {
  const char* const arg = c.argument();
  const std::string F(numeric_field), F4 = F + "," + F + "," + F + "," + F;
  char t[4][256] = {};
  unsigned int boundary = 0, interpolation = 0, count = 0;
  if (scan(arg, F.c_str(), t[0])) count = 1;
  else if (scan(arg, (F + "," + F).c_str(), t[0], t[1])) count = 2;
  else if (scan(arg, (F + "," + F + "," + F).c_str(), t[0], t[1], t[2])) count = 3;
  else if (scan(arg, F4.c_str(), t[0], t[1], t[2], t[3])) count = 4;
  else if (scan(arg, (F4 + ",%u").c_str(), t[0], t[1], t[2], t[3], &boundary)) count = 4;
  else if (scan(arg, (F4 + ",%u,%u").c_str(), t[0], t[1], t[2], t[3], &boundary, &interpolation)) count = 4;
  Value d[4];
  bool is_valid = count > 0 && boundary <= 3 && interpolation <= 1;
  for (unsigned int k = 0; k < count && is_valid; ++k) is_valid = read_value(t[k], d[k]);
  if (!is_valid) c.invalid_argument();
  c.print("Shift image%s by displacement vector (%g%s,%g%s,%g%s,%g%s), %s boundary conditions and %s "
          "interpolation.",
          c.label(), static_cast<double>(d[0].value), percent_sign(d[0].is_percent), static_cast<double>(d[1].value),
          percent_sign(d[1].is_percent), static_cast<double>(d[2].value), percent_sign(d[2].is_percent),
          static_cast<double>(d[3].value), percent_sign(d[3].is_percent), boundary_names[boundary],
          interpolation_names[interpolation]);
  c.consume();
  // Offsets of one image: percentages of the full size of each axis.
  const auto offset = [&](const Image& img, unsigned int a) {
    return d[a].is_percent ? narrowed(size_of_percent(axis_size(img, a), d[a].value)) : d[a].value;
  };
  const bool is_interpolated = interpolation != 0;
  apply(
      c,
      [&](const Image& img) {
        return img.get_shift(offset(img, 0), offset(img, 1), offset(img, 2), offset(img, 3), boundary,
                             is_interpolated);
      },
      [&](Image& img) {
        img.shift(offset(img, 0), offset(img, 1), offset(img, 2), offset(img, 3), boundary, is_interpolated);
      });
}

void warp(Command& c) {
  const char* const arg = c.argument(true);
  const std::string R("[%255[a-zA-Z0-9_.%+-]]");
  char reference[256] = {}, close = 0;
  unsigned int mode = 0, interpolation = 1, boundary = 1, ind = 0;
  float nb_frames = 1;
  const bool is_form =
      (scan(arg, "[%255[a-zA-Z0-9_.%+-]%c", reference, &close) && close == ']') ||
      scan(arg, (R + ",%u").c_str(), reference, &mode) ||
      scan(arg, (R + ",%u,%u").c_str(), reference, &mode, &interpolation) ||
      scan(arg, (R + ",%u,%u,%u").c_str(), reference, &mode, &interpolation, &boundary) ||
      scan(arg, (R + ",%u,%u,%u,%f").c_str(), reference, &mode, &interpolation, &boundary, &nb_frames);
  if (!is_form || mode > 3 || interpolation > 2 || boundary > 3 || !(nb_frames >= 0.5f) ||
      !read_image_reference(c, (std::string("[") + reference + "]").c_str(), ind))
    c.invalid_argument();
  const int N = rounded(nb_frames);
  const Image field = operand_image(c, ind);
  const char* const direction = mode == 3 ? "forward" : "backward";
  const char* const kind = mode % 2 ? "relative" : "absolute";
  if (N > 1)
    c.print("Warp image%s with %s-%s displacement field [%u], %s interpolation, %s boundary conditions and %d "
            "frames.",
            c.label(), direction, kind, ind, interpolation_names[interpolation], boundary_names[boundary], N);
  else
    c.print("Warp image%s with %s-%s displacement field [%u], %s interpolation, %s boundary conditions.", c.label(),
            direction, kind, ind, interpolation_names[interpolation], boundary_names[boundary]);
  c.consume();
  if (N == 1) {
    apply(
        c, [&](const Image& img) { return img.get_warp(field, mode, interpolation, boundary); },
        [&](Image& img) { img.warp(field, mode, interpolation, boundary); });
    return;
  }
  // Frame f is the image warped by the field times (f + 1) / N: the last
  // frame is the whole warp. In place the frames take the image's place.
  unsigned int offset = 0;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int at = c.selection[l] + offset;
    Images frames(static_cast<unsigned int>(N));
    for (int f = 0; f < N; ++f) {
      kelm::test_abort();  // millions of frames take long: the run can be cancelled
      c.images[at]
          .get_warp(field * static_cast<float>((f + 1.0) / N), mode, interpolation, boundary)
          .move_to(frames[static_cast<unsigned int>(f)]);
    }
    const Text marked = c.image_names[at].get_mark_copy();
    if (c.is_get) {
      frames.move_to(c.images, c.images.width);
      for (int f = 0; f < N; ++f) c.image_names.insert(marked);
      continue;
    }
    frames.back().move_to(c.images[at]);
    frames.remove(static_cast<unsigned int>(N - 1));
    frames.move_to(c.images, at);
    for (int f = 1; f < N; ++f) c.image_names.insert(marked, at);
    offset += static_cast<unsigned int>(N - 1);
  }
}

void unroll(Command& c) {
  const char* const arg = c.argument();
  char axis = 'y';
  if (arg[0] && !arg[1] && std::strchr("xyzc", arg[0])) {
    axis = arg[0];
    c.consume();
  }
  c.print("Unroll image%s along the '%c'-axis.", c.label(), axis);
  apply(
      c, [&](const Image& img) { return img.get_unroll(axis); },
      [&](Image& img) {
        const uint64 n = img.size();
        if (!n) return;
        // One size holds the whole count: the library refuses 2^32 values or more.
        if (n > 0xFFFFFFFFULL) (void)img.get_unroll(axis);
        const unsigned int m = static_cast<unsigned int>(n);
        img.width = axis == 'x' ? m : 1;
        img.height = axis == 'y' ? m : 1;
        img.depth = axis == 'z' ? m : 1;
        img.spectrum = axis == 'c' ? m : 1;
      });
}

//--- discard --------------------------------------------------------------------------------------

// A value sequence of n values read from text into a row (values only, no
// expression); false when the text is empty or no list of values.
bool read_sequence(const char* text, unsigned int n, Image& values) {
  if (!*text || !n) return false;
  Image(n, 1, 1, 1, 0.0f).move_to(values);
  try {
    values.fill_from_expression(text, true, false, nullptr, nullptr, "fill", nullptr);
  } catch (KelmException&) {
    values.assign();
    return false;
  }
  return true;
}

unsigned int comma_count(const char* text) {
  unsigned int n = 0;
  for (const char* p = text; *p; ++p) n += *p == ',';
  return n;
}

void discard(Command& c) {
  const char* const arg = c.argument();
  std::string axes;
  char axes_text[256] = {}, comma = 0;
  Image values;
  if (read_axes(arg, axes)) {
    // Neighbouring duplicates along each letter in turn.
    c.print("Discard neighboring duplicate values along '%s'-ax%cs, in image%s.", axes.c_str(),
            axis_letter(axes.c_str()), c.label());
    c.consume();
    apply(
        c, [&](const Image& img) { return img.get_discard(axes.c_str()); },
        [&](Image& img) {
          for (const char a : axes) img.discard(a);
        });
    return;
  }
  if (kelm::locked_sscanf(arg, "%255[xyzc]%c", axes_text, &comma) == 2 && comma == ',') {
    // A value sequence removed along each letter in turn; it must read.
    axes = axes_text;
    const char* const list = arg + axes.size() + 1;
    if (!read_sequence(list, comma_count(list) + 1, values)) c.invalid_argument();
    const char* const shown = c.shown(arg);
    const char* const shown_values = std::strchr(shown, ',');
    const std::string values_text = shown_values ? shown_values + 1 : "";
    c.print("Discard sequence of values '%s' along '%s'-ax%cs, in image%s.", values_text.c_str(), axes.c_str(),
            axis_letter(axes.c_str()), c.label());
    c.consume();
    apply(
        c, [&](const Image& img) { return img.get_discard(values, axes.c_str()); },
        [&](Image& img) {
          for (const char a : axes) img.discard(values, a);
        });
    return;
  }
  // A value sequence over the whole buffer, or, when the argument is no
  // list of values, neighbouring duplicates and the argument runs next.
  if (read_sequence(arg, (*arg ? 1U : 0U) + comma_count(arg), values)) {
    c.print("Discard sequence of values '%s' in image%s.", c.shown(arg), c.label());
    c.consume();
    apply(
        c, [&](const Image& img) { return img.get_discard(values, static_cast<char>(0)); },
        [&](Image& img) { img.discard(values, static_cast<char>(0)); });
    return;
  }
  c.print("Discard neighboring duplicate values in image%s.", c.label());
  apply(
      c, [](const Image& img) { return img.get_discard(static_cast<char>(0)); },
      [](Image& img) { img.discard(static_cast<char>(0)); });
}

//--- split, append --------------------------------------------------------------------------------

// The pieces of img: cut along each letter of axes in turn (each piece of
// one letter cut again by the next), or in one cut when axes is empty.
template<typename Cut> Images cut_image(const Image& img, const std::string& axes, Cut cut) {
  Images pieces;
  if (axes.empty()) return cut(img, static_cast<char>(0));
  pieces.insert(img, Images::end_position, true);
  for (const char a : axes) {
    Images next;
    for (unsigned int k = 0; k < pieces.width; ++k) cut(pieces[k], a).move_to(next, next.width);
    pieces.assign();  // drops the view first: a move into a view would copy into the source
    next.move_to(pieces);
  }
  return pieces;
}

// Cuts every selected image along the letters of axes (in one flat cut when
// axes is empty) and puts the pieces in place; empty images are removed
// (skipped with '+').
template<typename Cut> void split_selected(Command& c, const std::string& axes, Cut cut) {
  std::int64_t offset = 0;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = static_cast<unsigned int>(c.selection[l] + offset);
    if (c.images[ind].is_empty()) {
      if (!c.is_get) {
        c.images.remove(ind);
        c.image_names.remove(ind);
        --offset;
      }
      continue;
    }
    Images pieces = cut_image(c.images[ind], axes, cut);
    place_pieces(c, ind, pieces, offset);
  }
}

void split(Command& c) {
  const char* const arg = c.argument();
  char axes_text[256] = {};
  float split_mode = 0;
  const bool has_mode = scan(arg, "%255[xyzc],%f", axes_text, &split_mode);
  if (has_mode || scan(arg, "%255[xyzc]", axes_text)) {
    const int n = has_mode ? rounded(split_mode) : -1;
    const char letter = axis_letter(axes_text);
    if (n > 0)
      c.print("Split image%s along the '%s'-ax%cs, into %g parts.", c.label(), axes_text, letter,
              static_cast<double>(n));
    else if (n == -1)
      c.print("Split image%s along the '%s'-ax%cs.", c.label(), axes_text, letter);
    else if (n < 0)
      c.print("Split image%s along the '%s'-ax%cs, into blocs of %g pixels.", c.label(), axes_text, letter,
              -static_cast<double>(n));
    else
      c.print("Split image%s along the '%s'-ax%cs, according to constant values.", c.label(), axes_text, letter);
    c.consume();
    split_selected(c, axes_text, [n](const Image& img, char a) { return img.get_split(a, n); });
    return;
  }
  if ((arg[0] == '+' || arg[0] == '-') && arg[1] == ',') {
    const bool is_keep = arg[0] == '+';
    const char* values_text = arg + 2;
    std::string axes;
    const std::size_t k = std::strspn(values_text, "xyzc");
    if (k && k <= 255 && values_text[k] == ',') {
      axes.assign(values_text, k);
      values_text += k + 1;
    }
    // An empty sequence would leave the separator undefined.
    if (!*values_text) c.invalid_argument();
    unsigned int count = 1;
    for (const char* p = values_text; *p; ++p) count += *p == ',';
    Image values(count, 1, 1, 1, 0.0f);
    values.fill_from_expression(values_text, true, false, nullptr, nullptr, "fill", nullptr);
    const char* const mode = is_keep ? "keep" : "discard";
    if (axes.empty())
      c.print("Split image%s in '%s' mode, according to value sequence '%s'.", c.label(), mode, c.shown(values_text));
    else
      c.print("Split image%s in '%s' mode along '%s'-ax%cs, according to value sequence '%s'.", c.label(), mode,
              axes.c_str(), axis_letter(axes.c_str()), c.shown(values_text));
    c.consume();
    split_selected(c, axes, [&](const Image& img, char a) { return img.get_split(values, a, is_keep); });
    return;
  }
  // No argument: runs of equal values of the flat buffer, as columns.
  c.print("Split image%s as constant one-column vectors.", c.label());
  split_selected(c, std::string(), [](const Image& img, char a) { return img.get_split(a, 0); });
}

void append(Command& c) {
  const char* const arg = c.argument(true);
  char axis = 0, close = 0, reference[256] = {};
  float centering = 0;
  unsigned int ind = 0;
  bool has_reference = false;
  bool is_valid = scan(arg, "%c", &axis) || scan(arg, "%c,%f", &axis, &centering);
  if (!is_valid) {
    has_reference = (scan(arg, "[%255[a-zA-Z0-9_.%+-]%c,%c", reference, &close, &axis) ||
                     scan(arg, "[%255[a-zA-Z0-9_.%+-]%c,%c,%f", reference, &close, &axis, &centering)) &&
                    close == ']';
    is_valid = has_reference;
  }
  if (!is_valid || !axis || !std::strchr("xyzc", axis) ||
      (has_reference && !read_image_reference(c, (std::string("[") + reference + "]").c_str(), ind)))
    c.invalid_argument();
  c.consume();
  const double alignment = centering;
  if (has_reference) {
    c.print("Append image [%u] to image%s, along the '%c'-axis, with alignment %g.", ind, c.label(), axis, alignment);
    const Image other = operand_image(c, ind);
    apply(
        c, [&](const Image& img) { return img.get_append(other, axis, centering); },
        [&](Image& img) { img.append(other, axis, centering); });
    return;
  }
  c.print("Append image%s along the '%c'-axis, with alignment %g.", c.label(), axis, alignment);
  const unsigned int n = c.selected_count();
  if (!n || (n == 1 && !c.is_get)) return;
  Images views;
  for (unsigned int l = 0; l < n; ++l)
    if (!c.selected(l).is_empty()) views.insert(c.selected(l), Images::end_position, true);
  Image res = views.get_append(axis, centering);
  views.assign();
  if (c.is_get) {
    c.append_image(res, c.image_names[c.selection[0]].get_mark_copy());
    return;
  }
  c.remove_selected(1, n - 1);
  res.move_to(c.images[c.selection[0]]);
}

}  // namespace

Command_family geometry_commands() {
  static const Command_entry table[] = {
      {"crop", &crop, 0},         {"autocrop", &autocrop, 0}, {"columns", &columns, 0}, {"rows", &rows, 0},
      {"slices", &slices, 0},     {"channels", &channels, 0}, {"mirror", &mirror, 0},   {"permute", &permute, 0},
      {"rotate", &rotate, 0},     {"shift", &shift, 0},       {"warp", &warp, 0},       {"unroll", &unroll, 0},
      {"split", &split, 0},       {"append", &append, 0},     {"discard", &discard, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
