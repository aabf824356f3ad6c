// Permutation members of Kelm<unsigned char>.
#include "kelm/geometry/permute_impl.h"
#include "kelm/geometry/inst/permute_inst.h"

KELM_INSTANTIATE(KELM_PERMUTE_8BIT)
