// Instances of the split family (kelm/core/inst/instances.h says how the list
// is read and applied): the split along an axis for every type, the split at
// a value sequence for char and float (with char sequences too).
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_SPLIT_AXIS(M, T) M(KelmList<T>, Kelm<T>, get_split, (char, int), const)
#define KELM_SPLIT_SEQUENCE(M, T) \
  KELM_SPLIT_AXIS(M, T) M(KelmList<T>, Kelm<T>, get_split, (const Kelm<T>&, char, bool), const)
#define KELM_SPLIT_ALL(M, T) \
  KELM_SPLIT_SEQUENCE(M, T) M(KelmList<T>, Kelm<T>, get_split, (const Kelm<char>&, char, bool), const)

#define KELM_SPLIT_8BIT(X) X(KELM_SPLIT_SEQUENCE, char) X(KELM_SPLIT_AXIS, unsigned char)
#define KELM_SPLIT_16BIT(X) X(KELM_SPLIT_AXIS, unsigned short) X(KELM_SPLIT_AXIS, short)
#define KELM_SPLIT_32BIT(X) X(KELM_SPLIT_AXIS, unsigned int) X(KELM_SPLIT_AXIS, int)
#define KELM_SPLIT_64BIT(X) X(KELM_SPLIT_AXIS, uint64) X(KELM_SPLIT_AXIS, int64)
#define KELM_SPLIT_FLOAT(X) X(KELM_SPLIT_ALL, float) X(KELM_SPLIT_AXIS, double)

#define KELM_SPLIT_INSTANCES(X) \
  KELM_SPLIT_8BIT(X) KELM_SPLIT_16BIT(X) KELM_SPLIT_32BIT(X) KELM_SPLIT_64BIT(X) KELM_SPLIT_FLOAT(X)
