// Instances of the sorting family (kelm/core/inst/instances.h says how the
// list is read and applied): the sort with permutations of unsigned int for
// the 32-bit types, of unsigned int and int for float and double.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_SORT_PERMUTATION(M, T, t)                                             \
  M(Kelm<T>&, Kelm<T>, sort, (Kelm<t>&, bool), )                             \
  M(Kelm<T>&, Kelm<T>, quicksort_range, (int64, int64, Kelm<t>&, bool, bool), )
#define KELM_SORT_32(M, T) M(Kelm<T>&, Kelm<T>, sort, (bool, char), ) KELM_SORT_PERMUTATION(M, T, unsigned int)
#define KELM_SORT_ALL(M, T) KELM_SORT_32(M, T) KELM_SORT_PERMUTATION(M, T, int)

#define KELM_SORT_32BIT(X) X(KELM_SORT_32, unsigned int) X(KELM_SORT_32, int)
#define KELM_SORT_FLOAT(X) X(KELM_SORT_ALL, float) X(KELM_SORT_ALL, double)

#define KELM_SORT_INSTANCES(X) KELM_SORT_32BIT(X) KELM_SORT_FLOAT(X)
