// Serialized buffers of the integer pixel types: the writer for all of them,
// the readers of char and unsigned char lists from byte buffers.
#include "kelm/io/serialize_impl.h"
#include "kelm/io/inst/serialize_inst.h"

KELM_INSTANTIATE(KELM_SERIALIZE_INTEGER)
