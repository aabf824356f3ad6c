// Outside-program writers of unsigned short and short images.
#include "kelm/io/inst/external_impl.h"

KELM_INSTANTIATE(KELM_EXTERNAL_16BIT)
