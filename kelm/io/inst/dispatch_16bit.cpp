// Saving by name of unsigned short and short images and lists.
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/inst/dispatch_inst.h"

KELM_INSTANTIATE(KELM_DISPATCH_16BIT)
