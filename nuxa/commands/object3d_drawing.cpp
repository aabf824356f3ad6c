// Drawing of 3D objects: object3d renders a Kelm3d buffer of the image list
// into every selected image with the software renderer, the settings not
// given in the argument coming from the interpreter's 3D state.
#include <cstring>
#include <string>
#include <vector>

#include "kelm/object3d/object_convert.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using kelm_library::KelmList;

namespace nuxa_commands {
namespace {

// A position field: a number or a number followed by '%'.
bool read_position(const std::string& field, float& value, bool& is_percent) {
  // The value and percent flag are meant for the caller only when this returns true. A field such
  // as "50%" gives 50 with is_percent set, and the percentage is turned into a pixel position
  // later, once the size of the target image is known.
  char text[256] = {};
  // The width of 255 leaves room for the terminating zero in text, and a longer field is refused
  // outright instead of being cut to a shorter number.
  if (field.size() > 255 || !scan(field.c_str(), "%255[0-9.eE%+-]", text)) return false;
  double v = 0;
  if (!read_number_or_percent(text, v, is_percent)) return false;
  value = static_cast<float>(v);
  return true;
}

// object3d [o][,x[%][,y[%][,z[,opacity[,mode[,is_double_sided[,is_zbuffer[,focale[,lx,ly,lz[,specl[,specs]]]]]]]]]]]
void object3d(Command& c) {
  const char* const arg = c.argument(true);
  nuxa& nx = c.interpreter;
  float x = 0, y = 0, z = 0, opacity = 1, focale = nx.focale3d, light[3] = { nx.light3d_x, nx.light3d_y, nx.light3d_z },
        specl = nx.specl3d, specs = nx.specs3d;
  // A negative mode3d is clamped to 0 before the conversion, since it would otherwise become a
  // huge unsigned value and index outside names below.
  unsigned int mode = nx.mode3d < 0 ? 0 : static_cast<unsigned int>(nx.mode3d), is_double = nx.double3d ? 1 : 0,
               is_zbuffer = 1, ind = 0;
  bool x_percent = false, y_percent = false;
  // The reference, then the fields after it.
  const char* const close = std::strchr(arg, ']');
  // The code below dereferences close, so it depends on invalid_argument not returning.
  if (*arg != '[' || !close) c.invalid_argument();
  const std::string reference(arg, static_cast<std::size_t>(close - arg) + 1);
  std::vector<std::string> fields;
  // With nothing after the bracket, fields stays empty and every setting keeps its default. For
  // "[0],50%,20" the reference is "[0]" and the fields are "50%" and "20".
  if (close[1]) {
    if (close[1] != ',') c.invalid_argument();
    std::string rest(close + 2);
    std::size_t start = 0;
    // Empty fields are kept, so a field's index always tells which setting it is; "[0]," gives one
    // empty field, not zero fields.
    for (;;) {
      const std::size_t comma = rest.find(',', start);
      fields.push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  const std::size_t n = fields.size();
  // The light position takes three fields that must come together, so 9 or 10 fields are refused;
  // 11 ends with the light, 12 adds specl and 13 adds specs.
  bool is_valid = read_image_reference(c, reference.c_str(), ind) && (n <= 8 || (n >= 11 && n <= 13));
  for (std::size_t k = 0; is_valid && k < n; ++k) {
    const char* const f = fields[k].c_str();
    switch (k) {
      case 0: is_valid = read_position(fields[k], x, x_percent); break;
      case 1: is_valid = read_position(fields[k], y, y_percent); break;
      case 2: is_valid = scan(f, "%f", &z); break;
      // This scales the object's own opacities and does not replace them: 0.5 in the object and
      // 0.5 here draw at 0.25.
      case 3: is_valid = scan(f, "%f", &opacity); break;
      case 4: is_valid = scan(f, "%u", &mode) && mode <= 5; break;
      case 5: is_valid = scan(f, "%u", &is_double) && is_double <= 1; break;
      case 6: is_valid = scan(f, "%u", &is_zbuffer) && is_zbuffer <= 1; break;
      case 7: is_valid = scan(f, "%f", &focale); break;
      // Fields 8, 9 and 10 land in light[0], light[1] and light[2].
      case 8: case 9: case 10: is_valid = scan(f, "%f", &light[k - 8]); break;
      case 11: is_valid = scan(f, "%f", &specl); break;
      default: is_valid = scan(f, "%f", &specs);
    }
  }
  if (!is_valid) c.invalid_argument();
  c.consume();
  // The order must follow the mode numbers, as mode indexes this table directly.
  static const char* const names[] = { "dot", "wireframe", "flat", "flat-shaded", "gouraud-shaded", "phong-shaded" };
  c.print("Draw 3d object [%u] at (%g%s,%g%s,%g) on image%s, with opacity %g, %s rendering, %s-sided mode, "
          "%sz-buffer, focale %g, 3d light at (%g,%g,%g) and specular properties (%g,%g)",
          ind, x, x_percent ? "%" : "", y, y_percent ? "%" : "", z, c.label(), opacity, names[mode],
          is_double ? "double" : "simple", is_zbuffer ? "" : "no ", focale, light[0], light[1], light[2], specl,
          specs);

  // The object, decoded before any image is drawn (the operand is a copy
  // when it is also drawn on); its textures are read in place from the
  // operand, which outlives the drawing.
  const Image buffer = operand_image(c, ind);
  // Only one of the two color lists gets filled: byte_colors from mode 3 up, float_colors below.
  // The drawing calls must make the same choice.
  KelmList<unsigned int> primitives;
  KelmList<float> float_colors, opacities;
  KelmList<unsigned char> byte_colors;
  Image vertices;
  try {
    if (mode >= 3) buffer.get_Kelm3dtoobject3d(primitives, byte_colors, opacities, false).move_to(vertices);
    else
      kelm_library::kelm::object3d_detail::decode_Kelm3d(buffer, primitives, float_colors, opacities, false, true)
          .move_to(vertices);
  } catch (const kelm_library::KelmInstanceException&) {
    // Validity is examined only once decoding has failed, so a good object costs no extra pass. If
    // the check finds nothing wrong, the original exception goes on to the caller.
    char message[1024];
    if (!buffer.is_valid_Kelm3d(true, message))
      c.error("Command 'object3d': Invalid 3d object [%u], specified in argument '%s' (%s).", ind, c.shown(arg),
              message);
    throw;
  }
  // Lower modes leave byte_colors empty, so the light texture is added only from mode 3 up.
  // Position ~0U puts it after the object's own colors, whose indexes therefore stay the same.
  if (mode >= 3 && !nx.light3d_texture.is_empty()) {
    const kelm_library::Kelm<unsigned char>& t = nx.light3d_texture;
    byte_colors.insert(kelm_library::Kelm<unsigned char>(t.data, t.width, t.height, t.depth, t.spectrum, true), ~0U,
                       true);
  }
  // The opacity argument, once per buffer (shared opacity images skipped).
  for (Image& o : opacities)
    if (!o.is_shared)
      for (float& v : o) v *= opacity;

  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int i = c.selection[l];
    if (i >= c.images.width || i >= c.image_names.width) continue;
    Image copy;
    if (c.is_get) copy.assign(c.images[i].data, c.images[i].width, c.images[i].height, c.images[i].depth,
                              c.images[i].spectrum);
    Image& img = c.is_get ? copy : c.images[i];
    // Percentages are resolved inside the loop because each selected image may have its own width
    // and height.
    const float X = x_percent ? static_cast<float>(coordinate_of_percent(img.width, x)) : x,
                Y = y_percent ? static_cast<float>(coordinate_of_percent(img.height, y)) : y;
    // Each image gets a fresh depth buffer of its own size, filled with zero; with is_zbuffer at 0
    // the drawing call receives an empty one.
    Image zbuffer;
    if (is_zbuffer) zbuffer = Image(img.width, img.height, 1, 1, 0.0f);
    if (mode >= 3)
      img._draw_object3d(nullptr, zbuffer, X, Y, z, vertices, primitives, byte_colors, opacities, mode, is_double != 0,
                         focale, light[0], light[1], light[2], specl, specs, 1);
    else
      img._draw_object3d(nullptr, zbuffer, X, Y, z, vertices, primitives, float_colors, opacities, mode,
                         is_double != 0, focale, light[0], light[1], light[2], specl, specs, 1);
    // In this mode the drawing went to the copy, so the selected image keeps its pixels.
    if (c.is_get) c.append_image(copy, c.image_names[i].get_mark_copy());
  }
}

}  // namespace

// The handler has internal linkage, so the interpreter can reach it only through this table.
Command_family object3d_drawing_commands() {
  static const Command_entry table[] = {
      {"object3d", &object3d, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
