// Pointwise bit operation members of Kelm<float>.
#include "kelm/ops/bitwise_impl.h"
#include "kelm/ops/inst/bitwise_inst.h"

KELM_INSTANTIATE(KELM_BITWISE_FLOAT)
