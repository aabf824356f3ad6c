// 3D object creation commands: streamline3d (the path of a point through a
// vector field, given as an image of 2 or 3 channels or as a formula of x,
// y, z and the component c, as a 3D object of segments).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/math/streamline_expression.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

namespace nuxa_commands {
namespace {

typedef kelm_library::KelmList<unsigned int> Primitives;
typedef kelm_library::KelmList<unsigned char> Byte_colors;

// The 3D object of a path: its points joined by segments (i, i + 1), each
// of colour (200, 200, 200); an empty object for fewer than two points.
Image streamline_object(Image& points) {
  Primitives primitives;
  Byte_colors colors;
  if (points.width < 2) {
    points.assign(0, 0, 0, 0);
  } else {
    const unsigned int n = points.width - 1;
    primitives.assign(n);
    colors.assign(n);
    for (unsigned int i = 0; i < n; ++i) {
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
  return (is_percent = scan(text, "%f%c", &value, &mark) && mark == '%');
}

// The optional tail ",L[,dl[,interpolation[,is_backward[,is_oriented]]]]".
bool read_tracking(const char* tail, float& L, float& dl, unsigned int& interpolation, unsigned int& is_backward,
                   unsigned int& is_oriented) {
  return !*tail || scan(tail, ",%f", &L) || scan(tail, ",%f,%f", &L, &dl) ||
         scan(tail, ",%f,%f,%u", &L, &dl, &interpolation) ||
         scan(tail, ",%f,%f,%u,%u", &L, &dl, &interpolation, &is_backward) ||
         scan(tail, ",%f,%f,%u,%u,%u", &L, &dl, &interpolation, &is_backward, &is_oriented);
}

// The image form: x[%],y[%],z[%] and the tail, checked.
bool read_image_form(const char* arg, float* v, bool* is_percent, float& L, float& dl, unsigned int& interpolation,
                     unsigned int& is_backward, unsigned int& is_oriented) {
  char t[3][256] = {};
  int end = -1;
  if (kelm_library::kelm::locked_sscanf(arg, "%255[0-9.eE%+-],%255[0-9.eE%+-],%255[0-9.eE%+-]%n", t[0], t[1], t[2],
                                        &end) != 3 ||
      end < 0)
    return false;
  for (unsigned int k = 0; k < 3; ++k)
    if (!read_coordinate(t[k], v[k], is_percent[k])) return false;
  return read_tracking(arg + end, L, dl, interpolation, is_backward, is_oriented) && L >= 0 && dl > 0 &&
         interpolation <= 3 && is_backward <= 1 && is_oriented <= 1;
}

// streamline3d x[%],y[%],z[%][,L[,dl[,interpolation[,is_backward[,is_oriented_only]]]]]:
// each selected image, a vector field, becomes the streamline from the
// point (rounded to whole coordinates); or
// streamline3d 'formula',x,y,z[,...]: one streamline of the field whose
// component c at (x, y, z) the formula gives, appended.
void streamline3d(Command& c) {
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
      const unsigned int sizes[3] = { field.width, field.height, field.depth };
      float p[3];
      for (unsigned int k = 0; k < 3; ++k)
        p[k] = std::floor(
            static_cast<float>(is_percent[k] ? coordinate_of_percent(sizes[k], v[k]) : v[k]) + 0.5f);
      Image points = field.get_streamline(p[0], p[1], p[2], L, dl, interpolation, is_backward != 0, is_oriented != 0);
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
  L = 100;
  dl = 0.1f;
  interpolation = 2;
  is_backward = is_oriented = 0;
  if (kelm_library::kelm::locked_sscanf(arg, "'%4095[^']%c,%f,%f,%f%n", formula, &quote, &v[0], &v[1], &v[2], &end) !=
          5 ||
      quote != '\'' || end < 0 || !read_tracking(arg + end, L, dl, interpolation, is_backward, is_oriented) ||
      !(dl > 0) || interpolation > 3)
    c.invalid_argument();
  c.consume();
  nuxa::decode_escape_codes(formula);
  c.print("Extract 3d streamline from formula '%s', starting from (%g,%g,%g).", formula, v[0], v[1], v[2]);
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
  std::snprintf(name, sizeof name, "[3d streamline of '%s' at (%g,%g,%g)]", formula, v[0], v[1], v[2]);
  c.append_image(object, Text(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
}

}  // namespace

Command_family object3d_creation_commands() {
  static const Command_entry table[] = {
      {"streamline3d", &streamline3d, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
