// Native list files of float and double: the list writer and reader and the
// one-image forms,
// and the partial reader of float lists.
#include "kelm/io/native_format_impl.h"
#include "kelm/io/native_partial_impl.h"
#include "kelm/io/inst/native_inst.h"

KELM_INSTANTIATE(KELM_NATIVE_FLOAT)
