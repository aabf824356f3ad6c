// Core members of Kelm<T> and KelmList<T> for float, double.
#include "kelm/core/inst/instantiate.h"

KELM_INSTANTIATE_CORE(float, float)
KELM_INSTANTIATE_CORE(double, double)

namespace kelm_library {
template Kelm<float>::Kelm(unsigned int, unsigned int, unsigned int, unsigned int, const char*, bool);
}
