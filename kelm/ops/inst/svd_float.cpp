// Singular value decomposition and pseudo-inverse of Kelm<float> and
// Kelm<double>.
#include "kelm/ops/svd_impl.h"

namespace kelm_library {
// The LU family relies on these instances for the same two types: invert() calls SVD when LU is
// not requested, and solve() calls get_pseudoinvert() when its matrix is not square.
template const Kelm<float>& Kelm<float>::SVD(Kelm<float>&, Kelm<float>&, Kelm<float>&, bool, unsigned int,
                                             float) const;
template Kelm<float> Kelm<float>::get_pseudoinvert() const;
template const Kelm<double>& Kelm<double>::SVD(Kelm<double>&, Kelm<double>&, Kelm<double>&, bool, unsigned int,
                                               float) const;
template Kelm<double> Kelm<double>::get_pseudoinvert() const;
}  // namespace kelm_library
