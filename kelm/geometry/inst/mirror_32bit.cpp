// Mirror members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/geometry/mirror_impl.h"
#include "kelm/geometry/inst/mirror_inst.h"

KELM_INSTANTIATE(KELM_MIRROR_32BIT)
