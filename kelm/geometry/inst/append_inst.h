// Instances of the append family (kelm/core/inst/instances.h says how the
// list is read and applied): the list join for most types, the image forms
// for char and float.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_APPEND_LIST(M, T) M(Kelm<T>, KelmList<T>, get_append, (char, float), const)
#define KELM_APPEND_ALL(M, T)                                      \
  KELM_APPEND_LIST(M, T)                                           \
  M(Kelm<T>, Kelm<T>, get_append, (const Kelm<T>&, char, float), const) \
  M(Kelm<T>&, Kelm<T>, append, (const Kelm<T>&, char, float), )

#define KELM_APPEND_8BIT(X) X(KELM_APPEND_ALL, char) X(KELM_APPEND_LIST, unsigned char)
#define KELM_APPEND_32BIT(X) X(KELM_APPEND_LIST, unsigned int) X(KELM_APPEND_LIST, int)
#define KELM_APPEND_64BIT(X) X(KELM_APPEND_LIST, uint64) X(KELM_APPEND_LIST, int64)
#define KELM_APPEND_FLOAT(X) X(KELM_APPEND_ALL, float)

#define KELM_APPEND_INSTANCES(X) KELM_APPEND_8BIT(X) KELM_APPEND_32BIT(X) KELM_APPEND_64BIT(X) KELM_APPEND_FLOAT(X)
