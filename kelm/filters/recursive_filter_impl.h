// The recursive filter members of Kelm<float>: argument rules of deriche()
// and vanvliet() around the line kernels of kelm/filters/recursive_filter.cpp.
// Included only by instantiation units.
#pragma once

#include "kelm/core/image.h"
#include "kelm/filters/arguments.h"
#include "kelm/filters/recursive_filter.h"

namespace kelm_library {

// Applies the argument rules in front of the line kernels: the axis is resolved, sigma is
// converted against that axis's size, and smoothing too weak to matter returns early. Coefficients
// are then computed once and used for all lines of the image, which is changed in place.
template<typename T>
Kelm<T>& Kelm<T>::deriche(float sigma, unsigned int order, char axis, bool boundary_conditions) {
  using namespace kelm::filters_detail;
  const char a = filter_axis(axis);
  sigma = percentage_of(sigma, axis_size(*this, a));
  if (is_empty()) return *this;
  if (!order && sigma < 0.1f) return *this;
  // Checked after the early returns, so an empty image accepts any order without throwing.
  if (order > 2)
    throw KelmArgumentException(KELM_INSTANCE "deriche(): Invalid specified filter order %u (should be { "
                                "0=smoothing | 1=1st-derivative | 2=2nd-derivative }).",
                                KELM_INSTANCE_ARGS, order);
  deriche_lines(*this, a, deriche_coefficients_of(sigma, order), boundary_conditions);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::vanvliet(float sigma, unsigned int order, char axis, bool boundary_conditions) {
  using namespace kelm::filters_detail;
  if (is_empty()) return *this;
  const char a = filter_axis(axis);
  sigma = percentage_of(sigma, axis_size(*this, a));
  // Only smoothing is skipped; derivatives go on with sigma raised to 0.5 by vanvliet_filter_of.
  // An order above 3 throws nothing and changes nothing.
  if (!order && sigma < 0.5f) return *this;
  double filter[4];
  vanvliet_filter_of(sigma, filter);
  vanvliet_lines(*this, a, filter, order, boundary_conditions);
  return *this;
}

template<typename T>
void Kelm<T>::recursive_filter_line(T* data, const double* filter, unsigned int N, uint64 stride,
                                    unsigned int order, bool boundary_conditions) {
  kelm::filters_detail::vanvliet_line(data, filter, N, stride, order, boundary_conditions);
}

}  // namespace kelm_library
