// The resize command: target sizes from a reference image or from sizes,
// percentages and references per axis, with the interpolation, boundary
// conditions and alignment handed to the library's resize.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "kelm/core/convert.h"
#include "kelm/core/exception.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Names of interpolations -1 to 6 (index interpolation + 1) and of boundaries.
const char* const interpolation_names[] = {"no",     "no",   "nearest-neighbor", "moving average",
                                           "linear", "grid", "cubic",            "lanczos"};
const char* const boundary_names[] = {"dirichlet", "neumann", "periodic", "mirror"};

struct Options {
  int interpolation = 1;
  unsigned int boundary = 0;
  float align[4] = {0, 0, 0, 0};

  bool is_valid() const {
    bool ok = interpolation >= -1 && interpolation <= 6 && boundary <= 3;
    for (const float a : align) ok = ok && a >= 0 && a <= 1;
    return ok;
  }
};

// Scans text as the fields of format followed by the options: none, then
// ",%d" (interpolation), ",%u" (boundary) and up to four ",%f" (alignment),
// the shortest form first. A matched form leaves the options it does not
// name at their defaults.
template<typename... A> bool scan_with_options(const char* text, const std::string& format, Options& o,
                                               A*... fields) {
  o = Options();
  int* const i = &o.interpolation;
  unsigned int* const b = &o.boundary;
  float* const a = o.align;
  const std::string f = format + ",%d,%u,%f,%f,%f,%f";
  const std::size_t n = format.size();
  // format followed by the first k option fields (3 characters each).
  const auto p = [&](std::size_t k) { return f.substr(0, n + 3 * k); };
  if (scan(text, p(0).c_str(), fields...) || scan(text, p(1).c_str(), fields..., i) ||
      scan(text, p(2).c_str(), fields..., i, b) || scan(text, p(3).c_str(), fields..., i, b, a) ||
      scan(text, p(4).c_str(), fields..., i, b, a, a + 1) || scan(text, p(5).c_str(), fields..., i, b, a, a + 1, a + 2) ||
      scan(text, p(6).c_str(), fields..., i, b, a, a + 1, a + 2, a + 3))
    return true;
  o = Options();
  return false;
}

// One size field: a number (pixels), a percentage of the image's own size,
// or a reference (the size of the referenced image along the same axis).
struct Size {
  double value = 100;
  bool is_percent = true;
};

bool read_size(Command& c, const char* field, unsigned int axis, Size& s) {
  unsigned int ind = 0;
  if (*field == '[') {
    if (!read_image_reference(c, field, ind)) return false;
    const Image& ref = c.images[ind];
    s.value = axis == 0 ? ref.width : axis == 1 ? ref.height : axis == 2 ? ref.depth : ref.spectrum;
    s.is_percent = false;
    return true;
  }
  float v = 0;
  char sign = 0;
  if (scan(field, "%f", &v)) s.is_percent = false;
  else if (scan(field, "%f%c", &v, &sign) && sign == '%') s.is_percent = true;
  else return false;
  s.value = v;
  return v > 0;
}

// The target along one axis: floor(v + 0.5) of the size or of the
// percentage of the image's size (in double, never wrapped); 0 becomes 1.
std::uint64_t target_size(const Size& s, unsigned int size) {
  const double t = s.is_percent ? size_of_percent(size, s.value) : s.value;
  const std::uint64_t r = kelm::cast_saturate<std::uint64_t>(std::floor(t + 0.5));
  return r ? r : 1;
}

// The library's resize takes sizes as int: a larger target fails as the
// library fails for a size that no image can hold.
void check_targets(const Image& img, const std::uint64_t t[4]) {
  if (t[0] <= INT_MAX && t[1] <= INT_MAX && t[2] <= INT_MAX && t[3] <= INT_MAX) return;
  throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::resize(): Failed to allocate memory "
                              "(%s) for image (%llu,%llu,%llu,%llu).",
                              img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                              kelm::shared_word(img.is_shared), Image::pixel_type(), kelm::strbuffersize(SIZE_MAX),
                              static_cast<unsigned long long>(t[0]), static_cast<unsigned long long>(t[1]),
                              static_cast<unsigned long long>(t[2]), static_cast<unsigned long long>(t[3]));
}

