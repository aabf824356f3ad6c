// Mirror members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/geometry/mirror_impl.h"
#include "kelm/geometry/inst/mirror_inst.h"

KELM_INSTANTIATE(KELM_MIRROR_16BIT)
