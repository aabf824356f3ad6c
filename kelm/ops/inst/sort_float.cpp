// Sorting members of Kelm<float> and Kelm<double>.
#include "kelm/ops/sort_impl.h"

#define KELM_SORT(T, t)                                                                                  \
  template Kelm<T>& Kelm<T>::sort(Kelm<t>&, bool);                                                       \
  template Kelm<T>& Kelm<T>::quicksort_range(int64, int64, Kelm<t>&, bool, bool);

namespace kelm_library {
template Kelm<float>& Kelm<float>::sort(bool, char);
KELM_SORT(float, unsigned int)
KELM_SORT(float, int)
template Kelm<double>& Kelm<double>::sort(bool, char);
KELM_SORT(double, unsigned int)
KELM_SORT(double, int)
}  // namespace kelm_library
