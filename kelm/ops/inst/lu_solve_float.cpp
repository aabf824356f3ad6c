// Determinant, LU decomposition, inversion and solvers of Kelm<float> and
// Kelm<double>; the tridiagonal solver and the matrix division for float.
#include "kelm/ops/lu_solve_impl.h"

#define KELM_LU_SOLVE(T)                                                              \
  template double Kelm<T>::det() const;                                               \
  template Kelm<T>& Kelm<T>::_lu_decompose(Kelm<unsigned int>&, bool&);               \
  template Kelm<T>& Kelm<T>::_lu_decompose(Kelm<T>&, bool&);                          \
  template Kelm<T>& Kelm<T>::_lu_solve(const Kelm<T>&, const Kelm<T>&);               \
  template Kelm<T>& Kelm<T>::invert(bool);                                            \
  template Kelm<T>& Kelm<T>::solve(const Kelm<T>&);

namespace kelm_library {
KELM_LU_SOLVE(float)
KELM_LU_SOLVE(double)
template Kelm<float>& Kelm<float>::solve_tridiagonal(const Kelm<float>&);
template Kelm<float>& Kelm<float>::operator/=(const Kelm<float>&);
}  // namespace kelm_library
