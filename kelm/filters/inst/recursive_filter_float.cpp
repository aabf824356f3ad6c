// Recursive filter members of Kelm<float>.
#include "kelm/filters/recursive_filter_impl.h"

namespace kelm_library {
// Emits both recursive filters for float, together with the line routine that takes its
// coefficients as an array of double.
template Kelm<float>& Kelm<float>::deriche(float, unsigned int, char, bool);
template Kelm<float>& Kelm<float>::vanvliet(float, unsigned int, char, bool);
template void Kelm<float>::recursive_filter_line(float*, const double*, unsigned int, uint64, unsigned int, bool);
}  // namespace kelm_library
