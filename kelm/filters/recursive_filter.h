// Line kernels of the two recursive filters (Deriche's second-order filter
// and the third-order Young - van Vliet Gaussian), run on every line of an
// image along one axis. Defined in recursive_filter.cpp.
#pragma once

#include <cstdint>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace filters_detail {

// Coefficients of Deriche's filter for one call (single precision).
struct deriche_coefficients {
  float a0, a1, a2, a3, b1, b2, coefp, coefn;
};

// The coefficients for sigma (at least 0.1) and order 0, 1 or 2.
deriche_coefficients deriche_coefficients_of(float sigma, unsigned int order);

// Filters every line of img along axis ('x', 'y', 'z' or 'c').
void deriche_lines(Kelm<float>& img, char axis, const deriche_coefficients& k, bool boundary_conditions);

// The Young - van Vliet filter record {B, a1, a2, a3} for sigma (at least 0.5).
void vanvliet_filter_of(float sigma, double filter[4]);

// One line of n values, stride apart.
void vanvliet_line(float* data, const double* filter, std::uint64_t n, std::uint64_t stride, unsigned int order,
                   bool boundary_conditions);

// Every line of img along axis.
void vanvliet_lines(Kelm<float>& img, char axis, const double* filter, unsigned int order, bool boundary_conditions);

}  // namespace filters_detail
}  // namespace kelm
}  // namespace kelm_library
