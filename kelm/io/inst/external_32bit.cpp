// Outside-program writers of unsigned int and int images.
#include "kelm/io/inst/external_impl.h"

KELM_INSTANTIATE(KELM_EXTERNAL_32BIT)
