// Resize members of Kelm<T> for double.
#include "kelm/geometry/resize_impl.h"

namespace kelm_library {
template Kelm<double> Kelm<double>::get_resize(int, int, int, int, int, unsigned int, float, float, float,
                                               float) const;
template Kelm<double>& Kelm<double>::resize(int, int, int, int, int, unsigned int, float, float, float, float);
}  // namespace kelm_library
