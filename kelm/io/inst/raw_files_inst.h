// Instances of the raw value files (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include <cstdio>

#include "kelm/core/inst/instances.h"

// Names the raw-file members once and pairs them with pixel types. A unit passes a type list to
// KELM_INSTANTIATE; each X entry brings the member table and one type T, and the table yields one
// M entry per member. The empty last argument of load_raw stands for a member without const.
#define KELM_RAW_FILES_MEMBERS(M, T)                                                                    \
  M(const Kelm<T>&, Kelm<T>, save_raw, (std::FILE*, const char*, bool), const)                          \
  M(Kelm<T>&, Kelm<T>, load_raw,                                                                        \
    (std::FILE*, const char*, unsigned int, unsigned int, unsigned int, unsigned int, bool, bool, uint64), )

// Kept apart from the float list because separate units apply them: an explicit instantiation may
// be defined only once in a program.
#define KELM_RAW_FILES_INTEGER(X)                                                                        \
  X(KELM_RAW_FILES_MEMBERS, unsigned char) X(KELM_RAW_FILES_MEMBERS, char)                               \
  X(KELM_RAW_FILES_MEMBERS, unsigned short) X(KELM_RAW_FILES_MEMBERS, short)                             \
  X(KELM_RAW_FILES_MEMBERS, unsigned int) X(KELM_RAW_FILES_MEMBERS, int)                                 \
  X(KELM_RAW_FILES_MEMBERS, uint64) X(KELM_RAW_FILES_MEMBERS, int64)
#define KELM_RAW_FILES_FLOAT(X) X(KELM_RAW_FILES_MEMBERS, float) X(KELM_RAW_FILES_MEMBERS, double)

#define KELM_RAW_FILES_INSTANCES(X) KELM_RAW_FILES_INTEGER(X) KELM_RAW_FILES_FLOAT(X)
