// One-operand value function members of Kelm<float>.
#include "kelm/ops/functions_impl.h"
#include "kelm/ops/inst/functions_inst.h"

KELM_INSTANTIATE(KELM_FUNCTIONS_FLOAT)
