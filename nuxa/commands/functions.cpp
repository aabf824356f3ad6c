// Pointwise function commands (abs, acos, asin, atan, cos, cosh, sin, sinc,
// sinh, tan, tanh, exp, log, log2, log10, sign, sqr, sqrt): one handler
// driven by a table of the function of a value, its library twin that
// returns a new image (used with '+') and its message.
#include <cmath>
#include <string>

#include "kelm/core/abort.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Applies one mathematical function to every value of the selected images. The command name picks
// a row of the functions table, and pointwise_function then either overwrites the pixel buffer
// through the row's value function or, with '+', stores the image returned by its get method. The
// two members of a row have to describe the same function, since the form of the command alone
// decides which one runs. A name must stand both in functions and in the table registered at the
// end.
struct Function {
  const char* name;
  const char* message;
  float (*value)(float x);            // in place, one pass over the buffer
  Image (Image::*get)() const;        // with '+': the library's new image
};

// The parameter type selects the double overload of names such as std::acos. The work is done in
// double precision and rounded to float once, at the end.
inline float in_double(double (*f)(double), float x) { return static_cast<float>(f(static_cast<double>(x))); }

// Each message holds exactly one %s, filled with the selection label. Inputs outside a function's
// domain are not refused: the square root of -1 gives NaN. sinc returns 1 at 0 to avoid 0/0, and
// sign returns 0 for NaN, as both comparisons fail.
const Function functions[] = {
    {"abs", "Compute pointwise absolute value of image%s.", [](float x) { return std::fabs(x); }, &Image::get_abs},
    {"acos", "Compute pointwise arc-cosine of image%s.", [](float x) { return in_double(std::acos, x); },
     &Image::get_acos},
    {"asin", "Compute pointwise arc-sine of image%s.", [](float x) { return in_double(std::asin, x); },
     &Image::get_asin},
    {"atan", "Compute pointwise arc-tangent of image%s.", [](float x) { return in_double(std::atan, x); },
     &Image::get_atan},
    {"cos", "Compute pointwise cosine of image%s.", [](float x) { return in_double(std::cos, x); }, &Image::get_cos},
    {"cosh", "Compute pointwise hyperbolic cosine of image%s.", [](float x) { return in_double(std::cosh, x); },
     &Image::get_cosh},
    {"sin", "Compute pointwise sine of image%s.", [](float x) { return in_double(std::sin, x); }, &Image::get_sin},
    {"sinc", "Compute pointwise sinc function of image%s.",
     [](float x) { return x == 0 ? 1.0f : static_cast<float>(std::sin(static_cast<double>(x)) / x); },
     &Image::get_sinc},
    {"sinh", "Compute pointwise hyperpolic sine of image%s.", [](float x) { return in_double(std::sinh, x); },
     &Image::get_sinh},
    {"tan", "Compute pointwise tangent of image%s.", [](float x) { return in_double(std::tan, x); }, &Image::get_tan},
    {"tanh", "Compute pointwise hyperbolic tangent of image%s.", [](float x) { return in_double(std::tanh, x); },
     &Image::get_tanh},
    {"exp", "Compute pointwise exponential of image%s.", [](float x) { return in_double(std::exp, x); },
     &Image::get_exp},
    {"log", "Compute pointwise base-e logarithm of image%s.", [](float x) { return in_double(std::log, x); },
     &Image::get_log},
    {"log2", "Compute pointwise base-2 logarithm of image%s.",
     [](float x) { return static_cast<float>(std::log(static_cast<double>(x)) / 0.6931471805599453); },
     &Image::get_log2},
    {"log10", "Compute pointwise base-10 logarithm of image%s.", [](float x) { return in_double(std::log10, x); },
     &Image::get_log10},
    {"sign", "Compute pointwise sign of image%s.", [](float x) { return x < 0 ? -1.0f : x > 0 ? 1.0f : 0.0f; },
     &Image::get_sign},
    {"sqr", "Compute pointwise square function of image%s.", [](float x) { return x * x; }, &Image::get_sqr},
    {"sqrt", "Compute pointwise square root of image%s.", [](float x) { return std::sqrt(x); }, &Image::get_sqrt},
};

// Compares names in table order. The reference returned points into the static table, so it stays
// valid while the images are processed.
const Function& function_of(const std::string& name) {
  for (const Function& f : functions)
    if (name == f.name) return f;
  // A command registered without a row in functions would end here and compute the absolute value,
  // without any error.
  return functions[0];  // not reached: only the names of the table are registered
}

void pointwise_function(Command& c) {
  const Function& f = function_of(c.name);
  c.print(f.message, c.label());
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    if (c.is_get) {
      // f.get is a pointer to a member function, called on the selected image; the inner
      // parentheses are required because a call binds tighter than .*.
      Image result = (c.selected(l).*f.get)();
      c.store_result(l, result);
    } else {
      float* const v = c.selected(l).data;
      // The buffer is handled in runs from begin up to, but not including, end. Each result
      // depends only on the value it replaces, so the way the buffer is cut into runs does not
      // change the outcome.
      kelm::for_polled_runs(c.selected(l).size(), 8, [v, &f](const uint64 begin, const uint64 end) {
        for (uint64 k = begin; k < end; ++k) v[k] = f.value(v[k]);
      });
    }
  }
}

}  // namespace

Command_family function_commands() {
  // The entries share one handler, which finds its function again from the command name. When
  // adding a name here, add its row to functions too.
  static const Command_entry table[] = {
      {"abs", &pointwise_function, 0},  {"acos", &pointwise_function, 0}, {"asin", &pointwise_function, 0},
      {"atan", &pointwise_function, 0}, {"cos", &pointwise_function, 0},  {"cosh", &pointwise_function, 0},
      {"sin", &pointwise_function, 0},  {"sinc", &pointwise_function, 0}, {"sinh", &pointwise_function, 0},
      {"tan", &pointwise_function, 0},  {"tanh", &pointwise_function, 0}, {"exp", &pointwise_function, 0},
      {"log", &pointwise_function, 0},  {"log2", &pointwise_function, 0}, {"log10", &pointwise_function, 0},
      {"sign", &pointwise_function, 0}, {"sqr", &pointwise_function, 0},  {"sqrt", &pointwise_function, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
