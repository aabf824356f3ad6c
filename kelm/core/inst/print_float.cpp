// Printing members of Kelm<float> and Kelm<double>.
#include "kelm/core/print_impl.h"
#include "kelm/core/inst/print_inst.h"

KELM_INSTANTIATE(KELM_PRINT_FLOAT)
