// Core members of Kelm<T> and KelmList<T> for unsigned short, short.
#include "kelm/core/inst/instantiate.h"

KELM_INSTANTIATE_CORE(ushort, unsigned short)
KELM_INSTANTIATE_CORE(short, short)
