// Outside-program writers of float and double images, and the readers
// (float images and lists only).
#include "kelm/io/inst/external_impl.h"

KELM_INSTANTIATE(KELM_EXTERNAL_FLOAT)
