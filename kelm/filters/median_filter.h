// The medians of 25 and of 49 values by fixed compare-exchange networks,
// for float and double values (NaN values order after all others): those
// of the median filter's 5 x 5 and 7 x 7 windows.
#pragma once

namespace kelm_library {
namespace kelm {

float median_of_25(const float* values);
double median_of_25(const double* values);
float median_of_49(const float* values);
double median_of_49(const double* values);

}  // namespace kelm
}  // namespace kelm_library
