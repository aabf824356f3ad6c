// The median networks of 9 and 13 values offered alone, for float and
// double values.
#include "kelm/ops/median.h"

#include "kelm/core/median_networks.h"

namespace kelm_library {
namespace kelm {

// These overloads give callers the networks as ordinary functions through median.h alone. The
// median_detail qualifier matters: without it the call would find the function itself and recurse.
float median_of_9(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8) {
  return median_detail::median_of_9(v0, v1, v2, v3, v4, v5, v6, v7, v8);
}
// A call mixing float and double arguments resolves to this overload, because float promotes to
// double.
double median_of_9(double v0, double v1, double v2, double v3, double v4, double v5, double v6, double v7,
                   double v8) {
  return median_detail::median_of_9(v0, v1, v2, v3, v4, v5, v6, v7, v8);
}
// The result is the seventh smallest value: the numbers 1 to 13 in any order give 7.
float median_of_13(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8,
                   float v9, float v10, float v11, float v12) {
  return median_detail::median_of_13(v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12);
}
double median_of_13(double v0, double v1, double v2, double v3, double v4, double v5, double v6, double v7,
                    double v8, double v9, double v10, double v11, double v12) {
  return median_detail::median_of_13(v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12);
}

}  // namespace kelm
}  // namespace kelm_library
