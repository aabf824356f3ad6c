// 3D object operation commands: add3d, sub3d, mul3d, div3d, rotate3d,
// col3d (color3d), opacity3d, texturize3d, primitives3d, reverse3d, split3d
// and check3d. Objects are Kelm3d buffers of the image list; the library's
// Kelm3d operations do the work.
#include <cstdio>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using kelm_library::KelmList;

namespace nuxa_commands {
namespace {

// "%f", "%f,%f" or "%f,%f,%f" (missing components keep their values).
bool read_components(const char* arg, float* v, unsigned int& count) {
  // The shortest form is tried first, which works only because scan refuses text left over after
  // the format. For "1,2" the first try fails, the second sets count to 2 and v[2] keeps the
  // caller's default.
  if (scan(arg, "%f", &v[0])) count = 1;
  else if (scan(arg, "%f,%f", &v[0], &v[1])) count = 2;
  else if (scan(arg, "%f,%f,%f", &v[0], &v[1], &v[2])) count = 3;
  else return false;
  return true;
}

// Shared by add3d and sub3d; the latter passes negated components.
void shift_selected(Command& c, float tx, float ty, float tz) {
  c.for_each_selected([&](Image& img, unsigned int) { img.shift_Kelm3d(tx, ty, tz); });
}

// The argument selects one of three actions: numbers shift, an image reference merges that object
// into each selected one, and anything else merges the selected objects together. In the last case
// the argument is not consumed, as it does not belong to this command.
void add3d(Command& c) {
  const char* const arg = c.argument(true);
  float t[3] = { 0, 0, 0 };
  unsigned int count = 0, ind = 0;
  // Numbers are tried before references, so "5" shifts by (5,0,0) while "[5]" merges with image 5.
  if (read_components(arg, t, count)) {
    c.print("Shift 3d object%s by displacement (%g,%g,%g).", c.label(), t[0], t[1], t[2]);
    shift_selected(c, t[0], t[1], t[2]);
    c.consume();
  } else if (read_image_reference(c, arg, ind)) {
    c.print("Merge 3d object%s with 3d object [%u].", c.label(), ind);
    // Fetched once ahead of the loop, so that every selected object is merged with the same
    // operand even while results are being stored.
    const Image operand = operand_image(c, ind);
    for (unsigned int l = 0; l < c.selected_count(); ++l) {
      const Image& obj = c.selected(l);
      Images pair(2);
      // Both entries are shared views, which spares copying the buffers; the selected object comes
      // first and the operand second.
      pair[0].assign(obj.data, obj.width, obj.height, obj.depth, obj.spectrum, true);
      pair[1].assign(operand.data, operand.width, operand.height, operand.depth, operand.spectrum, true);
      Image merged = Image::append_Kelm3d(pair);
      c.store_result(l, merged);
    }
    c.consume();
  } else {
    c.print("Merge 3d object%s.", c.label());
    const unsigned int n = c.selected_count();
    // An empty selection has to leave here, because selection[0] is read further down.
    if (!n) return;
    Images views(n);
    for (unsigned int l = 0; l < n; ++l) {
      const Image& obj = c.selected(l);
      views[l].assign(obj.data, obj.width, obj.height, obj.depth, obj.spectrum, true);
    }
    // The views point into the images of the list, so the merged object must be complete before
    // that list is changed.
    Image merged = Image::append_Kelm3d(views);
    if (c.is_get) {
      c.append_image(merged, c.image_names[c.selection[0]].get_mark_copy());
    } else if (n > 1) {
      // The result replaces the first selected object and the other selection entries are removed:
      // with images 0, 2 and 3 selected, it lands in 0 and entries 1 to 2, images 2 and 3, go. A
      // single selected object is left untouched.
      const unsigned int first = c.selection[0];
      merged.move_to(c.images[first]);
      c.remove_selected(1, n - 1);
    }
  }
}

// Unlike add3d, this has no merging form, so an argument that is not one to three numbers is an
// error.
void sub3d(Command& c) {
  const char* const arg = c.argument(false);
  float t[3] = { 0, 0, 0 };
  unsigned int count = 0;
  if (!read_components(arg, t, count)) c.invalid_argument();
  c.print("Shift 3d object%s with displacement -(%g,%g,%g).", c.label(), t[0], t[1], t[2]);
  shift_selected(c, -t[0], -t[1], -t[2]);
  c.consume();
}

void mul3d(Command& c) {
  // Both command names lead to this function, and the name used decides whether the factors are
  // inverted.
  const bool is_div = c.name == "div3d";
  const char* const arg = c.argument(false);
  float s[3] = { 1, 1, 1 };
  unsigned int count = 0;
  if (!read_components(arg, s, count)) c.invalid_argument();
  // One number scales all axes alike, while two leave z at 1: "2" gives (2,2,2) and "2,3" gives
  // (2,3,1).
  if (count == 1) s[1] = s[2] = s[0];
  if (is_div) {
    // Printed before the inversion because the message shows the divisors themselves; "4" is
    // reported as 1/4 and then applied as 0.25.
    c.print("Scale 3d object%s with factors (1/%g,1/%g,1/%g).", c.label(), s[0], s[1], s[2]);
    for (float& v : s) v = 1 / v;
  } else {
    c.print("Scale 3d object%s with factors (%g,%g,%g).", c.label(), s[0], s[1], s[2]);
  }
  c.for_each_selected([&](Image& img, unsigned int) { img.scale_Kelm3d(s[0], s[1], s[2]); });
  c.consume();
}

void rotate3d(Command& c) {
  const char* const arg = c.argument(false);
  float u = 0, v = 0, w = 0, angle = 0;
  if (!scan(arg, "%f,%f,%f,%f", &u, &v, &w, &angle)) c.invalid_argument();
  c.print("Rotate 3d object%s around axis (%g,%g,%g), with angle %g deg.", c.label(), u, v, w, angle);
  // The matrix depends only on the argument, so it is built once and used for all selected
  // objects.
  const Image rot = Image::rotation_matrix(u, v, w, angle);
  c.for_each_selected([&](Image& img, unsigned int) { img.rotate_Kelm3d(rot); });
  c.consume();
}

void color3d(Command& c) {
  const char* const arg = c.argument(false);
  // An opacity of -1 means that none was given.
  float r = 200, g = 200, b = 200, opacity = -1;
  // One number gives a grey and two leave blue at 0: "100" becomes (100,100,100) and "100,50"
  // becomes (100,50,0). Only the four-number form sets the opacity.
  if (scan(arg, "%f", &r)) g = b = r;
  else if (scan(arg, "%f,%f", &r, &g)) b = 0;
  else if (!scan(arg, "%f,%f,%f", &r, &g, &b) && !scan(arg, "%f,%f,%f,%f", &r, &g, &b, &opacity))
    c.invalid_argument("color3d");
  if (opacity >= 0)
    c.print("Set colors of 3d object%s to (%g,%g,%g), with opacity %g.", c.label(), r, g, b, opacity);
  else
    c.print("Set color of 3d object%s to (%g,%g,%g).", c.label(), r, g, b);
  // The last flag keeps the objects' opacities as they are unless a value of 0 or more was given.
  c.for_each_selected([&](Image& img, unsigned int) { img.color_Kelm3d(r, g, b, opacity, true, opacity >= 0); });
  c.consume();
}

void opacity3d(Command& c) {
  const char* const arg = c.argument(true);
  double v = 1;
  const bool has_value = read_number(arg, v);
  // The default is set again so that it holds whatever a failed read left in v. Such an argument
  // is not consumed below.
  if (!has_value) v = 1;
  const float opacity = static_cast<float>(v);
  c.print("Set opacity of 3d object%s to %g.", c.label(), opacity);
  // Color setting is switched off here, so the three zeros have no effect on the objects.
  c.for_each_selected([&](Image& img, unsigned int) { img.color_Kelm3d(0, 0, 0, opacity, false, true); });
  if (has_value) c.consume();
}

void texturize3d(Command& c) {
  const char* const arg = c.argument(true);
  unsigned int texture_index = 0, coords_index = 0;
  bool has_coords = false;
  char first[256] = {}, second[256] = {}, close = 0;
  // The closing bracket is read with %c and compared by hand, since a scanf format does not report
  // whether literal text after its last conversion matched.
  if (scan(arg, "[%255[a-zA-Z0-9_.%+-]%c", first, &close) && close == ']') {
    if (!read_image_reference(c, arg, texture_index)) c.invalid_argument();
  } else if (scan(arg, "[%255[a-zA-Z0-9_.%+-]],[%255[a-zA-Z0-9_.%+-]%c", first, second, &close) && close == ']') {
    // The scan stripped the brackets, so they are put back to give each reference the form that
    // read_image_reference takes elsewhere.
    if (!read_image_reference(c, (std::string("[") + first + "]").c_str(), texture_index) ||
        !read_image_reference(c, (std::string("[") + second + "]").c_str(), coords_index))
      c.invalid_argument();
    has_coords = true;
  } else {
    c.invalid_argument();
  }
  if (has_coords)
    c.print("Texturize 3d object%s with texture [%u] and texture coordinates [%u].", c.label(), texture_index,
            coords_index);
  else
    c.print("Texturize 3d object%s with texture [%u].", c.label(), texture_index);
  const Image texture = operand_image(c, texture_index);
  // An empty image stands for absent texture coordinates.
  const Image coords = has_coords ? operand_image(c, coords_index) : Image();
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = c.selection[l];
    if (ind >= c.images.width) continue;
    Image result = c.images[ind].get_texturize_Kelm3d(texture, coords);
    c.store_result(l, result);
  }
  c.consume();
}

void primitives3d(Command& c) {
  const char* const arg = c.argument(false);
  unsigned int mode = 0;
  // The upper bound also protects the lookup in names.
  if (!scan(arg, "%u", &mode) || mode > 2) c.invalid_argument();
  static const char* const names[] = { "points", "segments", "no-textures" };
  c.print("Convert primitives of 3d object%s to %s.", c.label(), names[mode]);
  c.for_each_selected([&](Image& img, unsigned int) { img.convert_primitives_Kelm3d(mode); });
  c.consume();
}

void reverse3d(Command& c) {
  c.print("Reverse orientation of 3d object%s.", c.label());
  c.for_each_selected([&](Image& img, unsigned int) { img.reverse_Kelm3d(); });
}

void split3d(Command& c) {
  const char* const arg = c.argument(false);
  // Only the exact one-character texts "0" and "1" count as the flag; "10" does not. Any other
  // argument is left unconsumed and acts like "1".
  const bool is_flag = (arg[0] == '0' || arg[0] == '1') && !arg[1];
  const bool is_clone = is_flag && arg[0] == '0';
  if (is_flag) c.consume();
  c.print("Split 3d object%s into 6 property vectors%s.", c.label(), is_clone ? " and clone shared data" : "");
  unsigned int offset = 0;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    // The selection holds positions from before the command, and each in-place split lengthens the
    // list. With images 1 and 3 selected and six parts each, the first split adds 5, so the second
    // object is found at 8. This relies on the selection being in increasing order.
    const unsigned int ind = c.selection[l] + (c.is_get ? 0 : offset);
    if (ind >= c.images.width) continue;
    Images parts;
    // Cloning decodes the object, gives every shared color or opacity entry its own data, then
    // encodes it again without sharing before the split.
    if (is_clone) {
      KelmList<unsigned int> primitives;
      Images colors, opacities;
      Image vertices = c.images[ind].get_Kelm3dtoobject3d(primitives, colors, opacities, false);
      for (Images* list : { &colors, &opacities })
        for (Image& img : *list)
          if (img.is_shared) {
            // The copy is made while img still refers to the shared data; img is then emptied, so
            // the swap leaves it owning the copy.
            Image own(img, false);
            img.assign();
            img.swap(own);
          }
      vertices.object3dtoKelm3d(primitives, colors, opacities, false).get_split_Kelm3d().move_to(parts);
    } else {
      c.images[ind].get_split_Kelm3d().move_to(parts);
    }
    // Taken before the removal below, which would destroy the name it is made from.
    const Text name = c.image_names[ind].get_mark_copy();
    if (c.is_get) {
      for (Image& p : parts) c.append_image(p, name);
    } else {
      // Images and names are parallel lists, so each removal and insertion is done on both at the
      // same index.
      c.images.remove(ind);
      c.image_names.remove(ind);
      for (unsigned int k = 0; k < parts.width; ++k) {
        // An empty slot is inserted first and the part moved into it, which avoids copying its
        // values.
        c.images.insert(Image(), ind + k);
        parts[k].move_to(c.images[ind + k]);
        c.image_names.insert(name, ind + k);
      }
      offset += parts.width - 1;
    }
  }
}

