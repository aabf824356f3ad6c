// Instances of the saving and loading by name (kelm/io/dispatch_impl.h;
// kelm/core/inst/instances.h says how the list is read and applied): the
// savers for every pixel type but bool, the loaders for float.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_DISPATCH_WRITERS(M, T)                                                  \
  M(const Kelm<T>&, Kelm<T>, save, (const char*, int, unsigned int), const)          \
  M(const KelmList<T>&, KelmList<T>, save, (const char*, int, unsigned int), const)
#define KELM_DISPATCH_ALL(M, T)                                                      \
  KELM_DISPATCH_WRITERS(M, T)                                                        \
  M(Kelm<T>&, Kelm<T>, load, (const char*), )                                        \
  M(KelmList<T>&, KelmList<T>, load, (const char*), )

#define KELM_DISPATCH_8BIT(X) X(KELM_DISPATCH_WRITERS, unsigned char) X(KELM_DISPATCH_WRITERS, char)
#define KELM_DISPATCH_16BIT(X) X(KELM_DISPATCH_WRITERS, unsigned short) X(KELM_DISPATCH_WRITERS, short)
#define KELM_DISPATCH_32BIT(X) X(KELM_DISPATCH_WRITERS, unsigned int) X(KELM_DISPATCH_WRITERS, int)
#define KELM_DISPATCH_64BIT(X) X(KELM_DISPATCH_WRITERS, uint64) X(KELM_DISPATCH_WRITERS, int64)
#define KELM_DISPATCH_FLOAT(X) X(KELM_DISPATCH_ALL, float) X(KELM_DISPATCH_WRITERS, double)

#define KELM_DISPATCH_INSTANCES(X) \
  KELM_DISPATCH_8BIT(X) KELM_DISPATCH_16BIT(X) KELM_DISPATCH_32BIT(X) KELM_DISPATCH_64BIT(X) KELM_DISPATCH_FLOAT(X)
