// Saving by name of unsigned char and char images and lists.
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/inst/dispatch_inst.h"

KELM_INSTANTIATE(KELM_DISPATCH_8BIT)
