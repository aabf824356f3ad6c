// Blit members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/draw/blit_impl.h"
#include "kelm/draw/inst/blit_inst.h"

KELM_INSTANTIATE(KELM_BLIT_8BIT)
