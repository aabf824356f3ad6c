// The streamline tracer of Kelm<float> over the formula field.
#include "kelm/analysis/streamline_impl.h"
#include "kelm/math/streamline_expression.h"

namespace kelm_library {
template Kelm<float> Kelm<float>::streamline(const streamline_functor_expression&, float, float, float, float, float,
                                             unsigned int, bool, bool, float, float, float, float, float, float);
}  // namespace kelm_library
