// Blit members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/draw/blit_impl.h"
#include "kelm/draw/inst/blit_inst.h"

KELM_INSTANTIATE(KELM_BLIT_16BIT)
