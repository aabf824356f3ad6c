// Blur, linear and non-linear filter commands (blur, boxfilter, deriche,
// vanvliet, convolve, correlate, bilateral, guided, dilate, erode,
// median): argument forms, checks, messages, then one filter of the image
// library per selected image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Turns the argument text of a filter command into checked numbers and runs the matching library
// filter on the selected images. A handler tries its argument forms in turn, refuses bad values
// through invalid_argument, then calls consume, prints its message and filters; the code after
// invalid_argument relies on that call not returning. Percentages travel in two ways: negated, for
// the library to resolve, or resolved here by of_max_whd just before an in-place call. Handlers
// with separate in-place and '+' calls hand both to apply, the others use for_each_selected.
const char* const reference_format = "[%255[a-zA-Z0-9_.%+-]]";
// The set has no letters but e and E, so "inf" and "nan" cannot pass as a value. The width 255
// goes with the 256-byte buffers that receive the field; change both together.
const char* const value_format = "%255[0-9.eE%+-]";

const char* boundary_name(unsigned int b) { return b ? "neumann" : "dirichlet"; }
const char* percent_sign(bool is_percent) { return is_percent ? "%" : ""; }

// An amount written as "s" or "s%", followed by the fields of tail: true
// when the whole text matches.
template<typename... A>
bool scan_amount(const char* text, const char* tail, float& s, bool& is_percent, A*... values) {
  // The plain form goes first. For "5%,1" with the tail ",%u" it stops at the percent sign, and
  // the second form then reads 5, '%' and 1.
  if (scan(text, (std::string("%f") + tail).c_str(), &s, values...)) {
    is_percent = false;
    return true;
  }
  char sign = 0;
  // %c takes any character, so "5x" would also fit this pattern; the comparison with '%' is what
  // refuses it.
  if (scan(text, (std::string("%f%c") + tail).c_str(), &s, &sign, values...) && sign == '%') {
    is_percent = true;
    return true;
  }
  return false;
}

// A number or percentage text (a field read with value_format).
struct Amount {
  // The number as written: "5%" is kept as 5 with is_percent set, and the division by 100 comes
  // later.
  double value = 0;
  bool is_percent = false;
  bool read(const char* text) { return read_number_or_percent(text, value, is_percent); }
  // As handed to the library: a percentage is negated.
  float library() const { return static_cast<float>(is_percent ? -value : value); }
};

// The spectrum is left out: a percentage here refers to the spatial size only.
unsigned int max_whd(const Image& img) { return std::max(img.width, std::max(img.height, img.depth)); }

// A percentage of max(width, height, depth), converted as the library does.
float of_max_whd(const Image& img, float value, bool is_percent) {
  // On a 640x480x1 image, 5% gives 640 * 5 / 100 = 32. The result depends on the image, so callers
  // compute it inside the per-image function, not once for the whole selection.
  return is_percent ? static_cast<float>(max_whd(img)) * value / 100 : value;
}

// Amounts (deviations, sizes, amplitudes, counts) the library can take:
// finite in single precision, also, for a percentage of an image size, once
// taken of the largest size of each selected image. An infinite or
// overflowing deviation turned every value into NaN.
bool is_finite(double value) { return std::isfinite(static_cast<float>(value)); }
// Must run before consume, while a refusal can still go through invalid_argument. The value itself
// is tested first: 1e39 is finite as a double but overflows to infinity as a float.
bool is_finite_amount(Command& c, double value, bool is_percent) {
  if (!is_finite(value)) return false;
  if (is_percent)
    for (unsigned int l = 0; l < c.selected_count(); ++l) {
      const Image& img = c.selected(l);
      // The spectrum counts here, unlike in of_max_whd, because blur, boxfilter and the recursive
      // filters can also run along the c axis.
      const float largest = static_cast<float>(std::max(max_whd(img), img.spectrum));
      // The product is formed before the division, as in of_max_whd, so an overflow in between is
      // caught: 1e37% of 640 exceeds the float range although 1e37 alone does not.
      if (!std::isfinite(largest * static_cast<float>(value) / 100)) return false;
    }
  return true;
}
bool is_finite_amount(Command& c, const Amount& a) { return is_finite_amount(c, a.value, a.is_percent); }

