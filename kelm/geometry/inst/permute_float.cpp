// Permutation and unroll members of Kelm<float> and Kelm<double>.
#include "kelm/geometry/permute_impl.h"
#include "kelm/geometry/inst/permute_inst.h"

KELM_INSTANTIATE(KELM_PERMUTE_FLOAT)
