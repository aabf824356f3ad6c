// 3D rendering settings commands: double3d, focale3d, light3d, mode3d,
// moded3d, specl3d and specs3d. They set the interpreter's 3D state that
// object3d and display3d read; an argument that does not fit restores the
// default and stays for the item loop.
#include <cmath>

#include "kelm/core/convert.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

namespace nuxa_commands {
namespace {

// Mode numbers start at -1, so the table is indexed one higher: mode 4 reads names[5],
// "Gouraud-shaded". A number outside -1 to 5 gives an empty string rather than a read past the
// table.
const char* mode_name(int mode) {
  static const char* const names[] = { "bounding-box", "pointwise", "linear", "flat",
                                       "flat-shaded", "Gouraud-shaded", "Phong-shaded" };
  return mode >= -1 && mode <= 5 ? names[mode + 1] : "";
}

void double3d(Command& c) {
  const char* const arg = c.argument(false);
  bool value = true;
  // Just the one-character words "0" and "1" count. "10" fails the test on arg[1], so the mode is
  // enabled and the argument is not consumed.
  if ((arg[0] == '0' || arg[0] == '1') && !arg[1]) {
    value = arg[0] == '1';
    c.consume();
  }
  c.interpreter.double3d = value;
  c.print("%s double-sided mode for 3d rendering.", value ? "Enable" : "Disable");
}

// focale3d, specl3d, specs3d: a number (not negative for the specular
// settings), else the default.
void number_setting(Command& c, float& field, float default_value, bool is_positive, const char* message) {
  const char* const arg = c.argument(false);
  double v = 0;
  // With is_positive set, zero still passes. For example, -0.5 sent to specl3d stores 0.15 and is
  // left unconsumed, while focale3d stores it as given.
  if (read_number(arg, v) && (!is_positive || v >= 0)) {
    field = static_cast<float>(v);
    c.consume();
  } else {
    field = default_value;
  }
  c.print(message, field);
}

void focale3d(Command& c) { number_setting(c, c.interpreter.focale3d, 700, false, "Set 3d focale to %g."); }
void specl3d(Command& c) {
  number_setting(c, c.interpreter.specl3d, 0.15f, true, "Set lightness of 3d specular light to %g.");
}
void specs3d(Command& c) {
  number_setting(c, c.interpreter.specs3d, 0.8f, true, "Set shininess of 3d specular light to %g.");
}

void mode_setting(Command& c, int& field, int default_value, const char* message) {
  const char* const arg = c.argument(false);
  float v = 0;
  // Halves round upward: 2.5 becomes 3 and -1.5 becomes -1, whereas -1.6 becomes -2 and is
  // refused. Text that cannot be scanned gets -2 to fail the same range test.
  const float r = scan(arg, "%f", &v) ? std::floor(v + 0.5f) : -2.0f;
  // The range is tested on the float, before the cast, so huge values never reach the conversion
  // to int. NaN fails both comparisons and takes the default.
  if (r >= -1 && r <= 5) {
    field = static_cast<int>(r);
    c.consume();
  } else {
    field = default_value;
  }
  c.print(message, mode_name(field));
}

void mode3d(Command& c) { mode_setting(c, c.interpreter.mode3d, 4, "Set static 3d rendering mode to %s."); }
void moded3d(Command& c) { mode_setting(c, c.interpreter.moded3d, -1, "Set dynamic 3d rendering mode to %s."); }

// Coordinates are tried before an image reference. Setting a position keeps the current texture
// and setting a texture keeps the position; only the reset branch changes both.
void light3d(Command& c) {
  const char* const arg = c.argument(true);
  nuxa& nx = c.interpreter;
  float x = 0, y = 0, z = 0;
  unsigned int ind = 0;
  if (scan(arg, "%f,%f,%f", &x, &y, &z)) {
    c.print("Set 3d light position to (%g,%g,%g).", x, y, z);
    nx.light3d_x = x;
    nx.light3d_y = y;
    nx.light3d_z = z;
    c.consume();
  } else if (read_image_reference(c, arg, ind)) {
    c.print("Set 3d light texture from image [%u].", ind);
    const Image& img = c.images[ind];
    // An empty image is still a valid argument: it clears the texture and is consumed.
    if (img.is_empty()) {
      nx.light3d_texture.assign();
    } else {
      // The texture is sized first, then filled value by value, so it holds its own copy and does
      // not follow later changes to the image.
      nx.light3d_texture.assign(img.width, img.height, img.depth, img.spectrum);
      for (kelm_library::uint64 k = 0; k < img.size(); ++k)
        nx.light3d_texture[k] = kelm_library::kelm::cast_wrap<unsigned char>(img[k]);
    }
    c.consume();
  } else {
    c.print("Reset 3d light to default.");
    nx.light3d_texture.assign();
    nx.light3d_x = nx.light3d_y = 0;
    nx.light3d_z = -5e8f;
  }
}

}  // namespace

Command_family object3d_settings_commands() {
  // Static storage keeps the table alive after the return.
  static const Command_entry table[] = {
      {"double3d", &double3d, no_image_change}, {"focale3d", &focale3d, no_image_change},
      {"light3d", &light3d, no_image_change},   {"mode3d", &mode3d, no_image_change},
      {"moded3d", &moded3d, no_image_change},   {"specl3d", &specl3d, no_image_change},
      {"specs3d", &specs3d, no_image_change},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
