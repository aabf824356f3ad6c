// Native list files of unsigned char and char: the list writer and reader and the
// one-image forms.
#include "kelm/io/native_format_impl.h"
#include "kelm/io/inst/native_inst.h"

KELM_INSTANTIATE(KELM_NATIVE_8BIT)
