// Split members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/geometry/split_impl.h"
#include "kelm/geometry/inst/split_inst.h"

KELM_INSTANTIATE(KELM_SPLIT_8BIT)
