// Sorting members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/ops/sort_impl.h"

#define KELM_SORT(T)                                                                                     \
  template Kelm<T>& Kelm<T>::sort(bool, char);                                                           \
  template Kelm<T>& Kelm<T>::sort(Kelm<unsigned int>&, bool);                                            \
  template Kelm<T>& Kelm<T>::quicksort_range(int64, int64, Kelm<unsigned int>&, bool, bool);

namespace kelm_library {
KELM_SORT(unsigned int)
KELM_SORT(int)
}  // namespace kelm_library