// In place, or with '+' the get form's result appended.
template<typename In, typename Get>
void apply(Command& c, In in_place, Get get) {
  // The two callables must give the same filtering, since only is_get decides which one runs. The
  // '+' result is complete in a local image before store_result is called, so a filter that throws
  // on one image stores nothing for it.
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    if (c.is_get) {
      Image result = get(static_cast<const Image&>(c.selected(l)));
      c.store_result(l, result);
    } else {
      in_place(c.selected(l));
    }
  }
}

//--- blur and boxfilter -----------------------------------------------------------------

// The leading axes text ("xyc,"); rest points after its comma. No axes:
// rest is the whole argument.
struct Axes {
  // An empty string means that no axes were written. There is room for the 255 characters the scan
  // may store and the final zero.
  char letters[256] = {};
  // Points into the text given to read, which must therefore outlive this object.
  const char* rest = nullptr;
  // For "xy,5%" the letters become "xy" and rest points at "5%". The handlers ignore the result
  // and ask has() later, as rest is usable in both cases.
  bool read(const char* arg) {
    char sep = 0;
    rest = arg;
    // Both conversions must succeed. A text such as "xy" without a comma has already filled
    // letters when the test fails, hence the reset below.
    if (kelm::locked_sscanf(arg, "%255[xyzc]%c", letters, &sep) != 2 || sep != ',') {
      *letters = 0;
      return false;
    }
    // The scan set skips no leading spaces, so the letters start at arg[0] and their length plus
    // one lands just after the comma.
    rest = arg + std::strlen(letters) + 1;
    return true;
  }
  bool has() const { return *letters != 0; }
  // The message part after the selection: " along the 'xy'-axes," or empty.
  std::string shown() const {
    if (!has()) return std::string();
    return std::string(" along the '") + letters + (letters[1] ? "'-axes," : "'-axis,");
  }
  // The amount added once per letter, in the order x, y, z, c.
  void amounts(float value, float* v) const {
    // Repeated letters add up: "xxy" with 3 gives 6, 3, 0, 0. Negated percentages add up in the
    // same way, and an axis not named keeps 0. strchr cannot miss, because read stores only these
    // four letters.
    v[0] = v[1] = v[2] = v[3] = 0;
    for (const char* p = letters; *p; ++p) v[std::strchr("xyzc", *p) - "xyzc"] += value;
  }
};

void blur(Command& c) {
  const char* const arg = c.argument();
  Axes axes;
  axes.read(arg);
  float s = 0;
  bool is_percent = false;
  // Defaults for fields not written: neumann boundaries and the quasi-gaussian kernel.
  unsigned int b = 1, g = 0;
  const char* const r = axes.rest;
  // Shortest form first; each longer one adds a field after the amount. The second field is the
  // boundary here, whereas in boxfilter it is the order.
  const bool is_matched = scan_amount(r, "", s, is_percent) || scan_amount(r, ",%u", s, is_percent, &b) ||
                          scan_amount(r, ",%u,%u", s, is_percent, &b, &g);
  // !(s >= 0) refuses NaN as well as negative values, which s < 0 would let through. Negative
  // input has to be stopped here because a negative amount means a percentage to the library.
  if (!is_matched || !(s >= 0) || b > 1 || g > 1 || !is_finite_amount(c, s, is_percent)) c.invalid_argument();
  c.consume();
  c.print("Blur image%s%s with standard deviation %g%s, %s boundary conditions and %s kernel.", c.label(),
          axes.shown().c_str(), static_cast<double>(s), percent_sign(is_percent), boundary_name(b),
          g ? "gaussian" : "quasi-gaussian");
  // The sign carries the percentage: "5%" becomes -5.
  const float value = is_percent ? -s : s;
  if (axes.has()) {
    float v[4];
    axes.amounts(value, v);
    c.for_each_selected([&](Image& img, unsigned int) { img.blur(v[0], v[1], v[2], v[3], b != 0, g != 0); });
    return;
  }
  // The in-place call gets a size already resolved for its image, the '+' call the signed value
  // that the library resolves itself.
  apply(
      c,
      [&](Image& img) {
        const float t = of_max_whd(img, s, is_percent);
        img.blur(t, t, t, b != 0, g != 0);
      },
      [&](const Image& img) { return img.get_blur(value, b != 0, g != 0); });
}

