// Function objects that compile a formula once and evaluate it at points of
// the plane or of space, and the registration of the interpreter's callback
// that ext() calls.
#include <atomic>
#include <limits>

#include "kelm/math/math.h"
#include "kelm/math/parser.h"

namespace kelm_library {

math_expression_functor2d::math_expression_functor2d(const char* expression)
    : mp(new Kelm<float>::_kelm_math_parser(expression, nullptr, Kelm<float>::const_empty(), nullptr, nullptr,
                                            nullptr, false)) {}

math_expression_functor2d::~math_expression_functor2d() {
  try {
    mp->run_end_code();
  } catch (...) {
    // A destructor does not throw: errors of the end() code are dropped.
  }
  delete mp;
}

float math_expression_functor2d::operator()(float x, float y) const {
  return static_cast<float>(mp->evaluate(x, y, 0, 0));
}

math_expression_functor3d::math_expression_functor3d(const char* expression)
    : mp(new Kelm<float>::_kelm_math_parser(expression, nullptr, Kelm<float>::const_empty(), nullptr, nullptr,
                                            nullptr, false)) {}

math_expression_functor3d::~math_expression_functor3d() {
  try {
    mp->run_end_code();
  } catch (...) {
  }
  delete mp;
}

float math_expression_functor3d::operator()(float x, float y, float z) const {
  return static_cast<float>(mp->evaluate(x, y, z, 0));
}

namespace kelm {

namespace {
std::atomic<Math_ext_callback>& ext_slot() {
  static std::atomic<Math_ext_callback> callback(nullptr);
  return callback;
}
}  // namespace

void set_math_ext_callback(Math_ext_callback callback) { ext_slot().store(callback); }

double run_math_ext(char* command_line, const KelmList<float>& images) {
  const Math_ext_callback callback = ext_slot().load();
  return callback ? callback(command_line, images) : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace kelm
}  // namespace kelm_library
