// Noise, sharpening, patch-based and anisotropic smoothing commands: noise,
// sharpen, denoise, smooth.
#include <cmath>
#include <string>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

namespace nuxa_commands {
namespace {

//--- noise --------------------------------------------------------------------------------------

void noise(Command& c) {
  // The amount is everything before the first comma and the noise type what follows it. They are
  // split by hand because the amount may end with a percent sign.
  const char* const arg = c.argument();
  // The position of a name is the number of its type, so the range check on type below must match
  // this table.
  static const char* const type_names[] = { "gaussian", "uniform", "salt&pepper", "poisson", "rice" };
  const std::string text(arg);
  const std::size_t comma = text.find(',');
  // Without a comma, find gives npos and substr returns the whole text.
  const std::string amount = text.substr(0, comma);
  double s = 0;
  bool is_percent = false;
  int type = 0;
  // Negative amounts are refused because the sign is used below to mark a percentage. The finite
  // test is made on the float: 1e300 is finite as a double but not once converted.
  if (!read_number_or_percent(amount.c_str(), s, is_percent) ||
      (comma != std::string::npos && !scan(text.c_str() + comma + 1, "%d", &type)) || !(s >= 0) || type < 0 ||
      type > 4 || !std::isfinite(static_cast<float>(s)))
    c.invalid_argument();
  c.consume();
  c.print("Add %s noise to image%s, with standard deviation %g%s.", type_names[type], c.label(), s,
          is_percent ? "%" : "");
  // Read as a float, as the library's other amplitudes are.
  const double sigma = static_cast<float>(is_percent ? -s : s);
  c.for_each_selected([&](Image& img, unsigned int) { img.noise(sigma, static_cast<unsigned int>(type)); });
}

//--- sharpen ------------------------------------------------------------------------------------

// Inverse diffusion with the amplitude alone; shock filters when an edge is
// given (the default edge -1 stands for none).
void sharpen(Command& c) {
  const char* const arg = c.argument();
  float amplitude = 0, edge = -1, alpha = 0, sigma = 0;
  // From the shortest form to the longest, stopping at the first match. An edge of exactly -1 may
  // be written out and means none; other negative values and NaN are refused.
  if ((!scan(arg, "%f", &amplitude) && !scan(arg, "%f,%f", &amplitude, &edge) &&
       !scan(arg, "%f,%f,%f", &amplitude, &edge, &alpha) &&
       !scan(arg, "%f,%f,%f,%f", &amplitude, &edge, &alpha, &sigma)) ||
      !(amplitude >= 0) || !std::isfinite(amplitude) || !(edge == -1 || edge >= 0))
    c.invalid_argument();
  c.consume();
  // An edge of 0 counts as given and selects the shock filters.
  const bool is_shock_filter = edge >= 0;
  if (is_shock_filter)
    c.print("Sharpen image%s with shock filters, amplitude %g, edge %g, alpha %g and sigma %g.", c.label(),
            static_cast<double>(amplitude), static_cast<double>(edge), static_cast<double>(alpha),
            static_cast<double>(sigma));
  else
    c.print("Sharpen image%s with inverse diffusion and amplitude %g.", c.label(), static_cast<double>(amplitude));
  c.for_each_selected(
      [&](Image& img, unsigned int) { img.sharpen(amplitude, is_shock_filter, edge, alpha, sigma); });
}

//--- smooth -------------------------------------------------------------------------------------

// A number or a percentage read from a text of "%255[0-9.eE%+-]".
struct Smooth_amount {
  // Kept as written, without the percent sign, so that messages and range checks see the user's
  // number. smooth() refuses negative values before library() is used, which leaves the sign free
  // to mark a percentage.
  double value;
  bool is_percent;
  bool read(const char* text) { return read_number_or_percent(text, value, is_percent); }
  // As handed to the library: a percentage is negated.
  float library() const { return static_cast<float>(is_percent ? -value : value); }
  const char* sign() const { return is_percent ? "%" : ""; }
};

// The forms without tensor field: amplitude, sharpness, anisotropy, alpha,
// sigma, dl, da, precision, interpolation and fast approximation, the first
// one to ten of them (the ten also with a trailing comma).
bool read_smooth_structure(const char* arg, Smooth_amount& amplitude, float& sharpness, float& anisotropy,
                           Smooth_amount& alpha, Smooth_amount& sigma, float& dl, float& da, float& precision,
                           unsigned int& interpolation, unsigned int& fast) {
  // Each format is the one before it plus one field, so the forms differ only in how many fields
  // they have. The first match wins; a try that fails can still have written to the parameters,
  // which is why smooth() resets them before it reads the other forms.
  const std::string v = "%255[0-9.eE%+-]";
  const std::string p1 = v, p2 = p1 + ",%f", p3 = p2 + ",%f", p4 = p3 + "," + v, p5 = p4 + "," + v,
                    p6 = p5 + ",%f", p7 = p6 + ",%f", p8 = p7 + ",%f", p9 = p8 + ",%u", p10 = p9 + ",%u";
  // Empty texts mark amounts that were not given: a %[ conversion stores at least one character
  // when it matches.
  char ta[256] = {}, tal[256] = {}, tsi[256] = {};
  float* const f1 = &sharpness, * const f2 = &anisotropy, * const f3 = &dl, * const f4 = &da, * const f5 = &precision;
  unsigned int* const u1 = &interpolation, * const u2 = &fast;
  const bool is_matched =
      scan(arg, p1.c_str(), ta) || scan(arg, p2.c_str(), ta, f1) || scan(arg, p3.c_str(), ta, f1, f2) ||
      scan(arg, p4.c_str(), ta, f1, f2, tal) || scan(arg, p5.c_str(), ta, f1, f2, tal, tsi) ||
      scan(arg, p6.c_str(), ta, f1, f2, tal, tsi, f3) || scan(arg, p7.c_str(), ta, f1, f2, tal, tsi, f3, f4) ||
      scan(arg, p8.c_str(), ta, f1, f2, tal, tsi, f3, f4, f5) ||
      scan(arg, p9.c_str(), ta, f1, f2, tal, tsi, f3, f4, f5, u1) ||
      scan(arg, p10.c_str(), ta, f1, f2, tal, tsi, f3, f4, f5, u1, u2) ||
      scan(arg, (p10 + ",").c_str(), ta, f1, f2, tal, tsi, f3, f4, f5, u1, u2);
  // Fields that were not given keep their defaults.
  return is_matched && amplitude.read(ta) && (!*tal || alpha.read(tal)) && (!*tsi || sigma.read(tsi));
}

// The forms with a tensor field: [G], then amplitude, dl, da, precision,
// interpolation and fast approximation, the first zero to six of them.
bool read_smooth_field(Command& c, const char* arg, unsigned int& field, Smooth_amount& amplitude, float& dl,
                       float& da, float& precision, unsigned int& interpolation, unsigned int& fast) {
  // These formats grow by one field at a time as well. The character after the reference is read
  // into close and must be the closing bracket.
  const std::string p0 = "[%255[a-zA-Z0-9_.%+-]%c", p1 = p0 + ",%255[0-9.eE%+-]", p2 = p1 + ",%f", p3 = p2 + ",%f",
                    p4 = p3 + ",%f", p5 = p4 + ",%u", p6 = p5 + ",%u";
  char reference[256] = {}, close = 0, ta[256] = {};
  float* const f1 = &dl, * const f2 = &da, * const f3 = &precision;
  unsigned int* const u1 = &interpolation, * const u2 = &fast;
  const bool is_matched =
      scan(arg, p0.c_str(), reference, &close) || scan(arg, p1.c_str(), reference, &close, ta) ||
      scan(arg, p2.c_str(), reference, &close, ta, f1) || scan(arg, p3.c_str(), reference, &close, ta, f1, f2) ||
      scan(arg, p4.c_str(), reference, &close, ta, f1, f2, f3) ||
      scan(arg, p5.c_str(), reference, &close, ta, f1, f2, f3, u1) ||
      scan(arg, p6.c_str(), reference, &close, ta, f1, f2, f3, u1, u2);
  // The reference is resolved last, once the form, the bracket and the amplitude are accepted. A
  // bare [G] leaves ta empty, and the amplitude keeps its default.
  return is_matched && close == ']' && (!*ta || amplitude.read(ta)) &&
         read_image_reference(c, (std::string("[") + reference + "]").c_str(), field);
}

// The argument is first read as a form without tensor field, then as one with a field. Both end in
// the same checks on amplitude, dl, da, precision and the two options. A da of 0 switches to
// iterations: the amplitude is then their number and dl is shown as dt.
void smooth(Command& c) {
  static const char* const interpolation_names[] = { "nearest-neighbor", "linear", "runge-kutta" };
  const char* const arg = c.argument(true);
  Smooth_amount amplitude = { 0, false }, alpha = { 0.6, false }, sigma = { 1.1, false };
  float sharpness = 0.7f, anisotropy = 0.3f, dl = 0.8f, da = 30, precision = 2;
  unsigned int interpolation = 0, fast = 1, field = 0;
  // A da of 0 (iterations) takes no percentage. An amplitude or a
  // precision beyond the float range would make every curve endless.
  auto is_da_valid = [&] {
    // The amplitude is tested as a float because that is how it is passed on; a finite double can
    // become infinite in the conversion.
    return (da > 0 || (da == 0 && !amplitude.is_percent)) && std::isfinite(static_cast<float>(amplitude.value)) &&
           std::isfinite(precision);
  };
  // At this point true means only that the structure forms did not match. Whether there really is
  // a field is settled by read_smooth_field below.
  const bool has_field =
      !read_smooth_structure(arg, amplitude, sharpness, anisotropy, alpha, sigma, dl, da, precision, interpolation,
                             fast);
  if (has_field) {
    // The defaults of the field forms, which also clear what the failed read left behind.
    // Sharpness, anisotropy, alpha and sigma are not reset because the field branch does not use
    // them.
    amplitude = { 0.6, false };
    dl = 0.8f;
    da = 30;
    precision = 2;
    interpolation = 0;
    fast = 1;
    // The read comes first, so the values are checked only after a match. The negated comparisons
    // refuse NaN too, and the limit of 2 on interpolation keeps the lookup in interpolation_names
    // within bounds.
    if (!read_smooth_field(c, arg, field, amplitude, dl, da, precision, interpolation, fast) ||
        !(amplitude.value >= 0) || !(dl > 0) || !is_da_valid() || !(precision > 0) || interpolation > 2 || fast > 1)
      c.invalid_argument();
  } else if (!(dl > 0) || !(anisotropy <= 1) || !(amplitude.value >= 0) || !(alpha.value >= 0) ||
             !(sigma.value >= 0) || !(sharpness >= 0) || !(anisotropy >= 0) || !is_da_valid() || !(precision > 0) ||
             interpolation > 2 || fast > 1) {
    c.invalid_argument();
  }
  c.consume();
  const bool is_iterated = da == 0;
  // Rounded to a whole number: an amplitude of 2.8 gives 3 iterations.
  const int iterations = is_iterated ? rounded(amplitude.value) : 0;
  const char* const fast_name = fast ? "enabled" : "disabled";
  if (has_field) {
    if (is_iterated)
      c.print("Smooth image%s anisotropically, with tensor field [%u], %d iterations and dt %g.", c.label(), field,
              iterations, static_cast<double>(dl));
    else
      c.print("Smooth image%s anisotropically, with tensor field [%u], amplitude %g%s, dl %g, da %g, precision %g, "
              "%s interpolation and fast approximation %s.",
              c.label(), field, amplitude.value, amplitude.sign(), static_cast<double>(dl), static_cast<double>(da),
              static_cast<double>(precision), interpolation_names[interpolation], fast_name);
  } else {
    if (is_iterated)
      c.print("Smooth image%s anisotropically, with %d iterations, sharpness %g, anisotropy %g, alpha %g%s, sigma "
              "%g%s and dt %g.",
              c.label(), iterations, static_cast<double>(sharpness), static_cast<double>(anisotropy), alpha.value,
              alpha.sign(), sigma.value, sigma.sign(), static_cast<double>(dl));
    else
      c.print("Smooth image%s anisotropically, with amplitude %g%s, sharpness %g, anisotropy %g, alpha %g%s, sigma "
              "%g%s, dl %g, da %g, precision %g, %s interpolation and fast approximation %s.",
              c.label(), amplitude.value, amplitude.sign(), static_cast<double>(sharpness),
              static_cast<double>(anisotropy), alpha.value, alpha.sign(), sigma.value, sigma.sign(),
              static_cast<double>(dl), static_cast<double>(da), static_cast<double>(precision),
              interpolation_names[interpolation], fast_name);
  }
  // The number of iterations is the one shown.
  const float a = is_iterated ? static_cast<float>(iterations) : amplitude.library();
  // The percentage sign convention matters only with da above 0, since is_da_valid has refused a
  // percentage together with a da of 0.
  if (has_field) {
    // Fetched once before the loop, so that every selected image is smoothed with the same field.
    const Image G = operand_image(c, field);
    c.for_each_selected([&](Image& img, unsigned int) {
      img.blur_anisotropic(G, a, dl, da, precision, interpolation, fast != 0);
    });
  } else {
    const float al = alpha.library(), si = sigma.library();
    c.for_each_selected([&](Image& img, unsigned int) {
      img.blur_anisotropic(a, sharpness, anisotropy, al, si, dl, da, precision, interpolation, fast != 0);
    });
  }
}

}  // namespace

//--- denoise ------------------------------------------------------------------------------------

void denoise(Command& c) {
  // Unlike the other commands of this group, it is defined outside the unnamed namespace and so
  // has external linkage.
  const char* const arg = c.argument();
  // Only the first value is required; the others keep these defaults when the argument ends
  // earlier.
  float ss = 0, sp = 10, p = 5, l = 6, sm = 1;
  unsigned int f = 0;
  const bool is_matched = scan(arg, "%f", &ss) || scan(arg, "%f,%f", &ss, &sp) || scan(arg, "%f,%f,%f", &ss, &sp, &p) ||
                          scan(arg, "%f,%f,%f,%f", &ss, &sp, &p, &l) ||
                          scan(arg, "%f,%f,%f,%f,%f", &ss, &sp, &p, &l, &sm) ||
                          scan(arg, "%f,%f,%f,%f,%f,%u", &ss, &sp, &p, &l, &sm, &f);
  // An infinite value would pass the >= 0 tests, hence the separate finite tests. The smoothness
  // sm may be negative but has to be finite.
  if (!is_matched || !(ss >= 0) || !(sp >= 0) || !(p >= 0) || !(l >= 0) || f > 1 || !std::isfinite(ss) ||
      !std::isfinite(sp) || !std::isfinite(p) || !std::isfinite(l) || !std::isfinite(sm))
    c.invalid_argument();
  c.consume();
  // Rounded once, so that the sizes shown are those used: a patch of 4.6 becomes 5 in both places.
  const unsigned int patch = rounded_unsigned(p), lookup = rounded_unsigned(l);
  c.print("Denoise image%s using %gx%g patchs, with standard deviations %lg,%g, lookup size %g and smoothness %g.",
          c.label(), static_cast<double>(patch), static_cast<double>(patch), static_cast<double>(ss),
          static_cast<double>(sp), static_cast<double>(lookup), static_cast<double>(sm));
  const bool is_fast = f != 0;
  for (unsigned int k = 0; k < c.selected_count(); ++k) {
    if (c.is_get) {
      // The image is taken as const here and the result is built apart, then handed to
      // store_result; the other branch changes the selected image itself.
      Image result = static_cast<const Image&>(c.selected(k)).get_blur_patch(ss, sp, patch, lookup, sm, is_fast);
      c.store_result(k, result);
    } else {
      c.selected(k).blur_patch(ss, sp, patch, lookup, sm, is_fast);
    }
  }
}

Command_family smoothing_commands() {
  // A new command needs its entry here as well as its function. The table is static and so
  // outlives the call.
  static const Command_entry table[] = {
      {"noise", &noise, 0},
      {"denoise", &denoise, 0},
      {"smooth", &smooth, 0},
      {"sharpen", &sharpen, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
