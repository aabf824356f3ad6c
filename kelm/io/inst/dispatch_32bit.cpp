// Saving by name of unsigned int and int images and lists.
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/inst/dispatch_inst.h"

KELM_INSTANTIATE(KELM_DISPATCH_32BIT)
