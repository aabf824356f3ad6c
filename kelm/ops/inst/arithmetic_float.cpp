// Pointwise arithmetic members of Kelm<float>.
#include "kelm/ops/arithmetic_impl.h"
#include "kelm/ops/inst/arithmetic_inst.h"

KELM_INSTANTIATE(KELM_ARITHMETIC_FLOAT)
