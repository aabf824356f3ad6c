// Saving by name of float and double images and lists, and the loading by
// name (float images and lists only).
#include "kelm/io/dispatch_impl.h"
#include "kelm/io/inst/dispatch_inst.h"

KELM_INSTANTIATE(KELM_DISPATCH_FLOAT)
