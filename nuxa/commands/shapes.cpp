// Drawing commands of geometric shapes: point, line, polygon, ellipse, flood
// (flood fill) and graph (a curve of a formula or of a dataset image).
// Positions and colours follow the shared rules of drawing_arguments.h; a
// line pattern is written 0x followed by hexadecimal digits.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/convert.h"
#include "kelm/core/mutex.h"
#include "nuxa/commands/drawing_arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// String literals that the compiler joins: POS FIELD_POS FIELD_POS is the format of three
// positions separated by commas. They are undefined again after the last command that uses them.
#define POS NUXA_POSITION_FORMAT
#define FIELD_POS "," NUXA_POSITION_FORMAT
#define COLOR NUXA_COLOR_FORMAT

// Reads the position texts; false when one is neither a number nor a
// percentage.
bool read_positions(Position* positions, char (*texts)[256], unsigned int count) {
  for (unsigned int l = 0; l < count; ++l)
    if (!positions[l].read(texts[l])) return false;
  return true;
}

// Indexed by the plot type, and the next table by the vertex type. The bounds 3 and 7 checked in
// graph() must follow the sizes of these two tables.
const char* const plot_type_names[] = {"no", "linear", "spline", "bar"};
const char* const vertex_type_names[] = {"no", "dot", "straight cross", "diagonal cross", "filled circle",
                                         "outlined circle", "square", "diamond"};

// The tail of a shape command after its positions: [,o[,0xpattern][,color]],
// tried in the order o ; o,p ; o,col ; o,p,col on the text that follows the
// positions (prefix, the scan format of the positions). A colour beginning
// with 0 and a separator is a colour, not a pattern.
struct Tail {
  // These defaults are also the state that scan_tail restores on failure. has_pattern tells a
  // pattern that was given from the default ~0U, which has the same value as an explicit
  // 0xffffffff.
  float opacity = 1;
  unsigned int pattern = ~0U;
  bool has_pattern = false;
  char color[4096] = {};
};

// Each try runs the whole format again from the start of arg, so values are rewritten every time
// and the first match wins. On failure t is back at its defaults, but values may keep what a
// partial match wrote.
template<typename... A>
bool scan_tail(const char* arg, const std::string& head, Tail& t, A*... values) {
  char x = 0;
  if (scan(arg, head.c_str(), values...)) return true;
  if (scan(arg, (head + ",%f").c_str(), values..., &t.opacity)) return true;
  // The x of 0x is read as a character and checked afterwards. In the tail "1,0,255" the %c takes
  // the comma and %x reads 255 as hexadecimal; x is not 'x', so the text goes on to be tried as
  // the colour "0,255".
  if (scan(arg, (head + ",%f,0%c%x").c_str(), values..., &t.opacity, &x, &t.pattern) && x == 'x')
    return t.has_pattern = true;
  // The rejected try above may have stored a colour's digits as the pattern.
  t.pattern = ~0U;
  if (scan(arg, (head + ",%f," COLOR).c_str(), values..., &t.opacity, t.color)) return true;
  if (scan(arg, (head + ",%f,0%c%x," COLOR).c_str(), values..., &t.opacity, &x, &t.pattern, t.color) && x == 'x')
    return t.has_pattern = true;
  t = Tail();
  return false;
}

void point(Command& c) {
  const char* const arg = c.argument();
  char p[3][256] = {}, col[4096] = {};
  float o = 1;
  unsigned int count = 0;
  // The opacity is accepted only after all three coordinates, and the colour only after the
  // opacity. Coordinates not given keep the value of a default Position.
  if (scan(arg, POS, p[0])) count = 1;
  else if (scan(arg, POS FIELD_POS, p[0], p[1])) count = 2;
  else if (scan(arg, POS FIELD_POS FIELD_POS, p[0], p[1], p[2])) count = 3;
  else if (scan(arg, POS FIELD_POS FIELD_POS ",%f", p[0], p[1], p[2], &o)) count = 3;
  else if (scan(arg, POS FIELD_POS FIELD_POS ",%f," COLOR, p[0], p[1], p[2], &o, col)) count = 3;
  Position xyz[3];
  // A count of 0 means that no form matched. The code below relies on invalid_argument not
  // returning.
  if (!count || !read_positions(xyz, p, count)) c.invalid_argument();
  c.consume();
  const Color color{col};
  const Position &x = xyz[0], &y = xyz[1], &z = xyz[2];
  c.print("Draw point (%g%s,%g%s,%g%s) on image%s, with opacity %g and color (%s).", x.value, x.sign(), y.value,
          y.sign(), z.value, z.sign(), c.label(), static_cast<double>(o), color.shown());
  // Positions and colour are worked out again for each image, since a percentage depends on that
  // image's size and the colour vector on its number of channels. The vector must stay alive
  // during the drawing call, which gets only its data pointer.
  c.for_each_selected([&](Image& img, unsigned int) {
    const Image values = color.vector(img.spectrum);
    img.draw_point(x.pixel(img.width), y.pixel(img.height), z.pixel(img.depth), values.data, o);
  });
}

