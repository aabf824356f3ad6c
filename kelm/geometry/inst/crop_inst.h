// Instances of the crop family (kelm/core/inst/instances.h says how the list
// is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the crop members once for a type T and applies that list to ten element types, grouped so
// that one source file can instantiate each group. An entry gives the return type, the class, the
// member, its parenthesised parameters and its qualifier. The parentheses keep the commas of a
// parameter list inside one macro argument, and an empty last argument marks a non-const member.
#define KELM_CROP_MEMBERS(M, T)                                                                        \
  M(Kelm<T>, Kelm<T>, get_crop, (int, int, int, int, int, int, int, int, unsigned int), const)          \
  M(Kelm<T>&, Kelm<T>, crop, (int, int, int, int, int, int, int, int, unsigned int), )                  \
  M(Kelm<T>, Kelm<T>, get_crop, (int, int, int, int, unsigned int), const)                              \
  M(Kelm<T>&, Kelm<T>, columns, (int, int), )                                                           \
  M(Kelm<T>&, Kelm<T>, rows, (int, int), )                                                              \
  M(Kelm<T>&, Kelm<T>, slices, (int, int), )                                                            \
  M(Kelm<T>&, Kelm<T>, channels, (int, int), )

#define KELM_CROP_8BIT(X) X(KELM_CROP_MEMBERS, char) X(KELM_CROP_MEMBERS, unsigned char)
#define KELM_CROP_16BIT(X) X(KELM_CROP_MEMBERS, unsigned short) X(KELM_CROP_MEMBERS, short)
#define KELM_CROP_32BIT(X) X(KELM_CROP_MEMBERS, unsigned int) X(KELM_CROP_MEMBERS, int)
#define KELM_CROP_64BIT(X) X(KELM_CROP_MEMBERS, uint64) X(KELM_CROP_MEMBERS, int64)
#define KELM_CROP_FLOAT(X) X(KELM_CROP_MEMBERS, float) X(KELM_CROP_MEMBERS, double)

// A new group has to be added here as well as to a source file that applies it.
#define KELM_CROP_INSTANCES(X) \
  KELM_CROP_8BIT(X) KELM_CROP_16BIT(X) KELM_CROP_32BIT(X) KELM_CROP_64BIT(X) KELM_CROP_FLOAT(X)