void boxfilter(Command& c) {
  const char* const arg = c.argument();
  Axes axes;
  axes.read(arg);
  float s = 0;
  bool is_percent = false;
  // The order comes before the boundary in the argument: "3,1" is size 3 with order 1, and "3,1,0"
  // adds dirichlet boundaries.
  unsigned int o = 0, b = 1;
  double n = 1;
  const char* const r = axes.rest;
  const bool is_matched = scan_amount(r, "", s, is_percent) || scan_amount(r, ",%u", s, is_percent, &o) ||
                          scan_amount(r, ",%u,%u", s, is_percent, &o, &b) ||
                          scan_amount(r, ",%u,%u,%lf", s, is_percent, &o, &b, &n);
  if (!is_matched || !(s >= 0) || b > 1 || o > 2 || !(n >= 0) || !is_finite_amount(c, s, is_percent) ||
      !is_finite(n))
    c.invalid_argument();
  c.consume();
  // The count may be written as a decimal number; the message and the filter both use this rounded
  // value.
  const unsigned int iterations = rounded_unsigned(n);
  c.print(
      "Blur image%s%s with normalized box filter of size %g%s, order %u and %s boundary conditions "
      "(%u iteration%s).",
      c.label(), axes.shown().c_str(), static_cast<double>(s), percent_sign(is_percent), o, boundary_name(b),
      iterations, iterations == 1 ? "" : "s");
  const int order = static_cast<int>(o);
  const float value = is_percent ? -s : s;
  if (axes.has()) {
    float v[4];
    axes.amounts(value, v);
    c.for_each_selected(
        [&](Image& img, unsigned int) { img.blur_box(v[0], v[1], v[2], v[3], order, b != 0, iterations); });
    return;
  }
  apply(
      c,
      [&](Image& img) {
        const float t = of_max_whd(img, s, is_percent);
        // The 0 is the amount for the c axis, so without an axes text the box size applies to x, y
        // and z only.
        img.blur_box(t, t, t, 0, order, b != 0, iterations);
      },
      [&](const Image& img) { return img.get_blur_box(value, order, b != 0, iterations); });
}

//--- deriche and vanvliet ---------------------------------------------------------------------

void recursive_filter(Command& c, bool is_vanvliet) {
  // Order and axis are mandatory and only the boundary may be left out: "2%,0,x" is the shortest
  // kind of argument.
  const char* const arg = c.argument();
  float s = 0;
  bool is_percent = false;
  unsigned int o = 0, b = 1;
  char a = 0;
  const bool is_matched =
      scan_amount(arg, ",%u,%c", s, is_percent, &o, &a) || scan_amount(arg, ",%u,%c,%u", s, is_percent, &o, &a, &b);
  // a is tested for zero before strchr, which would otherwise find the string's own terminator and
  // accept it. The highest order is 3 for vanvliet and 2 for deriche.
  if (!is_matched || !(s >= 0) || o > (is_vanvliet ? 3U : 2U) || !a || !std::strchr("xyzc", a) || b > 1 ||
      !is_finite_amount(c, s, is_percent))
    c.invalid_argument();
  c.consume();
  c.print(
      "Apply %u-order %s filter on image%s, along axis '%c' with standard deviation %g%s and %s boundary "
      "conditions.",
      o, is_vanvliet ? "Vanvliet" : "Deriche", c.label(), a, static_cast<double>(s), percent_sign(is_percent),
      boundary_name(b));
  const float value = is_percent ? -s : s;
  c.for_each_selected([&](Image& img, unsigned int) {
    if (is_vanvliet)
      img.vanvliet(value, o, a, b != 0);
    else
      img.deriche(value, o, a, b != 0);
  });
}

void deriche(Command& c) { recursive_filter(c, false); }
void vanvliet(Command& c) { recursive_filter(c, true); }

//--- convolve and correlate -------------------------------------------------------------------