void line(Command& c) {
  const char* const arg = c.argument();
  char p[4][256] = {};
  Tail t;
  // All four coordinates are required; only the tail may be left out.
  if (!scan_tail(arg, POS FIELD_POS FIELD_POS FIELD_POS, t, p[0], p[1], p[2], p[3])) c.invalid_argument();
  Position xy[4];
  if (!read_positions(xy, p, 4)) c.invalid_argument();
  c.consume();
  const Color color{t.color};
  c.print("Draw line (%g%s,%g%s) - (%g%s,%g%s) on image%s, with opacity %g, pattern 0x%x and color (%s).",
          xy[0].value, xy[0].sign(), xy[1].value, xy[1].sign(), xy[2].value, xy[2].sign(), xy[3].value,
          xy[3].sign(), c.label(), static_cast<double>(t.opacity), t.pattern, color.shown());
  c.for_each_selected([&](Image& img, unsigned int) {
    const Image values = color.vector(img.spectrum);
    img.draw_line(xy[0].pixel(img.width), xy[1].pixel(img.height), xy[2].pixel(img.width), xy[3].pixel(img.height),
                  values.data, t.opacity, t.pattern, true);
  });
}

void polygon(Command& c) {
  const char* const arg = c.argument();
  float fn = 0;
  char sep = 0;
  // N: a number followed by at least one more character.
  if (kelm::locked_sscanf(arg, "%f%c", &fn, &sep) != 2 || !(fn >= 1)) c.invalid_argument();
  const unsigned int N = rounded_unsigned(fn);
  // The vertices begin after the digits of N and one separator.
  char digits[16];
  // Sixteen characters are enough, as a 32-bit unsigned number has at most ten digits.
  std::snprintf(digits, sizeof(digits), "%u", N);
  const std::size_t length = std::strlen(arg);
  // Testing pos > length first keeps the unsigned length - pos from wrapping. For "3,1,1,5,1,3,4"
  // the length is 13 and pos is 2, so (13 - 2 + 1) / 4 = 3 vertices can fit: 3 is accepted and 4
  // would be refused.
  std::size_t pos = std::strlen(digits) + 1;
  // Each vertex takes at least four characters ("x,y" and a separator, the
  // last one none): a count the argument cannot hold is refused before the
  // vertices are made.
  if (pos > length || N > (length - pos + 1) / 4) c.invalid_argument();
  std::vector<Position> xs(N), ys(N);
  for (unsigned int k = 0; k < N; ++k) {
    char a[256] = {}, b[256] = {};
    // %n stores the number of characters read but is not counted in the result of sscanf, so end
    // is tested by itself; -1 means it was not reached.
    int end = -1;
    if (pos > length ||
        kelm::locked_sscanf(arg + pos, "%255[0-9.eE%+-],%255[0-9.eE%+-]%n", a, b, &end) != 2 || end < 0 ||
        !xs[k].read(a) || !ys[k].read(b))
      c.invalid_argument();
    pos += static_cast<std::size_t>(end);
    if (pos < length) ++pos;  // the separator
  }
  // After the vertices come an opacity, a pattern and a colour. They are read one after the other
  // by moving pos, because the number of vertices rules out a single fixed format.
  float o = 1;
  unsigned int pattern = ~0U;
  bool is_outlined = false;
  std::string color_text;
  if (pos < length) {
    char text[4096] = {};
    int end = -1;
    float value = 0;
    // The run of characters is first cut out, then read as a number. If it is not one, pos stays
    // where it is and the same text is tried as a pattern or a colour.
    if (kelm::locked_sscanf(arg + pos, "%4095[0-9.eEinfa+-]%n", text, &end) == 1 && end > 0 &&
        kelm::locked_sscanf(text, "%f", &value) == 1) {
      o = value;
      pos += static_cast<std::size_t>(end);
      if (pos < length) ++pos;
    }
    char x = 0, hex[4096] = {};
    // As in scan_tail, a colour such as "0,255" also fits this format, and the check on x leaves
    // it for the colour below.
    if (pos < length && kelm::locked_sscanf(arg + pos, "0%c%4095[0-9a-fA-F]", &x, hex) == 2 && x == 'x') {
      unsigned int value_x = 0;
      int hex_end = -1;
      kelm::locked_sscanf(arg + pos + 2, "%x%n", &value_x, &hex_end);
      pattern = value_x;
      // The pattern decides the drawing: with one the polygon is outlined, without one it is
      // filled.
      is_outlined = true;
      // Skips "0x" and the digits: for "0xff,255" pos moves by 4, then by one more over the comma.
      pos += 2 + std::strlen(hex);
      if (pos < length) ++pos;
    }
    // Whatever is left is the colour, passed on as it stands.
    if (pos < length) color_text = arg + pos;
  }
  c.consume();
  const Color color{color_text};
  if (is_outlined)
    c.print("Draw %g-vertices outlined polygon on image%s, with opacity %g, pattern 0x%x and color (%s).",
            static_cast<double>(N), c.label(), static_cast<double>(o), pattern, color.shown());
  else
    c.print("Draw %g-vertices filled polygon on image%s, with opacity %g and color (%s).", static_cast<double>(N),
            c.label(), static_cast<double>(o), color.shown());
  c.for_each_selected([&](Image& img, unsigned int) {
    const Image values = color.vector(img.spectrum);
    // One column per vertex, x in row 0 and y in row 1. It is rebuilt for each image because
    // vertices may be percentages.
    Kelm<int> points(N, 2, 1, 1);
    for (unsigned int k = 0; k < N; ++k) {
      points(k, 0) = xs[k].pixel(img.width);
      points(k, 1) = ys[k].pixel(img.height);
    }
    if (is_outlined) img.draw_polygon(points, values.data, o, pattern);
    else img.draw_polygon(points, values.data, o);
  });
}

