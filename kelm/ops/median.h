// The median of 9 and of 13 values by fixed compare-exchange networks, for
// float and double values (NaN values order after all others).
#pragma once

namespace kelm_library {
namespace kelm {

float median_of_9(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8);
double median_of_9(double v0, double v1, double v2, double v3, double v4, double v5, double v6, double v7,
                   double v8);
float median_of_13(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8,
                   float v9, float v10, float v11, float v12);
double median_of_13(double v0, double v1, double v2, double v3, double v4, double v5, double v6, double v7,
                    double v8, double v9, double v10, double v11, double v12);

}  // namespace kelm
}  // namespace kelm_library
