// The box filter members of Kelm<float>: argument rules around the line
// kernel of kelm/filters/box_filter.cpp. Included only by instantiation units.
#pragma once

#include "kelm/core/image.h"
#include "kelm/filters/arguments.h"
#include "kelm/filters/box_filter.h"

namespace kelm_library {

// Filters in place along one axis. A negative size becomes a percentage of that axis's own length:
// -50 on a width of 200 gives 200 * -50 / -100 = 100.
template<typename T>
Kelm<T>& Kelm<T>::boxfilter(float boxsize, int order, char axis, bool boundary_conditions, unsigned int nb_iter) {
  using namespace kelm::filters_detail;
  // A size of exactly 0 switches the axis off, the difference included.
  if (is_empty() || boxsize == 0) return *this;
  const char a = filter_axis(axis);
  boxsize = percentage_of(boxsize, axis_size(*this, a));
  // With a nonzero order, a size up to 1 still goes on: the kernel skips the smoothing and takes
  // only the difference.
  if (boxsize <= 1 && !order) return *this;
  box_filter_lines(*this, a, order, boundary_conditions, nb_iter, boxsize);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_box(float boxsize_x, float boxsize_y, float boxsize_z, float boxsize_c, int order,
                           bool boundary_conditions, unsigned int nb_iter) {
  if (is_empty()) return *this;
  // Each axis filters the result of the one before. Axes of one value are skipped, since an order
  // 1 difference there would set the whole image to 0.
  if (width > 1) boxfilter(boxsize_x, order, 'x', boundary_conditions, nb_iter);
  if (height > 1) boxfilter(boxsize_y, order, 'y', boundary_conditions, nb_iter);
  if (depth > 1) boxfilter(boxsize_z, order, 'z', boundary_conditions, nb_iter);
  if (spectrum > 1) boxfilter(boxsize_c, order, 'c', boundary_conditions, nb_iter);
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_blur_box(float boxsize, int order, bool boundary_conditions, unsigned int nb_iter) const {
  using namespace kelm::filters_detail;
  Kelm<T> res(*this, false);
  // Resolved once, before boxfilter could take the percentage per axis: -10 on 200x100x1 gives 20
  // along both x and y.
  const float b = percentage_of(boxsize, max_whd(*this));
  // The 0 keeps channels from mixing, whatever the order.
  res.blur_box(b, b, b, 0, order, boundary_conditions, nb_iter);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_box(float boxsize, bool boundary_conditions) {
  using namespace kelm::filters_detail;
  if (is_empty()) return *this;
  const float b = percentage_of(boxsize, max_whd(*this));
  if (width > 1) boxfilter(b, 0, 'x', boundary_conditions, 1);
  if (height > 1) boxfilter(b, 0, 'y', boundary_conditions, 1);
  if (depth > 1) boxfilter(b, 0, 'z', boundary_conditions, 1);
  return *this;
}

// Applies no percentage rule: a negative size just skips the smoothing.
template<typename T>
void Kelm<T>::box_filter_line(T* data, unsigned int N, uint64 stride, int order, bool boundary_conditions,
                              unsigned int nb_iter, float boxsize) {
  kelm::filters_detail::box_filter_line(data, N, stride, order, boundary_conditions, nb_iter, boxsize);
}

}  // namespace kelm_library