void ellipse(Command& c) {
  const char* const arg = c.argument();
  char p[4][256] = {};
  float angle = 0;
  Tail t;
  unsigned int count = 0;
  const std::string P4 = POS FIELD_POS FIELD_POS FIELD_POS;
  // Three positions are the centre and a single radius. An opacity, pattern or colour needs the
  // longest form, with both radii and the angle.
  if (scan(arg, POS FIELD_POS FIELD_POS, p[0], p[1], p[2])) {
    count = 3;
  } else if (scan(arg, P4.c_str(), p[0], p[1], p[2], p[3]) ||
             scan_tail(arg, P4 + ",%f", t, p[0], p[1], p[2], p[3], &angle)) {
    count = 4;
  }
  Position xyr[4];
  if (!count || !read_positions(xyr, p, count)) c.invalid_argument();
  // A single radius serves for both axes, which leads to the circle branch below.
  if (count == 3) xyr[3] = xyr[2];
  c.consume();
  const Color color{t.color};
  const Position &x = xyr[0], &y = xyr[1], &r1 = xyr[2], &r2 = xyr[3];
  c.print("Draw %s ellipse at (%g%s,%g%s) with radii (%g%s,%g%s) on image%s, with orientation %g deg., opacity %g "
          "and color (%s).",
          t.has_pattern ? "outlined" : "filled", x.value, x.sign(), y.value, y.sign(), r1.value, r1.sign(),
          r2.value, r2.sign(), c.label(), static_cast<double>(angle), static_cast<double>(t.opacity), color.shown());
  c.for_each_selected([&](Image& img, unsigned int) {
    const Image values = color.vector(img.spectrum);
    // A percentage radius refers to the image diagonal: on a 300 x 400 image the diagonal is 500,
    // so 10% gives 50 pixels. The casts make the products double, so that large sizes do not
    // overflow an unsigned int.
    const double diagonal = std::sqrt(static_cast<double>(img.width) * img.width +
                                      static_cast<double>(img.height) * img.height);
    const auto radius = [&](const Position& r) { return rounded(r.is_percent ? r.value * diagonal / 100 : r.value); };
    const int x0 = x.pixel(img.width), y0 = y.pixel(img.height), a = radius(r1), b = radius(r2);
    // The radii are compared after rounding to pixels, so two different texts can still give a
    // circle. The angle plays no part in that case.
    if (a == b) {
      // Only the presence of a pattern matters here: it selects the outline, which is drawn with
      // ~0U and not with the digits given.
      if (t.has_pattern) img.draw_circle(x0, y0, a, values.data, t.opacity, ~0U);
      else img.draw_circle(x0, y0, a, values.data, t.opacity);
    } else {
      img.draw_ellipse(x0, y0, static_cast<float>(a), static_cast<float>(b), angle, values.data, t.opacity,
                       t.has_pattern ? ~0U : 0U);
    }
  });
}

