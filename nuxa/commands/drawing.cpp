// Drawing commands that draw no geometric shape: text (the built-in fonts),
// plasma and mandelbrot (fractals) and image (one image drawn into others,
// optionally through a mask). Positions and colours follow the shared rules
// of drawing_arguments.h.
#include <algorithm>
#include <string>

#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "nuxa/commands/drawing_arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// An image reference; the closing bracket is read as a character (a literal
// ending a scan pattern would not be checked).
#define NUXA_REFERENCE_FORMAT "[%255[a-zA-Z0-9_.%+-]%c"
// Expands to string literals that the compiler joins with their neighbours, so every pattern stays
// one constant string.
#define FIELD_POS "," NUXA_POSITION_FORMAT

// The last index of an axis (-1 for an empty one).
int last_index(unsigned int size) { return kelm::cast_saturate<int>(static_cast<double>(size) - 1); }

// An image reference read as a text (without its brackets): true when it
// names exactly one image.
bool reference_index(Command& c, const char* reference, unsigned int& index) {
  // The scan patterns store references without brackets, so they are added again before the
  // look-up.
  return read_image_reference(c, (std::string("[") + reference + "]").c_str(), index);
}

void text(Command& c) {
  const char* const arg = c.argument();
  char t[4096] = {}, p[3][256] = {}, col[4096] = {};
  float o = 1;
  unsigned int count = 0;  // position fields written
  bool is_matched = true;
  // The text ends at the first comma, so a comma cannot be typed directly in it. Opacity is
  // accepted only after all three position fields, and a colour only after the opacity.
  if (scan(arg, "%4095[^,]", t))
    count = 0;
  else if (scan(arg, "%4095[^,]" FIELD_POS, t, p[0]))
    count = 1;
  else if (scan(arg, "%4095[^,]" FIELD_POS FIELD_POS, t, p[0], p[1]))
    count = 2;
  else if (scan(arg, "%4095[^,]" FIELD_POS FIELD_POS FIELD_POS, t, p[0], p[1], p[2]))
    count = 3;
  else if (scan(arg, "%4095[^,]" FIELD_POS FIELD_POS FIELD_POS ",%f", t, p[0], p[1], p[2], &o) ||
           scan(arg, "%4095[^,]" FIELD_POS FIELD_POS FIELD_POS ",%f," NUXA_COLOR_FORMAT, t, p[0], p[1], p[2], &o, col))
    count = 3;
  else
    is_matched = false;
  Position xyh[3];
  // The third field is the font height, which is 13 when it is not given.
  xyh[2].value = 13;
  for (unsigned int l = 0; is_matched && l < count; ++l) is_matched = xyh[l].read(p[l]);
  const Position &x = xyh[0], &y = xyh[1], &h = xyh[2];
  // A negative or NaN height is refused, while x and y may be negative.
  if (!is_matched || !(h.value >= 0)) c.invalid_argument();
  c.consume();
  nuxa::decode_escape_codes(t);
  const Color color{col};
  c.print("Draw text '%s' at position (%g%s,%g%s) on image%s, with font height %g%s, opacity %g and color (%s).", t,
          x.value, x.sign(), y.value, y.sign(), c.label(), h.value, h.sign(), static_cast<double>(o), color.shown());
  // Done after the message so that it shows the backslash sequences as typed, while the drawing
  // gets the characters they stand for.
  kelm::unescape_c_string(t);
  const unsigned int nb_colors = color.count();
  c.for_each_selected([&](Image& img, unsigned int) {
    // The colour is built anew for each image, because the length depends on its channels: one
    // colour value on a 3-channel image asks for 3 values. The drawing call gets a bare pointer,
    // so the vector must be long enough for both counts.
    const Image values = color.vector(std::max(img.spectrum, nb_colors));
    // A percentage refers to the height of the image being drawn on, so 10% gives 20 pixels on a
    // height of 200 and 40 on 400.
    const double height = h.is_percent ? img.height * h.value / 100 : h.value;
    img.draw_text_colored(x.pixel(img.width), y.pixel(img.height), t, values.data, 0, o, rounded_unsigned(height),
                          nb_colors);
  });
}

