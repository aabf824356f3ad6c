// 3D object creation commands: elevation3d (a height field over an image),
// isoline3d and isosurface3d (level lines and surfaces of images or of a
// formula), streamline3d (the path of a point through a vector field, given
// as an image of 2 or 3 channels or as a formula of x, y, z and the
// component c, as a 3D object of segments) and sphere3d.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/core/random.h"
#include "kelm/math/math.h"
#include "kelm/math/streamline_expression.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

namespace nuxa_commands {
namespace {

// One small image per primitive, holding the indices of its vertices. Byte_colors runs in
// parallel, with entry i giving the colour of primitive i.
typedef kelm_library::KelmList<unsigned int> Primitives;
typedef kelm_library::KelmList<unsigned char> Byte_colors;

// The 3D object of a path: its points joined by segments (i, i + 1), each
// of colour (200, 200, 200); an empty object for fewer than two points.
Image streamline_object(Image& points) {
  Primitives primitives;
  Byte_colors colors;
  // Tested before the subtraction below, which would wrap for an empty list of points.
  if (points.width < 2) {
    points.assign(0, 0, 0, 0);
  } else {
    const unsigned int n = points.width - 1;
    primitives.assign(n);
    colors.assign(n);
    for (unsigned int i = 0; i < n; ++i) {
      // A segment is stored as two vertex indices. Four points give (0,1), (1,2) and (2,3).
      unsigned int* const p = primitives[i].assign(1, 2, 1, 1).data;
      p[0] = i;
      p[1] = i + 1;
      unsigned char* const k = colors[i].assign(1, 3, 1, 1).data;
      k[0] = k[1] = k[2] = 200;
    }
  }
  return points.get_object3dtoKelm3d(primitives, colors, false);
}

// A coordinate of the image form: a number, or a number and '%'.
bool read_coordinate(const char* text, float& value, bool& is_percent) {
  char mark = 0;
  is_percent = false;
  if (scan(text, "%f", &value)) return true;
  // The flag is true only if the character after the number is a percent sign, so 50% is accepted
  // and 50x makes the whole call fail.
  return (is_percent = scan(text, "%f%c", &value, &mark) && mark == '%');
}

// The optional tail ",L[,dl[,interpolation[,is_backward[,is_oriented]]]]".
bool read_tracking(const char* tail, float& L, float& dl, unsigned int& interpolation, unsigned int& is_backward,
                   unsigned int& is_oriented) {
  // An empty tail keeps the caller's defaults, and so does every value that the matching form
  // leaves out. Forms are tried from short to long, and a failed try may already have stored some
  // values. After a complete failure the outputs must therefore be set again before use.
  return !*tail || scan(tail, ",%f", &L) || scan(tail, ",%f,%f", &L, &dl) ||
         scan(tail, ",%f,%f,%u", &L, &dl, &interpolation) ||
         scan(tail, ",%f,%f,%u,%u", &L, &dl, &interpolation, &is_backward) ||
         scan(tail, ",%f,%f,%u,%u,%u", &L, &dl, &interpolation, &is_backward, &is_oriented);
}

// The image form: x[%],y[%],z[%] and the tail, checked.
bool read_image_form(const char* arg, float* v, bool* is_percent, float& L, float& dl, unsigned int& interpolation,
                     unsigned int& is_backward, unsigned int& is_oriented) {
  char t[3][256] = {};
  // Stays negative unless the scan gets as far as the end marker, which is not included in the
  // returned count. When set, it is the offset at which the tail starts.
  int end = -1;
  // Each field is limited to 255 characters, leaving room for the closing zero in its 256-byte
  // buffer.
  if (kelm_library::kelm::locked_sscanf(arg, "%255[0-9.eE%+-],%255[0-9.eE%+-],%255[0-9.eE%+-]%n", t[0], t[1], t[2],
                                        &end) != 3 ||
      end < 0)
    return false;
  for (unsigned int k = 0; k < 3; ++k)
    if (!read_coordinate(t[k], v[k], is_percent[k])) return false;
  // The ranges are checked after parsing. The comparisons are written so that a NaN length or step
  // is refused as well.
  return read_tracking(arg + end, L, dl, interpolation, is_backward, is_oriented) && L >= 0 && dl > 0 &&
         interpolation <= 3 && is_backward <= 1 && is_oriented <= 1;
}

// streamline3d x[%],y[%],z[%][,L[,dl[,interpolation[,is_backward[,is_oriented_only]]]]]:
// each selected image, a vector field, becomes the streamline from the
// point (rounded to whole coordinates); or
// streamline3d 'formula',x,y,z[,...]: one streamline of the field whose
// component c at (x, y, z) the formula gives, appended.
void streamline3d(Command& c) {
  // The image form is tried first. It cannot take a formula by mistake, because a quote is not
  // among the characters allowed in its coordinates.
  const char* const arg = c.argument(false);
  float L = 100, dl = 0.1f, v[3] = {};
  unsigned int interpolation = 2, is_backward = 0, is_oriented = 0;
  bool is_percent[3] = {};
  if (read_image_form(arg, v, is_percent, L, dl, interpolation, is_backward, is_oriented)) {
    c.consume();
    const char* const marks[3] = { is_percent[0] ? "%" : "", is_percent[1] ? "%" : "", is_percent[2] ? "%" : "" };
    c.print("Extract 3d streamline from image%s, starting from (%g%s,%g%s,%g%s).", c.label(), v[0], marks[0], v[1],
            marks[1], v[2], marks[2]);
    for (unsigned int l = 0; l < c.selected_count(); ++l) {
      const unsigned int ind = c.selection[l];
      if (ind >= c.images.width || ind >= c.image_names.width) continue;
      const Image& field = c.images[ind];
      // A percentage is taken of the size along its own axis of this image, so one argument can
      // start at different points in different images. The result is then rounded to a whole
      // coordinate: 2.5 becomes 3.
      const unsigned int sizes[3] = { field.width, field.height, field.depth };
      float p[3];
      for (unsigned int k = 0; k < 3; ++k)
        p[k] = std::floor(
            static_cast<float>(is_percent[k] ? coordinate_of_percent(sizes[k], v[k]) : v[k]) + 0.5f);
      Image points = field.get_streamline(p[0], p[1], p[2], L, dl, interpolation, is_backward != 0, is_oriented != 0);
      // An empty path only causes a warning. An empty object is still stored, so each image
      // handled gives one result.
      if (points.width < 2)
        c.interpreter.warn(c.images, nullptr, false,
                           "Command 'streamline3d': Empty streamline starting from (%g%s,%g%s,%g%s) in image [%u].",
                           v[0], marks[0], v[1], marks[1], v[2], marks[2], ind);
      Image object = streamline_object(points);
      c.store_result(l, object);
    }
    return;
  }

  // The formula form.
  char formula[4096] = {}, quote = 0;
  int end = -1;
  // The attempt at the image form may have overwritten the defaults before it failed, so all of
  // them are set again.
  L = 100;
  dl = 0.1f;
  interpolation = 2;
  is_backward = is_oriented = 0;
  // Five values must be read: the formula, the character after it and three coordinates. That
  // character has to be the closing quote, so a formula longer than 4095 characters is refused
  // instead of being cut. The step is tested as not greater than zero, which also refuses NaN.
  if (kelm_library::kelm::locked_sscanf(arg, "'%4095[^']%c,%f,%f,%f%n", formula, &quote, &v[0], &v[1], &v[2], &end) !=
          5 ||
      quote != '\'' || end < 0 || !read_tracking(arg + end, L, dl, interpolation, is_backward, is_oriented) ||
      !(dl > 0) || interpolation > 3)
    c.invalid_argument();
  c.consume();
  nuxa::decode_escape_codes(formula);
  c.print("Extract 3d streamline from formula '%s', starting from (%g,%g,%g).", formula, v[0], v[1], v[2]);
  // Declared outside the block because the points are needed after the field has been destroyed.
  Image points;
  {
    // Built and destroyed (its end() code run) around the tracing.
    const kelm_library::streamline_functor_expression field(formula);
    Image::streamline(field, v[0], v[1], v[2], L, dl, interpolation, is_backward != 0, is_oriented != 0, 0, 0, 0, 0, 0,
                      0)
        .move_to(points);
  }
  if (points.width < 2)
    c.interpreter.warn(c.images, nullptr, false,
                       "Command 'streamline3d': Empty streamline starting from (%g,%g,%g) in expression '%s'.", v[0],
                       v[1], v[2], formula);
  Image object = streamline_object(points);
  char name[256];
  // A long formula is cut to fit the buffer. The length is measured afterwards, so the stored name
  // matches the text that was kept.
  std::snprintf(name, sizeof name, "[3d streamline of '%s' at (%g,%g,%g)]", formula, v[0], v[1], v[2]);
  c.append_image(object, Text(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
}

// A name of at most 255 characters.
Text object_name(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The format attribute on the declaration lets the compiler check the arguments. Longer names are
// cut to the buffer, and the length is measured on the result, with one more element for the
// closing zero.
Text object_name(const char* format, ...) {
  char name[256];
  std::va_list args;
  va_start(args, format);
  kelm_library::kelm::locked_vsnprintf(name, sizeof name, format, args);
  va_end(args);
  return Text(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false);
}

// elevation3d 'formula', [map], factor or nothing: each selected image
// becomes the surface over its elevation, coloured from the image.
void elevation3d(Command& c) {
  // The argument can take three forms, tried in the order formula, image reference, factor. If
  // none fits, the elevation comes from the image itself and the argument is left on the command
  // line.
  const char* const arg = c.argument(true);
  char formula[4096] = {}, quote = 0;
  int end = -1;
  unsigned int ind = 0;
  float factor = 1;
  enum { by_formula, by_map, by_factor, by_image } form = by_image;
  // A count of 2 needs a closing quote with nothing after it. A count of 1 means the text ended
  // before any closing quote, which is accepted as a formula too.
  const int n = kelm_library::kelm::locked_sscanf(arg, "'%4095[^']%c%n", formula, &quote, &end);
  if ((n == 1 && arg[0] == '\'') || (n == 2 && quote == '\'' && end >= 0 && !arg[end])) form = by_formula;
  else if (read_image_reference(c, arg, ind)) form = by_map;
  else if (scan(arg, "%f", &factor)) form = by_factor;
  else factor = 1;
  switch (form) {
    case by_formula: c.print("Build 3d elevation of image%s, with elevation formula '%s'.", c.label(), formula); break;
    case by_map: c.print("Build 3d elevation of image%s, with elevation map [%u].", c.label(), ind); break;
    case by_factor: c.print("Build 3d elevation of image%s, with elevation factor %g.", c.label(), factor); break;
    default: c.print("Build 3d elevation of image%s.", c.label());
  }
  if (form != by_image) c.consume();
  Image map;
  if (form == by_map) {
    // The map is prepared once and used for every selected image. A map of several channels is
    // reduced to one, the norm over its channels.
    map = operand_image(c, ind);
    if (map.spectrum > 1) map.get_norm(2).move_to(map);
  }
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int i = c.selection[l];
    if (i >= c.images.width) continue;
    const Image& img = c.images[i];
    Image elevation;
    // Points at the heights to use, so that the map, or a one-channel image with factor 1, is read
    // in place without a copy. What it points at must live until the surface has been built below.
    const Image* e = &elevation;
    if (form == by_formula) {
      // The formula is evaluated on a grid as wide and high as the image, with one slice and one
      // channel.
      elevation.assign(img.width, img.height, 1, 1);
      elevation.fill_from_expression(formula, true, true, &c.images, &c.images, "elevation3d", nullptr);
    } else if (form == by_map) {
      e = &map;
    } else if (img.spectrum == 1 && factor == 1) {
      e = &img;
    } else if (img.spectrum > 1) {
      // An image of several channels uses the norm over its channels as height, then multiplied by
      // the factor.
      img.get_norm(2).move_to(elevation);
      for (float& v : elevation) v *= factor;
    } else {
      // Scaling is done on a copy, since the image itself still supplies the colours.
      elevation.assign(img.data, img.width, img.height, img.depth, img.spectrum);
      for (float& v : elevation) v *= factor;
    }
    Primitives primitives;
    kelm_library::KelmList<float> colors;
    // The geometry takes its heights from e and its colours from the selected image.
    Image object = img.get_elevation3d(primitives, colors, *e);
    object.object3dtoKelm3d(primitives, colors, false);
    c.store_result(l, object);
  }
}

// One 8-bit colour per channel: random around 220, then grey for one
// channel, red, green and blue for the first three of several.
kelm_library::Kelm<unsigned char> channel_palette(unsigned int channels) {
  kelm_library::Kelm<unsigned char> palette(3, channels, 1, 1);
  // A random colour is drawn for each channel, even for those overwritten below, so the random
  // generator advances by the same number of draws for a given channel count.
  for (int ch = static_cast<int>(channels) - 1; ch >= 0; --ch)
    for (int k = 2; k >= 0; --k) {
      // A draw of 0 gives 185 and a draw of 16777215 gives 255. The clamp below keeps the value in
      // range before the cast to 8 bits.
      const double v = 220 + 35 * (2.0 * kelm_library::kelm::_rand() / 16777215 - 1);
      palette(k, ch) = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  const unsigned char fixed[3][3] = { { 255, 30, 30 }, { 30, 255, 30 }, { 30, 30, 255 } };
  // A single channel gets grey (200, 200, 200). With several, the first three get the fixed
  // colours and those from the fourth on keep their random ones.
  if (channels == 1)
    for (unsigned int k = 0; k < 3; ++k) palette(k, 0) = 200;
  else
    for (unsigned int ch = 0; ch < channels && ch < 3; ++ch)
      for (unsigned int k = 0; k < 3; ++k) palette(k, ch) = fixed[ch][k];
  return palette;
}

// The isovalue argument of the image forms: a number, possibly followed by
// one character ('%' makes it a percentage, anything else is ignored).
bool read_isovalue(const char* arg, double& value, bool& is_percent) {
  char mark = 0;
  // Cleared first, because a plain number returns before the mark is looked at.
  is_percent = false;
  if (scan(arg, "%lf", &value)) return true;
  if (!scan(arg, "%lf%c", &value, &mark)) return false;
  is_percent = mark == '%';
  return true;
}

// The image forms of isoline3d (is_surface false) and isosurface3d: the
// levels of every channel of each selected image, in its channel's colour.
void levels_of_images(Command& c, bool is_surface, double value, bool is_percent) {
  const char* const mark = is_percent ? "%" : "";
  const char* const command = is_surface ? "isosurface3d" : "isoline3d";
  c.print(is_surface ? "Extract 3d isosurface from image%s, using isovalue %g%s."
                     : "Extract 3d isolines from image%s, using isovalue %g%s.",
          c.label(), value, mark);
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = c.selection[l];
    if (ind >= c.images.width) continue;
    const Image& img = c.images[ind];
    // Nothing can be extracted from an empty image. Without '+' it is left as it is; with '+' an
    // empty result is appended, so the number of results still matches the selection.
    if (img.is_empty()) {
      if (c.is_get) {
        Image empty;
        c.append_image(empty, c.image_names[ind].get_mark_copy());
      }
      continue;
    }
    const kelm_library::Kelm<unsigned char> palette = channel_palette(img.spectrum);
    Image vertices;
    Primitives primitives;
    Byte_colors colors;
    // The number of values in one channel, computed in 64 bits so that large images do not
    // overflow. Channels lie one after the other: at 100 x 50 x 1, channel 2 starts at value
    // 10000.
    const kelm_library::uint64 whd = static_cast<kelm_library::uint64>(img.width) * img.height * img.depth;
    for (unsigned int ch = 0; ch < img.spectrum; ++ch) {
      // A view on the channel's part of the buffer, so no pixels are copied.
      const Image channel(img.data + whd * ch, img.width, img.height, img.depth, 1, true);
      // A percentage is resolved against each channel on its own, so the same argument can mean a
      // different level in each channel.
      const double iso = is_percent ? value_of_percent(channel, value) : value;
      Primitives found;
      const Image v = is_surface ? channel.get_isosurface3d(found, static_cast<float>(iso), -100, -100, -100)
                                 : channel.get_isoline3d(found, static_cast<float>(iso), -100, -100);
      // Remembers where this channel's primitives start. If channel 0 gave 10 of them, those of
      // channel 1 begin at 10 and get that channel's colour. One colour is added per primitive,
      // which keeps the two lists the same length.
      const unsigned int before = primitives.width;
      vertices.append_object3d(primitives, v, found);
      for (unsigned int p = before; p < primitives.width; ++p) {
        kelm_library::Kelm<unsigned char> k(1, 3, 1, 1);
        for (unsigned int j = 0; j < 3; ++j) k[j] = palette(j, ch);
        colors.insert(k);
      }
    }
    // Finding no level in any channel is a warning, not an error, and the empty object is stored
    // all the same. A surface asked of a single slice gets a message that mentions the slice.
    if (vertices.is_empty()) {
      if (is_surface && img.depth == 1)
        c.interpreter.warn(c.images, nullptr, false,
                           "Command 'isosurface3d': Image [%u] has a single slice, isovalue %g%s not found.", ind,
                           value, mark);
      else
        c.interpreter.warn(c.images, nullptr, false, "Command '%s': Isovalue %g%s not found in image [%u].", command,
                           value, mark, ind);
    }
    Image object = vertices.get_object3dtoKelm3d(primitives, colors, false);
    c.store_result(l, object);
  }
}

// A grid size of the formula forms: a count > 0 rounded, negated when
// written with '%'.
bool read_grid_size(float v, bool is_percent, int& size) {
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (!(v > 0)) return false;
  // Saturates, because a direct cast of a float beyond the int range is undefined.
  size = kelm_library::kelm::cast_saturate<int>(std::floor(v + 0.5f));
  if (is_percent) size = -size;
  return true;
}

void isoline3d(Command& c) {
  const char* const arg = c.argument(false);
  double value = 0;
  bool is_percent = false;
  // A formula starts with a quote and cannot be read as a number, so a leading number is enough to
  // choose the image form.
  if (read_isovalue(arg, value, is_percent)) {
    c.consume();
    levels_of_images(c, false, value, is_percent);
    return;
  }
  char formula[4096] = {}, m1 = 0, m2 = 0;
  // Range and grid size used when the argument stops early. The shorter forms are tried first, and
  // a longer one that matches rewrites everything a failed try may have stored.
  float x0 = -3, y0 = -3, x1 = 3, y1 = 3, sx = 256, sy = 256;
  bool p1 = false, p2 = false;
  const char* const f = "'%4095[^']',%lf";
  const std::string box = std::string(f) + ",%f,%f,%f,%f";
  bool is_valid = scan(arg, f, formula, &value) || scan(arg, box.c_str(), formula, &value, &x0, &y0, &x1, &y1) ||
                  scan(arg, (box + ",%f,%f").c_str(), formula, &value, &x0, &y0, &x1, &y1, &sx, &sy);
  // The three tries that follow cover a percent sign after the first size, the second, or both. A
  // size of 64%,128 sets p1 alone. Any other character in the place of the sign makes the form
  // invalid.
  if (!is_valid && scan(arg, (box + ",%f%c,%f").c_str(), formula, &value, &x0, &y0, &x1, &y1, &sx, &m1, &sy))
    is_valid = p1 = m1 == '%';
  if (!is_valid && scan(arg, (box + ",%f,%f%c").c_str(), formula, &value, &x0, &y0, &x1, &y1, &sx, &sy, &m2))
    is_valid = p2 = m2 == '%';
  if (!is_valid && scan(arg, (box + ",%f%c,%f%c").c_str(), formula, &value, &x0, &y0, &x1, &y1, &sx, &m1, &sy, &m2))
    is_valid = p1 = p2 = m1 == '%' && m2 == '%';
  int nx = 0, ny = 0;
  // The sizes are read as positive counts here, so that the message shows them without a sign.
  // They are negated after it, since a negative size is how a percentage is passed on.
  if (!is_valid || !read_grid_size(sx, false, nx) || !read_grid_size(sy, false, ny)) c.invalid_argument();
  c.consume();
  nuxa::decode_escape_codes(formula);
  c.print("Extract 3d isoline %g from formula '%s', in range (%g,%g)-(%g,%g) with size %g%sx%g%s.", value, formula,
          x0, y0, x1, y1, static_cast<double>(nx), p1 ? "%" : "", static_cast<double>(ny), p2 ? "%" : "");
  if (p1) nx = -nx;
  if (p2) ny = -ny;
  Primitives primitives;
  Image object;
  {
    // The function object lives only in this block, and the vertices are moved out to object
    // before it is destroyed.
    const kelm_library::math_expression_functor2d func(formula);
    Image::isoline3d(primitives, func, static_cast<float>(value), x0, y0, x1, y1, nx, ny).move_to(object);
  }
  object.object3dtoKelm3d(primitives, false);
  // The formula form does not use the selection, so its object is added to the list and replaces
  // no image.
  c.append_image(object, object_name("[3d isoline %g of '%s']", value, formula));
}

void isosurface3d(Command& c) {
  const char* const arg = c.argument(false);
  double value = 0;
  bool is_percent = false;
  if (read_isovalue(arg, value, is_percent)) {
    c.consume();
    levels_of_images(c, true, value, is_percent);
    return;
  }
  char formula[4096] = {};
  float b[6] = { -3, -3, -3, 3, 3, 3 }, s[3] = { 32, 32, 32 };
  bool is_valid = scan(arg, "'%4095[^']',%lf", formula, &value) ||
                  scan(arg, "'%4095[^']',%lf,%f,%f,%f,%f,%f,%f", formula, &value, &b[0], &b[1], &b[2], &b[3], &b[4],
                       &b[5]);
  bool p[3] = { false, false, false };
  // The eleven-value forms: each size optionally followed by '%'.
  for (unsigned int marks = 0; !is_valid && marks < 8; ++marks) {
    std::string format = "'%4095[^']',%lf,%f,%f,%f,%f,%f,%f";
    for (unsigned int k = 0; k < 3; ++k) format += (marks >> k) & 1 ? ",%f%%" : ",%f";
    if (scan(arg, format.c_str(), formula, &value, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &s[0], &s[1], &s[2])) {
      is_valid = true;
      for (unsigned int k = 0; k < 3; ++k) p[k] = (marks >> k) & 1;
    }
  }
  int n[3] = {};
  // The sizes stay positive until the message has been printed, and those given in percent are
  // negated after it, as in isoline3d.
  if (!is_valid || !read_grid_size(s[0], false, n[0]) || !read_grid_size(s[1], false, n[1]) ||
      !read_grid_size(s[2], false, n[2]))
    c.invalid_argument();
  c.consume();
  nuxa::decode_escape_codes(formula);
  c.print("Extract 3d isosurface %g from formula '%s', in range (%g,%g,%g)-(%g,%g,%g) with size %g%sx%g%sx%g%s.",
          value, formula, b[0], b[1], b[2], b[3], b[4], b[5], static_cast<double>(n[0]), p[0] ? "%" : "",
          static_cast<double>(n[1]), p[1] ? "%" : "", static_cast<double>(n[2]), p[2] ? "%" : "");
  for (unsigned int k = 0; k < 3; ++k)
    if (p[k]) n[k] = -n[k];
  Primitives primitives;
  Image object;
  {
    // Limited to this block for the same reason as in isoline3d: the surface is moved out before
    // the function object goes away.
    const kelm_library::math_expression_functor3d func(formula);
    Image::isosurface3d(primitives, func, static_cast<float>(value), b[0], b[1], b[2], b[3], b[4], b[5], n[0], n[1],
                        n[2])
        .move_to(object);
  }
  object.object3dtoKelm3d(primitives, false);
  c.append_image(object, object_name("[3d isosurface %g of '%s']", value, formula));
}

void sphere3d(Command& c) {
  const char* const arg = c.argument(false);
  float radius = 100, recursions = 3;
  // The recursion count is optional, so 50 gives a sphere of radius 50 with the default of 3
  // recursions.
  if (!scan(arg, "%f", &radius) && !scan(arg, "%f,%f", &radius, &recursions)) c.invalid_argument();
  // Refuses negative counts and NaN before rounding, so -0.4 is invalid although it would round to
  // 0.
  if (!(recursions >= 0)) c.invalid_argument();
  const float levels = std::floor(recursions + 0.5f);
  c.consume();
  c.print("Input 3d sphere, with radius %g and %g recursions.", radius, levels);
  Primitives primitives;
  // Saturates, so a huge count becomes the largest unsigned value instead of an undefined
  // conversion.
  Image object = Image::sphere3d(primitives, radius, kelm_library::kelm::cast_saturate<unsigned int>(levels));
  object.object3dtoKelm3d(primitives, false);
  c.append_image(object, object_name("[3d sphere]"));
}

}  // namespace

Command_family object3d_creation_commands() {
  static const Command_entry table[] = {
      {"elevation3d", &elevation3d, 0}, {"isoline3d", &isoline3d, 0}, {"isosurface3d", &isosurface3d, 0},
      {"streamline3d", &streamline3d, 0}, {"sphere3d", &sphere3d, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