void flood(Command& c) {
  const char* const arg = c.argument();
  char p[3][256] = {}, col[4096] = {};
  float tolerance = 0, o = 1;
  unsigned int high = 0, count = 0;
#define ZPOS ",%255[0-9.eEinfa%+-]"
  // Tolerance, connectivity, opacity and colour can be given only after all three coordinates,
  // each one needing those before it.
  if (scan(arg, POS, p[0])) count = 1;
  else if (scan(arg, POS FIELD_POS, p[0], p[1])) count = 2;
  else if (scan(arg, POS FIELD_POS ZPOS, p[0], p[1], p[2]) ||
           scan(arg, POS FIELD_POS ZPOS ",%f", p[0], p[1], p[2], &tolerance) ||
           scan(arg, POS FIELD_POS ZPOS ",%f,%u", p[0], p[1], p[2], &tolerance, &high) ||
           scan(arg, POS FIELD_POS ZPOS ",%f,%u,%f", p[0], p[1], p[2], &tolerance, &high, &o) ||
           scan(arg, POS FIELD_POS ZPOS ",%f,%u,%f," COLOR, p[0], p[1], p[2], &tolerance, &high, &o, col))
    count = 3;
#undef ZPOS
  Position xyz[3];
  // Written as !(tolerance >= 0) so that NaN is refused along with negative values.
  if (!count || !read_positions(xyz, p, count) || !(tolerance >= 0)) c.invalid_argument();
  c.consume();
  const Color color{col};
  const Position &x = xyz[0], &y = xyz[1], &z = xyz[2];
  c.print("Flood fill image%s from (%g%s,%g%s,%g%s), with tolerance %g, %s connectivity, opacity %g and color (%s).",
          c.label(), x.value, x.sign(), y.value, y.sign(), z.value, z.sign(), static_cast<double>(tolerance),
          high ? "high" : "low", static_cast<double>(o), color.shown());
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    Image& img = c.selected(l);
    const Image values = color.vector(img.spectrum);
    const int x0 = x.pixel(img.width), y0 = y.pixel(img.height), z0 = z.pixel(img.depth);
    // The get form fills a new image and hands it to store_result, leaving the selected one
    // untouched; otherwise the fill is done in place.
    if (c.is_get) {
      Image result = img.get_draw_fill(x0, y0, z0, values.data, o, tolerance, high != 0);
      c.store_result(l, result);
    } else {
      // Needed only as an argument of this call; nothing reads it afterwards.
      Kelm<unsigned char> region;
      img.draw_fill(x0, y0, z0, values.data, o, region, tolerance, high != 0);
    }
  }
}

// The empty image on which graph formulas are evaluated, made once.
const Image& formula_image() {
  // A static local is initialised once even when several threads get here together.
  static const Image empty;
  return empty;
}

