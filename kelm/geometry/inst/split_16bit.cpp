// Split members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/geometry/split_impl.h"
#include "kelm/geometry/inst/split_inst.h"

KELM_INSTANTIATE(KELM_SPLIT_16BIT)
