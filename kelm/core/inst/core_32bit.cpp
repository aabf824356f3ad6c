// Core members of Kelm<T> and KelmList<T> for unsigned int, int.
#include "kelm/core/inst/instantiate.h"

KELM_INSTANTIATE_CORE(uint, unsigned int)
KELM_INSTANTIATE_CORE(int, int)
