// Matrix basics of Kelm<float> and Kelm<double>.
#include "kelm/ops/matrix_basics_impl.h"

namespace kelm_library {
// The float list holds the members that the float code builds on: operator*= forwards to
// operator*, and diagonal() to get_diagonal().
template Kelm<float> Kelm<float>::operator*(const Kelm<float>&) const;
template Kelm<float>& Kelm<float>::operator*=(const Kelm<float>&);
template Kelm<float>& Kelm<float>::transpose();
template Kelm<float> Kelm<float>::get_diagonal() const;
template Kelm<float>& Kelm<float>::diagonal();

// Double has no operator*= here, so a double product is written with operator*; identity_matrix,
// trace, dot and cross are listed for double alone.
template Kelm<double> Kelm<double>::operator*(const Kelm<double>&) const;
template Kelm<double>& Kelm<double>::transpose();
template Kelm<double> Kelm<double>::get_diagonal() const;
template Kelm<double>& Kelm<double>::diagonal();
template Kelm<double>& Kelm<double>::identity_matrix();
template double Kelm<double>::trace() const;
template double Kelm<double>::dot(const Kelm<double>&) const;
template Kelm<double>& Kelm<double>::cross(const Kelm<double>&);
}  // namespace kelm_library
