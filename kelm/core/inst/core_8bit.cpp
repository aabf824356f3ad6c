// Core members of Kelm<T> and KelmList<T> for bool, unsigned char, char.
#include "kelm/core/inst/instantiate.h"

KELM_INSTANTIATE_CORE(bool, bool)
KELM_INSTANTIATE_CORE(uchar, unsigned char)
KELM_INSTANTIATE_CORE(char, char)
