// Instances of the printing family (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Pairs sets of printing members with pixel types for a macro given by the user of the list: float
// and double get the value text and both print forms, the two unsigned types only the value text,
// and char only the buffer members.
#define KELM_PRINT_VALUES(M, T) M(Kelm<char>, Kelm<T>, values_to_string, (char, unsigned int, const char*), const)
#define KELM_PRINT_ALL(M, T)                                              \
  KELM_PRINT_VALUES(M, T)                                                 \
  M(const Kelm<T>&, Kelm<T>, print, (const char*, bool), const)           \
  M(const Kelm<T>&, Kelm<T>, print_multiline, (const char*, bool, bool), const)
// An explicit instantiation cannot repeat static, so that kind expands to nothing.
#define KELM_PRINT_BUFFER(M, T)                                          \
  M(Kelm<char>&, Kelm<T>, append_to_buffer, (Kelm<char>&, char*&), const) \
  M(Kelm<char>&, Kelm<T>, append_to_buffer, (char, Kelm<char>&, char*&), static)

#define KELM_PRINT_INTEGER(X) \
  X(KELM_PRINT_VALUES, unsigned int) X(KELM_PRINT_VALUES, uint64) X(KELM_PRINT_BUFFER, char)
#define KELM_PRINT_FLOAT(X) X(KELM_PRINT_ALL, float) X(KELM_PRINT_ALL, double)

#define KELM_PRINT_INSTANCES(X) KELM_PRINT_INTEGER(X) KELM_PRINT_FLOAT(X)
