// Instances of the serializer (kelm/core/inst/instances.h says how the list
// is read and applied): the writer for every type, the readers of byte
// buffers for char, unsigned char and float lists, and of float buffers for
// float lists.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_SERIALIZE_WRITE(M, T) M(Kelm<unsigned char>, KelmList<T>, get_serialize, (bool), const)
#define KELM_SERIALIZE_BYTES(M, T) \
  KELM_SERIALIZE_WRITE(M, T) M(KelmList<T>, KelmList<T>, get_unserialize, (const Kelm<unsigned char>&), static)
#define KELM_SERIALIZE_ALL(M, T) \
  KELM_SERIALIZE_BYTES(M, T) M(KelmList<T>, KelmList<T>, get_unserialize, (const Kelm<float>&), static)

#define KELM_SERIALIZE_INTEGER(X)                                           \
  X(KELM_SERIALIZE_BYTES, unsigned char) X(KELM_SERIALIZE_BYTES, char)      \
  X(KELM_SERIALIZE_WRITE, unsigned short) X(KELM_SERIALIZE_WRITE, short)    \
  X(KELM_SERIALIZE_WRITE, unsigned int) X(KELM_SERIALIZE_WRITE, int)        \
  X(KELM_SERIALIZE_WRITE, uint64) X(KELM_SERIALIZE_WRITE, int64)
#define KELM_SERIALIZE_FLOAT(X) X(KELM_SERIALIZE_ALL, float) X(KELM_SERIALIZE_WRITE, double)

#define KELM_SERIALIZE_INSTANCES(X) KELM_SERIALIZE_INTEGER(X) KELM_SERIALIZE_FLOAT(X)
