// Instances of the pointwise comparison family (kelm/core/inst/instances.h
// says how the list is read and applied): each comparison with an image and
// with a formula.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_COMPARE_OPERATOR(M, T, name)            \
  M(Kelm<T>&, Kelm<T>, name, (const Kelm<T>&), )     \
  M(Kelm<T>&, Kelm<T>, name, (const char*, KelmList<T>*), )
#define KELM_COMPARE_MEMBERS(M, T)                   \
  KELM_COMPARE_OPERATOR(M, T, operator_eq)           \
  KELM_COMPARE_OPERATOR(M, T, operator_neq)          \
  KELM_COMPARE_OPERATOR(M, T, operator_gt)           \
  KELM_COMPARE_OPERATOR(M, T, operator_ge)           \
  KELM_COMPARE_OPERATOR(M, T, operator_lt)           \
  KELM_COMPARE_OPERATOR(M, T, operator_le)

#define KELM_COMPARE_FLOAT(X) X(KELM_COMPARE_MEMBERS, float)

#define KELM_COMPARE_INSTANCES(X) KELM_COMPARE_FLOAT(X)
