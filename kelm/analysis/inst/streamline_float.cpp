// Streamline members of Kelm<float>.
#include "kelm/analysis/streamline_impl.h"
#include "kelm/analysis/inst/streamline_inst.h"

KELM_INSTANTIATE(KELM_STREAMLINE_FLOAT)
