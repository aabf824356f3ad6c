// Sorting members of Kelm<float> and Kelm<double>.
#include "kelm/ops/sort_impl.h"
#include "kelm/ops/inst/sort_inst.h"

KELM_INSTANTIATE(KELM_SORT_FLOAT)
