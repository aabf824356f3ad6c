// KelmList<T> built or assigned from listed values. Included only by
// instantiation units of the pixel types (not of pointer records).
#pragma once

#include "kelm/core/list_impl.h"

namespace kelm_library {

// Builds n images of one size from a flat list of values. Too few values throw, while surplus ones
// are ignored: two images of 2x2x1x1 need 8 values, so 7 are refused and 9 are accepted.
template<typename T>
KelmList<T>::KelmList(unsigned int n, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                      unsigned int size_c, std::initializer_list<double> values)
    : width(0), allocated_width(0), data(nullptr) {
  uint64 count = 0;
  // A size that fails the check becomes the largest count, so that the test below rejects it for
  // any n above 0. The product is taken in 128 bits because even that count times n cannot wrap
  // there.
  if (!kelm::checked_size(size_x, size_y, size_z, size_c, count)) count = ~0ULL;
  const unsigned __int128 total = static_cast<unsigned __int128>(count) * n;
  if (total > values.size())
    throw KelmArgumentException(KELM_LIST_INSTANCE "KelmList(): Invalid number of values (%lu) for %u images "
                                                   "(%u,%u,%u,%u).",
                                KELM_LIST_INSTANCE_ARGS, static_cast<unsigned long>(values.size()), n, size_x,
                                size_y, size_z, size_c);
  assign(n);
  const double* v = values.begin();
  for (unsigned int l = 0; l < width; ++l) {
    Kelm<T>& img = data[l].assign(size_x, size_y, size_z, size_c);
    // v runs on across the images: with four pixels each, the first takes values 0 to 3 and the
    // second 4 to 7.
    for (uint64 k = 0; k < count && img.data; ++k) img.data[k] = kelm::cast<T>(*v++);
  }
}

// Follows the same counting rules as the constructor from values, for integers and on an existing
// list.
template<typename T>
KelmList<T>& KelmList<T>::assign(unsigned int n, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                                 unsigned int size_c, std::initializer_list<int> values) {
  uint64 count = 0;
  if (!kelm::checked_size(size_x, size_y, size_z, size_c, count)) count = ~0ULL;
  const unsigned __int128 total = static_cast<unsigned __int128>(count) * n;
  if (total > values.size())
    throw KelmArgumentException(KELM_LIST_INSTANCE "assign(): Invalid number of values (%lu) for %u images "
                                                   "(%u,%u,%u,%u).",
                                KELM_LIST_INSTANCE_ARGS, static_cast<unsigned long>(values.size()), n, size_x,
                                size_y, size_z, size_c);
  // Reached only once the count has been accepted, so a wrong number of values leaves the old
  // items in place.
  assign(n);
  const int* v = values.begin();
  for (unsigned int l = 0; l < width; ++l) {
    Kelm<T>& img = data[l].assign(size_x, size_y, size_z, size_c);
    for (uint64 k = 0; k < count && img.data; ++k) img.data[k] = kelm::cast<T>(*v++);
  }
  return *this;
}

}  // namespace kelm_library
