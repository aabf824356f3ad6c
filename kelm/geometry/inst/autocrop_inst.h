// Instances of the autocrop family (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Autocrop instances come in two nested lists: char takes the value list alone, while float takes
// the full list, which adds the pointer, image and copying overloads.
#define KELM_AUTOCROP_VALUE(M, T)                                  \
  M(Kelm<int>, Kelm<T>, autocrop_bounds, (const T&, char), const)  \
  M(Kelm<T>&, Kelm<T>, autocrop, (const T&, const char*), )
// Expands the value list first, so a member placed in both lists would name the same float
// instance twice.
#define KELM_AUTOCROP_ALL(M, T)                                    \
  KELM_AUTOCROP_VALUE(M, T)                                        \
  M(Kelm<T>&, Kelm<T>, autocrop, (const T*, const char*), )        \
  M(Kelm<T>&, Kelm<T>, autocrop, (const Kelm<T>&, const char*), )  \
  M(Kelm<T>, Kelm<T>, get_autocrop, (const Kelm<T>&), const)

#define KELM_AUTOCROP_8BIT(X) X(KELM_AUTOCROP_VALUE, char)
#define KELM_AUTOCROP_FLOAT(X) X(KELM_AUTOCROP_ALL, float)

#define KELM_AUTOCROP_INSTANCES(X) KELM_AUTOCROP_8BIT(X) KELM_AUTOCROP_FLOAT(X)