void linear_filter(Command& c, bool is_convolve) {
  const char* const arg = c.argument(true);
  unsigned int ind = 0, b = 1;
  float u = 0;
  // Accepts "[k]", "[k],boundary" and "[k],boundary,normalize"; ind receives the index of the
  // kernel image.
  const bool is_matched = scan_reference(c, arg, "", ind) || scan_reference(c, arg, ",%u", ind, &b) ||
                          scan_reference(c, arg, ",%u,%f", ind, &b, &u);
  if (!is_matched || b > 1) c.invalid_argument();
  c.consume();
  // Any nonzero number switches normalization on, so 0.5 and -1 act like 1.
  const bool is_normalized = u != 0;
  c.print("%s image%s with kernel [%u] and %s boundary conditions, with%s normalization.",
          is_convolve ? "Convolve" : "Correlate", c.label(), ind, boundary_name(b), is_normalized ? "" : "out");
  // Taken once before the loop, so the same kernel object serves each selected image.
  const Image kernel = operand_image(c, ind);
  apply(
      c,
      [&](Image& img) {
        if (is_convolve)
          img.convolve(kernel, b != 0, is_normalized);
        else
          img.correlate(kernel, b != 0, is_normalized);
      },
      [&](const Image& img) {
        return is_convolve ? img.get_convolve(kernel, b != 0, is_normalized)
                           : img.get_correlate(kernel, b != 0, is_normalized, false);
      });
}

void convolve(Command& c) { linear_filter(c, true); }
void correlate(Command& c) { linear_filter(c, false); }

//--- bilateral and guided ---------------------------------------------------------------------

// Reads "[guide],v1,v2" + tail, or "v1,v2" + tail (the guided forms
// first). values are the tail's float fields; check is applied to the
// values read, a failing guided form falling through to the plain forms.
template<typename Check>
bool read_guided_values(Command& c, const char* arg, const char* tail, bool& has_guide, unsigned int& guide, Amount& v1,
                        Amount& v2, float* f1, float* f2, Check check) {
  // tail must hold two float fields when f1 and f2 are given and none when they are null; the
  // scans below choose their argument list by f1 alone.
  const std::string pair = std::string(value_format) + "," + value_format + tail;
  char t1[256] = {}, t2[256] = {};
  // The order matters: check reads the caller's variables through its captures, so it may run only
  // once v1 and v2 have been filled. The caller must pass the same objects that its check
  // captures.
  auto matched = [&](bool is_scanned) { return is_scanned && v1.read(t1) && v2.read(t2) && check(); };
  has_guide = true;
  const std::string guided = std::string(reference_format) + "," + pair;
  char reference[256] = {};
  bool is_scanned =
      f1 ? scan(arg, guided.c_str(), reference, t1, t2, f1, f2) : scan(arg, guided.c_str(), reference, t1, t2);
  // The scan removed the brackets, so they are put back for read_image_reference. The reference is
  // resolved last, once the values have passed.
  if (matched(is_scanned) && read_image_reference(c, (std::string("[") + reference + "]").c_str(), guide)) return true;
  // A text starting with '[' cannot match the plain form, whose first field has no bracket in its
  // set; a bad guided argument therefore ends as a failure.
  has_guide = false;
  is_scanned = f1 ? scan(arg, pair.c_str(), t1, t2, f1, f2) : scan(arg, pair.c_str(), t1, t2);
  return matched(is_scanned);
}

