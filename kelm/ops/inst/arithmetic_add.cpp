// The image-form addition of Kelm<T>, for every pixel type.
#include "kelm/ops/arithmetic_impl.h"
#include "kelm/ops/inst/arithmetic_inst.h"

KELM_INSTANTIATE(KELM_ARITHMETIC_ADD)
