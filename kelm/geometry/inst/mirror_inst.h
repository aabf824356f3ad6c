// Instances of the mirror family (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Mirror instances come in two nested lists: the in-place form taking one char, given to all ten
// element types, and a list that adds the copying form taking a string, which float alone
// receives.
#define KELM_MIRROR_AXIS(M, T) M(Kelm<T>&, Kelm<T>, mirror, (char), )
#define KELM_MIRROR_ALL(M, T) KELM_MIRROR_AXIS(M, T) M(Kelm<T>, Kelm<T>, get_mirror, (const char*), const)

#define KELM_MIRROR_8BIT(X) X(KELM_MIRROR_AXIS, char) X(KELM_MIRROR_AXIS, unsigned char)
#define KELM_MIRROR_16BIT(X) X(KELM_MIRROR_AXIS, unsigned short) X(KELM_MIRROR_AXIS, short)
#define KELM_MIRROR_32BIT(X) X(KELM_MIRROR_AXIS, unsigned int) X(KELM_MIRROR_AXIS, int)
#define KELM_MIRROR_64BIT(X) X(KELM_MIRROR_AXIS, uint64) X(KELM_MIRROR_AXIS, int64)
#define KELM_MIRROR_FLOAT(X) X(KELM_MIRROR_ALL, float) X(KELM_MIRROR_AXIS, double)

#define KELM_MIRROR_INSTANCES(X) \
  KELM_MIRROR_8BIT(X) KELM_MIRROR_16BIT(X) KELM_MIRROR_32BIT(X) KELM_MIRROR_64BIT(X) KELM_MIRROR_FLOAT(X)