void plasma(Command& c) {
  const char* const arg = c.argument();
  float a = 1, b = 1, s = 8;
  if ((scan(arg, "%f", &a) || scan(arg, "%f,%f", &a, &b) || scan(arg, "%f,%f,%f", &a, &b, &s)) && s >= 0) {
    c.consume();
  } else {
    // A negative scale is refused after the values have been stored, so all three defaults are
    // restored.
    a = b = 1;
    s = 8;
  }
  // Rounded once before printing, so the message gives the scale that is really used.
  const unsigned int scale = rounded_unsigned(s);
  c.print("Draw plasma fractal on image%s, with alpha %g, beta %g and scale %u.", c.label(), static_cast<double>(a),
          static_cast<double>(b), scale);
  c.for_each_selected([&](Image& img, unsigned int) { img.draw_plasma(a, b, scale); });
}

void mandelbrot(Command& c) {
  const char* const arg = c.argument();
  double z0r = -2, z0i = -2, z1r = 2, z1i = 2, c0r = 0, c0i = 0;
  float n = 100, o = 1;
  unsigned int j = 0;
#define WINDOW "%lf,%lf,%lf,%lf"
  // The four area bounds are required, as no shorter form exists and a mismatch is an error. The
  // two parts of c0 can only be given together, after the iteration count and the 0 or 1 that
  // selects the julia set.
  const bool is_matched = scan(arg, WINDOW, &z0r, &z0i, &z1r, &z1i) ||
                          scan(arg, WINDOW ",%f", &z0r, &z0i, &z1r, &z1i, &n) ||
                          scan(arg, WINDOW ",%f,%u", &z0r, &z0i, &z1r, &z1i, &n, &j) ||
                          scan(arg, WINDOW ",%f,%u,%lf,%lf", &z0r, &z0i, &z1r, &z1i, &n, &j, &c0r, &c0i) ||
                          scan(arg, WINDOW ",%f,%u,%lf,%lf,%f", &z0r, &z0i, &z1r, &z1i, &n, &j, &c0r, &c0i, &o);
#undef WINDOW
  if (!is_matched || !(n >= 0) || j > 1) c.invalid_argument();
  c.consume();
  const unsigned int iterations = rounded_unsigned(n);
  c.print("Draw %s fractal on image%s, from complex area (%g,%g)-(%g,%g) with c0 = (%g,%g) and %g iterations.",
          j ? "julia" : "mandelbrot", c.label(), z0r, z0i, z1r, z1i, c0r, c0i, static_cast<double>(iterations));
  // Left empty on purpose in both calls below: the command has no argument for a colormap.
  const Image colormap;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    if (c.is_get) {
      Image result =
          c.selected(l).get_draw_mandelbrot(colormap, o, z0r, z0i, z1r, z1i, iterations, true, j != 0, c0r, c0i);
      c.store_result(l, result);
    } else {
      Image& img = c.selected(l);
      // Drawing in place needs the rectangle to fill, here the full image: a 640x480 image uses
      // corners (0,0) and (639,479). An empty axis gives -1 as its last index rather than a
      // wrapped unsigned value.
      img.draw_mandelbrot(0, 0, last_index(img.width), last_index(img.height), colormap, o, z0r, z0i, z1r, z1i,
                          iterations, true, j != 0, c0r, c0i);
    }
  }
}

