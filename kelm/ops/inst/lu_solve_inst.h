// Instances of the LU family (kelm/core/inst/instances.h says how the list is
// read and applied): the determinant, decomposition, inversion and solver for
// float and double; the tridiagonal solver and the matrix division for float.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_LU_SOLVE_MEMBERS(M, T)                                          \
  M(double, Kelm<T>, det, (), const)                                         \
  M(Kelm<T>&, Kelm<T>, _lu_decompose, (Kelm<unsigned int>&, bool&), )        \
  M(Kelm<T>&, Kelm<T>, _lu_decompose, (Kelm<T>&, bool&), )                   \
  M(Kelm<T>&, Kelm<T>, _lu_solve, (const Kelm<T>&, const Kelm<T>&), )        \
  M(Kelm<T>&, Kelm<T>, invert, (bool), )                                     \
  M(Kelm<T>&, Kelm<T>, solve, (const Kelm<T>&), )
#define KELM_LU_SOLVE_ALL(M, T)                                              \
  KELM_LU_SOLVE_MEMBERS(M, T)                                                \
  M(Kelm<T>&, Kelm<T>, solve_tridiagonal, (const Kelm<T>&), )                \
  M(Kelm<T>&, Kelm<T>, operator/=, (const Kelm<T>&), )

#define KELM_LU_SOLVE_FLOAT(X) X(KELM_LU_SOLVE_ALL, float) X(KELM_LU_SOLVE_MEMBERS, double)

#define KELM_LU_SOLVE_INSTANCES(X) KELM_LU_SOLVE_FLOAT(X)
