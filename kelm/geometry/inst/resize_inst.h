// Instances of the resize family (kelm/core/inst/instances.h says how the
// list is read and applied). The 16-bit types and int64 have no in-place form.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_RESIZE_COPY(M, T) \
  M(Kelm<T>, Kelm<T>, get_resize, (int, int, int, int, int, unsigned int, float, float, float, float), const)
#define KELM_RESIZE_BOTH(M, T) \
  KELM_RESIZE_COPY(M, T)       \
  M(Kelm<T>&, Kelm<T>, resize, (int, int, int, int, int, unsigned int, float, float, float, float), )

#define KELM_RESIZE_8BIT(X) X(KELM_RESIZE_BOTH, char) X(KELM_RESIZE_BOTH, unsigned char)
#define KELM_RESIZE_16BIT(X) X(KELM_RESIZE_COPY, unsigned short) X(KELM_RESIZE_COPY, short)
#define KELM_RESIZE_32BIT(X) X(KELM_RESIZE_BOTH, unsigned int) X(KELM_RESIZE_BOTH, int)
#define KELM_RESIZE_64BIT(X) X(KELM_RESIZE_BOTH, uint64) X(KELM_RESIZE_COPY, int64)
#define KELM_RESIZE_FLOAT(X) X(KELM_RESIZE_BOTH, float) X(KELM_RESIZE_BOTH, double)

#define KELM_RESIZE_INSTANCES(X) \
  KELM_RESIZE_8BIT(X) KELM_RESIZE_16BIT(X) KELM_RESIZE_32BIT(X) KELM_RESIZE_64BIT(X) KELM_RESIZE_FLOAT(X)
