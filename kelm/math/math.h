// Public interface of the math expression engine beyond the members of
// Kelm<float> (eval forms, fill_from_expression): the function objects that
// evaluate a formula of x, y (and z), and the registration of the
// interpreter's callback behind ext().
#pragma once

#include "kelm/core/list.h"

namespace kelm_library {

// A formula of x and y (x, y and z) compiled once and evaluated at any point;
// z and c are 0 (c is 0). The end() code runs once when the object goes.
class math_expression_functor2d {
 public:
  explicit math_expression_functor2d(const char* expression);
  ~math_expression_functor2d();
  float operator()(float x, float y) const;
  math_expression_functor2d(const math_expression_functor2d&) = delete;
  math_expression_functor2d& operator=(const math_expression_functor2d&) = delete;

 private:
  _kelm_math_parser* mp;
};

class math_expression_functor3d {
 public:
  explicit math_expression_functor3d(const char* expression);
  ~math_expression_functor3d();
  float operator()(float x, float y, float z) const;
  math_expression_functor3d(const math_expression_functor3d&) = delete;
  math_expression_functor3d& operator=(const math_expression_functor3d&) = delete;

 private:
  _kelm_math_parser* mp;
};

namespace kelm {

// The interpreter's entry for ext(): runs a command line (changed in place)
// in the interpreter call working on the given list and returns its status as
// a number, or NaN. The interpreter registers it; until then ext() reads NaN.
typedef double (*Math_ext_callback)(char* command_line, const KelmList<float>& images);
void set_math_ext_callback(Math_ext_callback callback);
// Calls the registered callback (NaN when there is none).
double run_math_ext(char* command_line, const KelmList<float>& images);

}  // namespace kelm
}  // namespace kelm_library
