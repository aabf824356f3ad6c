// Blit members of Kelm<uint64> and Kelm<int64>.
#include "kelm/draw/blit_impl.h"
#include "kelm/draw/inst/blit_inst.h"

KELM_INSTANTIATE(KELM_BLIT_64BIT)
