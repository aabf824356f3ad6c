// Statistics members of Kelm<float> and Kelm<double>.
#include "kelm/ops/stats_impl.h"
#include "kelm/ops/inst/stats_inst.h"

KELM_INSTANTIATE(KELM_STATS_FLOAT)