void resize(Command& c) {
  const char* const arg = c.argument(true);
  Options o;
  char reference[256] = {};
  unsigned int ind = 0;
  // Family 1: the four sizes of a reference image.
  const bool is_reference = scan_with_options(arg, "[%255[a-zA-Z0-9_.%+-]]", o, reference) &&
                            read_image_reference(c, (std::string("[") + reference + "]").c_str(), ind) &&
                            o.is_valid();
  Size sizes[4];
  bool is_valid = is_reference;
  if (!is_reference) {
    // Family 2: one to four size fields, then the options after all four.
    const std::string S("%255[][a-zA-Z0-9_.eE%+-]"), S4 = S + "," + S + "," + S + "," + S;
    char f[4][256] = {};
    unsigned int count = 0;
    o = Options();
    if (scan(arg, S.c_str(), f[0])) count = 1;
    else if (scan(arg, (S + "," + S).c_str(), f[0], f[1])) count = 2;
    else if (scan(arg, (S + "," + S + "," + S).c_str(), f[0], f[1], f[2])) count = 3;
    else if (scan_with_options(arg, S4, o, f[0], f[1], f[2], f[3])) count = 4;
    is_valid = count > 0 && o.is_valid();
    for (unsigned int k = 0; k < count && is_valid; ++k) is_valid = read_size(c, f[k], k, sizes[k]);
  }
  if (!is_valid) {
    c.print("Resize image%s in interactive mode (skipped, no display %s).", c.label(), "support");
    return;
  }
  c.consume();
  const char* const iname = interpolation_names[o.interpolation + 1];
  const char* const bname = boundary_names[o.boundary];
  const double ax = o.align[0], ay = o.align[1], az = o.align[2], ac = o.align[3];
  std::uint64_t reference_sizes[4] = {0, 0, 0, 0};
  if (is_reference) {
    const Image& ref = c.images[ind];
    reference_sizes[0] = ref.width;
    reference_sizes[1] = ref.height;
    reference_sizes[2] = ref.depth;
    reference_sizes[3] = ref.spectrum;
    c.print("Resize image%s to %dx%dx%dx%d, with %s interpolation, %s boundary conditions and alignment "
            "(%g,%g,%g,%g).",
            c.label(), kelm::cast_saturate<int>(ref.width), kelm::cast_saturate<int>(ref.height),
            kelm::cast_saturate<int>(ref.depth), kelm::cast_saturate<int>(ref.spectrum), iname, bname, ax, ay, az,
            ac);
  } else {
    const auto mark = [&](unsigned int k) {
      return k < 3 ? (sizes[k].is_percent ? "%x" : "x") : (sizes[k].is_percent ? "% " : "");
    };
    c.print("Resize image%s to %g%s%g%s%g%s%g%s, with %s interpolation, %s boundary conditions and alignment "
            "(%g,%g,%g,%g).",
            c.label(), sizes[0].value, mark(0), sizes[1].value, mark(1), sizes[2].value, mark(2), sizes[3].value,
            mark(3), iname, bname, ax, ay, az, ac);
  }
  const float* const a = o.align;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    Image& img = c.selected(l);
    std::uint64_t t[4];
    for (unsigned int k = 0; k < 4; ++k) {
      const unsigned int size = k == 0 ? img.width : k == 1 ? img.height : k == 2 ? img.depth : img.spectrum;
      t[k] = is_reference ? reference_sizes[k] : target_size(sizes[k], size);
    }
    check_targets(img, t);
    const int sx = static_cast<int>(t[0]), sy = static_cast<int>(t[1]), sz = static_cast<int>(t[2]),
              sc = static_cast<int>(t[3]);
    if (c.is_get) {
      Image res = img.get_resize(sx, sy, sz, sc, o.interpolation, o.boundary, a[0], a[1], a[2], a[3]);
      c.store_result(l, res);
    } else {
      img.resize(sx, sy, sz, sc, o.interpolation, o.boundary, a[0], a[1], a[2], a[3]);
    }
  }
}

}  // namespace

Command_family resize_commands() {
  static const Command_entry table[] = {{"resize", &resize, 0}};
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
