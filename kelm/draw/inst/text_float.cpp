// Text members of Kelm<float>, with float and unsigned char colours.
#include "kelm/draw/text_impl.h"
#include "kelm/draw/inst/text_inst.h"

KELM_INSTANTIATE(KELM_TEXT_FLOAT)
