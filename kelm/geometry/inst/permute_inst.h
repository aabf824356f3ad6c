// Instances of the axis-permutation family (kelm/core/inst/instances.h says
// how the list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_PERMUTE_AXES(M, T)                                      \
  M(Kelm<T>, Kelm<T>, get_permute_axes, (const char*), const)        \
  M(Kelm<T>&, Kelm<T>, permute_axes, (const char*), )
#define KELM_PERMUTE_ALL(M, T) KELM_PERMUTE_AXES(M, T) M(Kelm<T>, Kelm<T>, get_unroll, (char), const)

#define KELM_PERMUTE_8BIT(X) X(KELM_PERMUTE_AXES, unsigned char)
#define KELM_PERMUTE_FLOAT(X) X(KELM_PERMUTE_ALL, float) X(KELM_PERMUTE_AXES, double)

#define KELM_PERMUTE_INSTANCES(X) KELM_PERMUTE_8BIT(X) KELM_PERMUTE_FLOAT(X)
