// Sorting members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/ops/sort_impl.h"
#include "kelm/ops/inst/sort_inst.h"

KELM_INSTANTIATE(KELM_SORT_32BIT)
