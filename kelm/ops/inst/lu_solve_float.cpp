// Determinant, LU decomposition, inversion and solvers of Kelm<float> and
// Kelm<double>; the tridiagonal solver and the matrix division for float.
#include "kelm/ops/lu_solve_impl.h"
#include "kelm/ops/inst/lu_solve_inst.h"

KELM_INSTANTIATE(KELM_LU_SOLVE_FLOAT)