void check3d(Command& c) {
  const char* const arg = c.argument(false);
  const bool is_flag = (arg[0] == '0' || arg[0] == '1') && !arg[1];
  // The full check is the default, and only an explicit "0" selects the fast one.
  const bool is_full = !is_flag || arg[0] == '1';
  if (is_flag) c.consume();
  const bool is_verbose = c.is_very_verbose();
  if (is_verbose) c.print("Check validity of 3d object%s (%s check)", c.label(), is_full ? "full" : "fast");
  // Completes the line begun by the print above. The console mutex keeps output from other threads
  // out of the write, and the flush makes the verdict appear at once.
  const auto suffix = [](const char* text) {
    kelm_library::kelm::Mutex_lock lock(kelm_library::kelm::mutex_console);
    std::FILE* const out = kelm_library::kelm::output();
    std::fputs(text, out);
    std::fflush(out);
  };
  char message[1024];
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = c.selection[l];
    if (ind >= c.images.width) continue;
    if (!c.images[ind].is_valid_Kelm3d(is_full, message)) {
      // The verdict is written before the error is raised, so the status line is finished first.
      if (is_verbose) suffix(" -> invalid.");
      c.error("Command 'check3d': Invalid 3d object [%d], in selected image%s (%s).", static_cast<int>(ind),
              c.label(), message);
    }
  }
  // Reached once no selected object was found invalid, which includes an empty selection.
  if (is_verbose) suffix(" -> valid.");
}

}  // namespace

Command_family object3d_operation_commands() {
  // div3d shares its handler with mul3d, and col3d shares one with color3d. check3d alone carries
  // no_image_change, which holds only as long as its handler does nothing but read the images.
  static const Command_entry table[] = {
      {"add3d", &add3d, 0},           {"sub3d", &sub3d, 0},
      {"mul3d", &mul3d, 0},           {"div3d", &mul3d, 0},
      {"rotate3d", &rotate3d, 0},     {"col3d", &color3d, 0},
      {"color3d", &color3d, 0},       {"opacity3d", &opacity3d, 0},
      {"texturize3d", &texturize3d, 0}, {"primitives3d", &primitives3d, 0},
      {"reverse3d", &reverse3d, 0},   {"split3d", &split3d, 0},
      {"check3d", &check3d, no_image_change},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
