// Outside-program writers of unsigned char and char images.
#include "kelm/io/inst/external_impl.h"

KELM_INSTANTIATE(KELM_EXTERNAL_8BIT)
