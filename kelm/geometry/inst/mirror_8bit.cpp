// Mirror members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/geometry/mirror_impl.h"
#include "kelm/geometry/inst/mirror_inst.h"

KELM_INSTANTIATE(KELM_MIRROR_8BIT)
