// Blit members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/draw/blit_impl.h"
#include "kelm/draw/inst/blit_inst.h"

KELM_INSTANTIATE(KELM_BLIT_32BIT)
