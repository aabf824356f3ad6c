// Permutation and unroll members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/permute_impl.h"

namespace kelm_library {
template Kelm<float> Kelm<float>::get_permute_axes(const char*) const;
template Kelm<float>& Kelm<float>::permute_axes(const char*);
template Kelm<float> Kelm<float>::get_unroll(char) const;
template Kelm<double> Kelm<double>::get_permute_axes(const char*) const;
template Kelm<double>& Kelm<double>::permute_axes(const char*);
}  // namespace kelm_library
