// Value texts of Kelm<unsigned int> and Kelm<uint64>, and the text buffer of
// Kelm<char>.
#include "kelm/core/print_impl.h"
#include "kelm/core/inst/print_inst.h"

KELM_INSTANTIATE(KELM_PRINT_INTEGER)
