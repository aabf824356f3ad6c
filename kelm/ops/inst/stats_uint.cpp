// Statistics members of Kelm<unsigned int>.
#include "kelm/ops/stats_impl.h"
#include "kelm/ops/inst/stats_inst.h"

KELM_INSTANTIATE(KELM_STATS_UINT_GROUP)
