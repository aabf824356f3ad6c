// The formula field of the streamline tracer (see streamline_expression.h).
#include "kelm/math/streamline_expression.h"

#include "kelm/math/parser.h"

namespace kelm_library {

streamline_functor_expression::streamline_functor_expression(const char* expression)
    : mp(new Kelm<float>::_kelm_math_parser(expression, "streamline", Kelm<float>::const_empty(), nullptr, nullptr,
                                            nullptr, false)) {}

streamline_functor_expression::~streamline_functor_expression() {
  try {
    mp->run_end_code();  // x, y, z and c at 0: the input image is empty
  } catch (...) {
    // A destructor does not throw: errors of the end() code are dropped.
  }
  delete mp;
}

float streamline_functor_expression::operator()(unsigned int c, float x, float y, float z) const {
  return static_cast<float>(mp->evaluate(x, y, z, c));
}

}  // namespace kelm_library
