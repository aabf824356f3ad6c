// The float image constructor from sizes and a value text: the values are
// set by Kelm<float>::fill_from_expression (kelm/math/fill.cpp), which reads
// a number, a value list or a math expression.
#include "kelm/core/image.h"

namespace kelm_library {

template<>
Kelm<float>::Kelm(unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
                  const char* values, bool repeat_values)
    : Kelm(size_x, size_y, size_z, size_c) {
  if (data) fill_from_expression(values, repeat_values, true, nullptr, nullptr, "fill", nullptr);
}

}  // namespace kelm_library
