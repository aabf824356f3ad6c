// Serialized buffers of float and double lists, and the readers of float
// lists from float and byte buffers.
#include "kelm/io/serialize_impl.h"
#include "kelm/io/inst/serialize_inst.h"

KELM_INSTANTIATE(KELM_SERIALIZE_FLOAT)
