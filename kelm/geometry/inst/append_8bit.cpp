// Append members of Kelm<char>, KelmList<char> and KelmList<unsigned char>.
#include "kelm/geometry/append_impl.h"
#include "kelm/geometry/inst/append_inst.h"

KELM_INSTANTIATE(KELM_APPEND_8BIT)