void graph(Command& c) {
  const char* const arg = c.argument(true);
  char formula[1024] = {}, quote = 0;
  float resolution = 65536;
  unsigned int plot_type = 1, vertex_type = 1, dataset = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  Tail t;
  bool is_formula = false, is_dataset = false;
  // The %c takes the character after the formula, which must be the closing quote. With a formula
  // of 1024 characters or more it takes the 1024th instead, so the form is refused rather than cut
  // short.
  const std::string F = "'%1023[^']%c";
  // The formula forms, then the dataset forms, each ending with the tail
  // only in their longest form.
  if (scan(arg, F.c_str(), formula, &quote) || scan(arg, (F + ",%f").c_str(), formula, &quote, &resolution) ||
      scan(arg, (F + ",%f,%u").c_str(), formula, &quote, &resolution, &plot_type) ||
      scan(arg, (F + ",%f,%u,%u").c_str(), formula, &quote, &resolution, &plot_type, &vertex_type) ||
      scan(arg, (F + ",%f,%u,%u,%lf,%lf").c_str(), formula, &quote, &resolution, &plot_type, &vertex_type, &x0, &x1) ||
      scan_tail(arg, F + ",%f,%u,%u,%lf,%lf,%lf,%lf", t, formula, &quote, &resolution, &plot_type, &vertex_type, &x0,
                &x1, &y0, &y1))
    is_formula = quote == '\'';
  if (!is_formula) {
    // The formula tries share these variables with the dataset forms and may have written to them,
    // so the defaults are put back first.
    plot_type = vertex_type = 1;
    y0 = y1 = 0;
    t = Tail();
    is_dataset = scan_reference(c, arg, "", dataset) || scan_reference(c, arg, ",%u", dataset, &plot_type) ||
                 scan_reference(c, arg, ",%u,%u", dataset, &plot_type, &vertex_type) ||
                 scan_reference(c, arg, ",%u,%u,%lf,%lf", dataset, &plot_type, &vertex_type, &y0, &y1);
    if (!is_dataset) {
      // The longest dataset forms with their tail: the reference first.
      char reference[256] = {}, close = 0;
      // scan_tail works on plain formats, so the reference is read here as text, its closing
      // bracket checked, and the text put back in brackets to be resolved.
      if (scan_tail(arg, "[%255[a-zA-Z0-9_.%+-]%c,%u,%u,%lf,%lf", t, reference, &close, &plot_type, &vertex_type,
                    &y0, &y1) &&
          close == ']')
        is_dataset = read_image_reference(c, (std::string("[") + reference + "]").c_str(), dataset);
    }
  }
  // The limits on the two types also keep the lookups in the name tables within bounds.
  if ((!is_formula && !is_dataset) || !(resolution > 0) || plot_type > 3 || vertex_type > 7) c.invalid_argument();
  c.consume();
  const Color color{t.color};
  if (is_dataset) {
    // With neither contours nor vertices nothing would be drawn, so linear contours are used.
    if (!plot_type && !vertex_type) plot_type = 1;
    c.print("Draw graph of dataset [%u] on image%s, with %s contours, %s vertices, y-range = (%g,%g), opacity %g, "
            "pattern 0x%x and color (%s).",
            dataset, c.label(), plot_type_names[plot_type], vertex_type_names[vertex_type], y0, y1,
            static_cast<double>(t.opacity), t.pattern, color.shown());
    const Image data = operand_image(c, dataset);
    c.for_each_selected([&](Image& img, unsigned int) {
      const Image values = color.vector(img.spectrum);
      img.draw_graph(data, values.data, t.opacity, plot_type, static_cast<int>(vertex_type), y0, y1, t.pattern);
    });
    return;
  }
  nuxa::decode_escape_codes(formula);
  unsigned int res = rounded_unsigned(resolution);
  c.print("Draw graph of formula '%s' on image%s, with resolution %g, %s contours, %s vertices, x-range = (%g,%g), "
          "y-range = (%g,%g), opacity %g, pattern 0x%x and color (%s).",
          formula, c.label(), static_cast<double>(res), plot_type_names[plot_type], vertex_type_names[vertex_type], x0,
          x1, y0, y1, static_cast<double>(t.opacity), t.pattern, color.shown());
  // Both bounds at 0, which is also their default, stand for the range from -4 to 4.
  if (x0 == 0 && x1 == 0) {
    x0 = -4;
    x1 = 4;
  }
  if (!plot_type && !vertex_type) plot_type = 1;
  // A small positive resolution passes the check above but can round to 0; the default number of
  // points is used then.
  if (res < 1) res = 65536;
  // The curve: the formula at res points of the x-range (y, z and c 0).
  Kelm<double> points(4, res, 1, 1, 0.0);
  // Both ends are included: 5 points from -4 to 4 are -4, -2, 0, 2 and 4. A single point sits at
  // x0, which avoids dividing by 0.
  for (unsigned int k = 0; k < res; ++k) points(0, k) = res > 1 ? x0 + k * (x1 - x0) / (res - 1) : x0;
  // Evaluated once, before the loop, since the curve does not depend on the image it is drawn on.
  const Kelm<double> curve = formula_image().eval(nullptr, formula, points);
  c.for_each_selected([&](Image& img, unsigned int) {
    const Image values = color.vector(img.spectrum);
    img.draw_graph(curve, values.data, t.opacity, plot_type, static_cast<int>(vertex_type), y0, y1, t.pattern);
  });
}

#undef COLOR
#undef FIELD_POS
#undef POS

}  // namespace

Command_family shape_commands() {
  // Static, so that the table is still there after the return.
  static const Command_entry table[] = {
      {"point", &point, 0}, {"line", &line, 0},   {"polygon", &polygon, 0},
      {"ellipse", &ellipse, 0}, {"flood", &flood, 0}, {"graph", &graph, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
