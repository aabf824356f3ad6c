// Instances of the native list format (kelm/core/inst/instances.h says how
// the list is read and applied): the list writer and reader for every type,
// the one-image reader for some, the partial reader for float.
#pragma once

#include <cstdio>

#include "kelm/core/inst/instances.h"

// Describes the native list format's members in three nested lists, each starting with the one
// before, so a type is given exactly one of them. The lists hold 3, 5 and 6 entries per type. The
// load_kelm entries share a name and are told apart by class and parameter list alone.
#define KELM_NATIVE_LIST(M, T)                                                         \
  M(const KelmList<T>&, KelmList<T>, save_kelm, (std::FILE*, const char*, bool), const) \
  M(KelmList<T>&, KelmList<T>, load_kelm, (std::FILE*, const char*), )                  \
  M(const Kelm<T>&, Kelm<T>, save_kelm, (const char*, bool), const)
#define KELM_NATIVE_IMAGE(M, T)                                   \
  KELM_NATIVE_LIST(M, T)                                          \
  M(Kelm<T>&, Kelm<T>, load_kelm, (const char*, char, float), )  \
  M(Kelm<T>&, Kelm<T>, load_kelm, (std::FILE*, char, float), )
#define KELM_NATIVE_ALL(M, T)                                                                                  \
  KELM_NATIVE_IMAGE(M, T)                                                                                      \
  M(KelmList<T>&, KelmList<T>, load_kelm,                                                                      \
    (std::FILE*, const char*, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, \
     unsigned int, unsigned int, unsigned int, unsigned int), )

#define KELM_NATIVE_8BIT(X) X(KELM_NATIVE_IMAGE, unsigned char) X(KELM_NATIVE_IMAGE, char)
#define KELM_NATIVE_16BIT(X) X(KELM_NATIVE_LIST, unsigned short) X(KELM_NATIVE_LIST, short)
#define KELM_NATIVE_32BIT(X) X(KELM_NATIVE_IMAGE, unsigned int) X(KELM_NATIVE_LIST, int)
#define KELM_NATIVE_64BIT(X) X(KELM_NATIVE_LIST, uint64) X(KELM_NATIVE_LIST, int64)
#define KELM_NATIVE_FLOAT(X) X(KELM_NATIVE_ALL, float) X(KELM_NATIVE_LIST, double)

#define KELM_NATIVE_INSTANCES(X) \
  KELM_NATIVE_8BIT(X) KELM_NATIVE_16BIT(X) KELM_NATIVE_32BIT(X) KELM_NATIVE_64BIT(X) KELM_NATIVE_FLOAT(X)
