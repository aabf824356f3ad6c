// Saving by name of uint64 and int64 images and lists.
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/inst/dispatch_inst.h"

KELM_INSTANTIATE(KELM_DISPATCH_64BIT)
