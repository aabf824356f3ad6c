// Split members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/geometry/split_impl.h"
#include "kelm/geometry/inst/split_inst.h"

KELM_INSTANTIATE(KELM_SPLIT_32BIT)
