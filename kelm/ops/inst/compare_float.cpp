// Pointwise comparison members of Kelm<float>.
#include "kelm/ops/compare_impl.h"
#include "kelm/ops/inst/compare_inst.h"

KELM_INSTANTIATE(KELM_COMPARE_FLOAT)
