// Outside-program writers of uint64 and int64 images.
#include "kelm/io/inst/external_impl.h"

KELM_INSTANTIATE(KELM_EXTERNAL_64BIT)
