// Blit members of Kelm<float> (float, double and unsigned char sprites, and
// the masked forms) and Kelm<double>.
#include "kelm/draw/blit_impl.h"
#include "kelm/draw/inst/blit_inst.h"

KELM_INSTANTIATE(KELM_BLIT_FLOAT)
