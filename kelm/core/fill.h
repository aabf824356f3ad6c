// Filling a float image from a text: one number, a list of values, or a math
// expression. The expression part belongs to the math engine, which installs
// it here; without it a text is read as a number or a value list only.
#pragma once

#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {

// Compiles the expression and evaluates it into every value of img; raises a
// KelmException when the text is not a valid expression.
typedef void (*Expression_filler)(Kelm<float>& img, const char* expression, const KelmList<float>* list_inputs,
                                  KelmList<float>* list_outputs, const char* calling_function,
                                  const Kelm<float>* img_input);

void set_expression_filler(Expression_filler filler);
Expression_filler expression_filler();

}  // namespace kelm
}  // namespace kelm_library
