// Instances of the volume and mesh formats (kelm/core/inst/instances.h says
// how the list is read and applied): the writers for every pixel type but
// bool, the readers and the OFF writer for float.
#pragma once

#include <cstdio>

#include "kelm/core/inst/instances.h"

// Decides which volume and mesh members get compiled for which pixel type. The two member tables
// turn a type T into M entries, and the lists below hand a table and a type to X, so that a unit
// can apply one list and compile only its share. A pixel type takes either the writers or the full
// table, never both, because the full table already expands the writers.
#define KELM_VOLUME_WRITERS(M, T)                                                                  \
  M(const Kelm<T>&, Kelm<T>, save_analyze, (const char*, const float*), const)                     \
  M(const Kelm<T>&, Kelm<T>, save_inr, (std::FILE*, const char*, const float*), const)             \
  M(const Kelm<T>&, Kelm<T>, save_pandore, (std::FILE*, const char*, unsigned int), const)         \
  M(const Kelm<T>&, Kelm<T>, save_yuv, (const char*, unsigned int, bool), const)                   \
  M(const KelmList<T>&, KelmList<T>, save_yuv, (std::FILE*, const char*, unsigned int, bool), const)
// The parentheses round each parameter list keep its commas inside one macro argument. An empty
// last argument marks a member that is not const, as the loaders are, while read_inr_header is
// const because it fills only its output arrays.
#define KELM_VOLUME_ALL(M, T)                                                                                      \
  KELM_VOLUME_WRITERS(M, T)                                                                                        \
  M(Kelm<T>&, Kelm<T>, load_analyze, (std::FILE*, const char*, float*), )                                          \
  M(Kelm<T>&, Kelm<T>, load_inr, (std::FILE*, const char*, float*), )                                              \
  M(const Kelm<T>&, Kelm<T>, read_inr_header, (std::FILE*, int*, float*), const)                                  \
  M(Kelm<T>&, Kelm<T>, load_pandore, (std::FILE*, const char*), )                                                  \
  M(Kelm<T>&, Kelm<T>, load_parrec, (const char*, char, float), )                                                  \
  M(KelmList<T>&, KelmList<T>, load_parrec, (const char*), )                                                       \
  M(KelmList<T>&, KelmList<T>, load_yuv,                                                                           \
    (std::FILE*, const char*, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, \
     bool), )                                                                                                      \
  M(const Kelm<T>&, Kelm<T>, save_off, (const KelmList<unsigned int>&, const KelmList<float>&, std::FILE*,        \
                                        const char*), const)                                                       \
  M(Kelm<T>&, Kelm<T>, load_off, (KelmList<unsigned int>&, KelmList<float>&, std::FILE*, const char*), )

// Each pixel type stands in one list only: naming it in a second one would define the same
// instances twice.
#define KELM_VOLUME_8BIT(X) X(KELM_VOLUME_WRITERS, unsigned char) X(KELM_VOLUME_WRITERS, char)
#define KELM_VOLUME_16BIT(X) X(KELM_VOLUME_WRITERS, unsigned short) X(KELM_VOLUME_WRITERS, short)
#define KELM_VOLUME_32BIT(X) X(KELM_VOLUME_WRITERS, unsigned int) X(KELM_VOLUME_WRITERS, int)
#define KELM_VOLUME_64BIT(X) X(KELM_VOLUME_WRITERS, uint64) X(KELM_VOLUME_WRITERS, int64)
// Only float takes the full table, so a reader for double or an integer type has no entry here.
#define KELM_VOLUME_FLOAT(X) X(KELM_VOLUME_ALL, float) X(KELM_VOLUME_WRITERS, double)

// A new width list has to be added here too, or code that applies the whole set will miss its
// types.
#define KELM_VOLUME_INSTANCES(X) \
  KELM_VOLUME_8BIT(X) KELM_VOLUME_16BIT(X) KELM_VOLUME_32BIT(X) KELM_VOLUME_64BIT(X) KELM_VOLUME_FLOAT(X)
