// Eigen-decompositions of Kelm<float> and Kelm<double>; tensor fields for
// float.
#include "kelm/ops/eigen_impl.h"

namespace kelm_library {
// Emits the eigen-decomposition members from eigen_impl.h for two pixel types. An explicit
// instantiation covers just the member and type it names, so each pair needs its own line.
template const Kelm<float>& Kelm<float>::eigen(Kelm<float>&, Kelm<float>&) const;
template const Kelm<float>& Kelm<float>::symmetric_eigen(Kelm<float>&, Kelm<float>&) const;
template Kelm<float> Kelm<float>::get_tensor_at(unsigned int, unsigned int, unsigned int) const;
template const Kelm<float>& Kelm<float>::symmetric_eigen_field(Kelm<float>&, Kelm<float>&) const;
// The double set stops at the two decompositions; get_tensor_at and symmetric_eigen_field are
// instantiated for float alone.
template const Kelm<double>& Kelm<double>::eigen(Kelm<double>&, Kelm<double>&) const;
template const Kelm<double>& Kelm<double>::symmetric_eigen(Kelm<double>&, Kelm<double>&) const;
}  // namespace kelm_library
