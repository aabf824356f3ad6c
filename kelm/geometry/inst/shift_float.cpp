// Shift members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/shift_impl.h"

namespace kelm_library {
// Instantiates shifting by fractional offsets for float alone, and by whole offsets, in place, for
// float and double. The fractional overloads also take a trailing bool.
template Kelm<float> Kelm<float>::get_shift(float, float, float, float, unsigned int, bool) const;
template Kelm<float>& Kelm<float>::shift(float, float, float, float, unsigned int, bool);
template Kelm<float>& Kelm<float>::shift(int, int, int, int, unsigned int);
template Kelm<float> Kelm<float>::_get_shift_linear(float, float, float, float, unsigned int) const;
template Kelm<double>& Kelm<double>::shift(int, int, int, int, unsigned int);
}  // namespace kelm_library