void image(Command& c) {
  const char* const arg = c.argument(true);
  char sprite_ref[256] = {}, mask_ref[256] = {}, p[4][256] = {};
  // The mask bracket starts out as ']' so that forms without a mask pass the bracket check below.
  // The sprite bracket starts at 0 because every form has to supply it.
  char sprite_close = 0, mask_close = ']';
  float o = 1, mask_max = 1;
  unsigned int count = 0;  // position fields written
  bool is_matched = true, has_mask = false;
#define FIELD_REF NUXA_REFERENCE_FORMAT
#define SPRITE_POS4 FIELD_REF FIELD_POS FIELD_POS FIELD_POS FIELD_POS
  // Fields are optional only from the end: the opacity needs all four positions, and a mask needs
  // the opacity before it. The count tells how many position texts were filled and must be parsed.
  if (scan(arg, FIELD_REF, sprite_ref, &sprite_close))
    count = 0;
  else if (scan(arg, FIELD_REF FIELD_POS, sprite_ref, &sprite_close, p[0]))
    count = 1;
  else if (scan(arg, FIELD_REF FIELD_POS FIELD_POS, sprite_ref, &sprite_close, p[0], p[1]))
    count = 2;
  else if (scan(arg, FIELD_REF FIELD_POS FIELD_POS FIELD_POS, sprite_ref, &sprite_close, p[0], p[1], p[2]))
    count = 3;
  else if (scan(arg, SPRITE_POS4, sprite_ref, &sprite_close, p[0], p[1], p[2], p[3]) ||
           scan(arg, SPRITE_POS4 ",%f", sprite_ref, &sprite_close, p[0], p[1], p[2], p[3], &o))
    count = 4;
  else if (scan(arg, SPRITE_POS4 ",%f," FIELD_REF, sprite_ref, &sprite_close, p[0], p[1], p[2], p[3], &o, mask_ref,
                &mask_close) ||
           scan(arg, SPRITE_POS4 ",%f," FIELD_REF ",%f", sprite_ref, &sprite_close, p[0], p[1], p[2], p[3], &o,
                mask_ref, &mask_close, &mask_max))
    count = 4, has_mask = true;
  else
    is_matched = false;
#undef SPRITE_POS4
#undef FIELD_REF
  is_matched = is_matched && sprite_close == ']' && mask_close == ']';
  Position xyzc[4];
  for (unsigned int l = 0; is_matched && l < count; ++l) is_matched = xyzc[l].read(p[l]);
  unsigned int sprite_index = 0, mask_index = 0;
  // The mask is looked up only when one was given; its reference text is otherwise empty.
  is_matched = is_matched && reference_index(c, sprite_ref, sprite_index) &&
               (!has_mask || reference_index(c, mask_ref, mask_index));
  if (!is_matched) c.invalid_argument();
  c.consume();
  const Position &x = xyzc[0], &y = xyzc[1], &z = xyzc[2], &v = xyzc[3];
  if (has_mask)
    c.print("Draw image [%u] at (%g%s,%g%s,%g%s,%g%s) on image%s, with opacity %g and mask [%u].", sprite_index,
            x.value, x.sign(), y.value, y.sign(), z.value, z.sign(), v.value, v.sign(), c.label(),
            static_cast<double>(o), mask_index);
  else
    c.print("Draw image [%u] at (%g%s,%g%s,%g%s,%g%s) on image%s, with opacity %g.", sprite_index, x.value, x.sign(),
            y.value, y.sign(), z.value, z.sign(), v.value, v.sign(), c.label(), static_cast<double>(o));
  // Both operands are taken before the loop, since the image to draw or its mask may itself be
  // among the selected images being changed.
  const Image sprite = operand_image(c, sprite_index);
  const Image mask = has_mask ? Image(c.images[mask_index], false) : Image();
  c.for_each_selected([&](Image& img, unsigned int) {
    // Positions are worked out for each target, so a percentage follows that image's own size. The
    // fourth one is a channel, resolved against the spectrum.
    const int x0 = x.pixel(img.width), y0 = y.pixel(img.height), z0 = z.pixel(img.depth), c0 = v.pixel(img.spectrum);
    if (has_mask)
      img.draw_image(x0, y0, z0, c0, sprite, mask, o, mask_max);
    else
      img.draw_image(x0, y0, z0, c0, sprite, o);
  });
}

#undef FIELD_POS
#undef NUXA_REFERENCE_FORMAT

}  // namespace

Command_family drawing_commands() {
  static const Command_entry table[] = {
      {"text", &text, 0},
      {"plasma", &plasma, 0},
      {"mandelbrot", &mandelbrot, 0},
      {"image", &image, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