void bilateral(Command& c) {
  const char* const arg = c.argument(true);
  bool has_guide = false;
  unsigned int guide = 0;
  Amount ss, sr;
  float ps = 0, pr = 0;
  // Only the spatial deviation ss is checked against image sizes; a percentage in sr is not one of
  // an image dimension.
  auto check = [&] {
    return ss.value >= 0 && sr.value >= 0 && ps >= 0 && pr >= 0 && is_finite_amount(c, ss) && is_finite(sr.value) &&
           is_finite(ps) && is_finite(pr);
  };
  bool is_matched = false;
  // The first pass tries the two deviations alone, the second adds both samplings. Writing just
  // one sampling matches neither.
  for (int with_samplings = 0; with_samplings < 2 && !is_matched; ++with_samplings) {
    // Cleared on each pass because check also reads them when the form has no samplings.
    ps = pr = 0;
    is_matched = with_samplings ? read_guided_values(c, arg, ",%f,%f", has_guide, guide, ss, sr, &ps, &pr, check)
                                : read_guided_values(c, arg, "", has_guide, guide, ss, sr, nullptr, nullptr, check);
  }
  if (!is_matched) c.invalid_argument();
  c.consume();
  if (has_guide)
    c.print(
        "Apply joint bilateral filter on image%s, with guide image [%u],  standard deviations (%g%s,%g%s) and "
        "sampling (%g,%g).",
        c.label(), guide, ss.value, percent_sign(ss.is_percent), sr.value, percent_sign(sr.is_percent),
        static_cast<double>(ps), static_cast<double>(pr));
  else
    c.print("Apply bilateral filter on image%s, with standard deviations (%g%s,%g%s) and sampling (%g,%g).", c.label(),
            ss.value, percent_sign(ss.is_percent), sr.value, percent_sign(sr.is_percent), static_cast<double>(ps),
            static_cast<double>(pr));
  // Without a guide this stays an empty image that is never passed on: the calls below use the
  // filtered image as its own guide.
  const Image guide_image = has_guide ? operand_image(c, guide) : Image();
  // The two deviations are prepared differently: sigma_s stays positive and is resolved per image
  // below, sigma_r keeps the library's sign. With "5%,10%" on a 640x480 image, the in-place call
  // gets 32 and -10.
  const float sigma_s = static_cast<float>(ss.value), sigma_r = sr.library();
  apply(
      c,
      [&](Image& img) {
        const float s = of_max_whd(img, sigma_s, ss.is_percent);
        // The conditional yields a reference, not a copy, so without a guide the library reads its
        // guide from the image it is changing.
        img.blur_bilateral(has_guide ? guide_image : img, s, s, s, sigma_r, ps, ps, ps, pr);
      },
      [&](const Image& img) {
        return img.get_blur_bilateral(has_guide ? guide_image : img, ss.library(), sigma_r, ps, pr);
      });
}

void guided(Command& c) {
  const char* const arg = c.argument(true);
  bool has_guide = false;
  unsigned int guide = 0;
  Amount radius, regularization;
  auto check = [&] {
    return radius.value >= 0 && regularization.value >= 0 && is_finite_amount(c, radius) &&
           is_finite(regularization.value);
  };
  // One call is enough, as this command has no sampling fields; the null pointers select the scans
  // without floats.
  if (!read_guided_values(c, arg, "", has_guide, guide, radius, regularization, nullptr, nullptr, check))
    c.invalid_argument();
  c.consume();
  if (has_guide)
    c.print("Apply guided filter on image%s, with guide image [%u], radius %g%s and regularization %g%s.", c.label(),
            guide, radius.value, percent_sign(radius.is_percent), regularization.value,
            percent_sign(regularization.is_percent));
  else
    c.print("Apply guided filter on image%s, with radius %g%s and regularization %g%s.", c.label(), radius.value,
            percent_sign(radius.is_percent), regularization.value, percent_sign(regularization.is_percent));
  const Image guide_image = has_guide ? operand_image(c, guide) : Image();
  // Both values keep the library's sign, and the in-place and '+' calls share them; nothing is
  // resolved here.
  const float rad = radius.library(), reg = regularization.library();
  apply(
      c, [&](Image& img) { img.blur_guided(has_guide ? guide_image : img, rad, reg); },
      [&](const Image& img) { return img.get_blur_guided(has_guide ? guide_image : img, rad, reg); });
}

//--- dilate and erode (kernel and box forms) ----------------------------------------------------

