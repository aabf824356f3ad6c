// Append members of KelmList<unsigned int> and KelmList<int>.
#include "kelm/geometry/append_impl.h"
#include "kelm/geometry/inst/append_inst.h"

KELM_INSTANTIATE(KELM_APPEND_32BIT)