void morphology(Command& c, bool is_dilate) {
  const char* const arg = c.argument(true);
  const char* const verb = is_dilate ? "Dilate" : "Erode";
  // Kernel forms first: a reference that does not give one image, or
  // boundary conditions above 1, fall through to the size forms.
  unsigned int ind = 0, b = 1, mode = 0;
  // scan_reference sets ind, and fields not written keep neumann boundaries and binary mode. A
  // bracketed text refused here also fails the %f scans below, so it ends in invalid_argument.
  if ((scan_reference(c, arg, "", ind) || scan_reference(c, arg, ",%u", ind, &b) ||
       scan_reference(c, arg, ",%u,%u", ind, &b, &mode)) &&
      b <= 1) {
    c.consume();
    const bool is_neumann = b != 0, is_real = mode != 0;
    c.print("%s image%s with kernel [%u] and %s boundary conditions, in %s mode.", verb, c.label(), ind,
            boundary_name(b), is_real ? "real" : "binary");
    const Image kernel = operand_image(c, ind);
    apply(
        c,
        [&](Image& img) {
          if (is_dilate)
            img.dilate(kernel, is_neumann, is_real);
          else
            img.erode(kernel, is_neumann, is_real);
        },
        [&](const Image& img) {
          return is_dilate ? img.get_dilate(kernel, is_neumann, is_real) : img.get_erode(kernel, is_neumann, is_real);
        });
    return;
  }
  // sz starts at 1 for the two-number form: "3,5" means 3x5x1, while a single "3" means 3x3x3.
  float sx = 0, sy = 0, sz = 1;
  bool is_one_size = false;
  if (scan(arg, "%f", &sx)) {
    sy = sz = sx;
    is_one_size = true;
  } else if (!scan(arg, "%f,%f", &sx, &sy) && !scan(arg, "%f,%f,%f", &sx, &sy, &sz)) {
    c.invalid_argument();
  }
  // The negated comparisons also stop NaN, before the sizes are turned into unsigned integers.
  if (!(sx >= 0) || !(sy >= 0) || !(sz >= 0) || !is_finite(sx) || !is_finite(sy) || !is_finite(sz))
    c.invalid_argument();
  c.consume();
  // The messages show these rounded sizes, the ones really used, not the numbers as written.
  const unsigned int nx = rounded_unsigned(sx), ny = rounded_unsigned(sy), nz = rounded_unsigned(sz);
  if (is_one_size)
    c.print("%s image%s with kernel of size %g and neumann boundary conditions.", verb, c.label(),
            static_cast<double>(nx));
  else
    c.print("%s image%s with %gx%gx%g kernel and neumann boundary conditions.", verb, c.label(),
            static_cast<double>(nx), static_cast<double>(ny), static_cast<double>(nz));
  c.for_each_selected([&](Image& img, unsigned int) {
    if (is_dilate)
      img.dilate(nx, ny, nz);
    else
      img.erode(nx, ny, nz);
  });
}

void dilate(Command& c) { morphology(c, true); }
void erode(Command& c) { morphology(c, false); }

//--- median -------------------------------------------------------------------------------------

void median(Command& c) {
  const char* const arg = c.argument();
  float n = 0, t = 0;
  // Either a size alone or a size and a threshold; an omitted threshold stays 0.
  if ((!scan(arg, "%f", &n) && !scan(arg, "%f,%f", &n, &t)) || !(n >= 0) || !(t >= 0) || !is_finite(n) ||
      !is_finite(t))
    c.invalid_argument();
  c.consume();
  const unsigned int size = rounded_unsigned(n);
  // A threshold of 0 only shortens the message; it is still passed to the filter.
  if (t != 0)
    c.print("Apply median filter of size %g with threshold %g, on image%s.", static_cast<double>(size),
            static_cast<double>(t), c.label());
  else
    c.print("Apply median filter of size %g, on image%s.", static_cast<double>(size), c.label());
  apply(
      c, [&](Image& img) { img.blur_median(size, t); },
      [&](const Image& img) { return img.get_blur_median(size, t); });
}

}  // namespace

// A new filter command needs its handler and an entry here. The table is static, so it outlives
// the call that returns it.
Command_family filter_commands() {
  static const Command_entry table[] = {
      {"blur", &blur, 0},           {"boxfilter", &boxfilter, 0}, {"deriche", &deriche, 0},
      {"vanvliet", &vanvliet, 0},   {"convolve", &convolve, 0},   {"correlate", &correlate, 0},
      {"bilateral", &bilateral, 0}, {"guided", &guided, 0},       {"dilate", &dilate, 0},
      {"erode", &erode, 0},         {"median", &median, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
