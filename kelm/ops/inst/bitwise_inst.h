// Instances of the pointwise bit operation family (kelm/core/inst/instances.h
// says how the list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the bit operation members to instantiate, each name expanding to two overloads. The
// compound operators pair the image form with an expression_operand form, while rol and ror pair
// it with a string and KelmList<T> pointer. With five operators and two rotations,
// KELM_BITWISE_MEMBERS yields 14 entries for a type.
#define KELM_BITWISE_OPERATOR(M, T, name)            \
  M(Kelm<T>&, Kelm<T>, name, (const Kelm<T>&), )     \
  M(Kelm<T>&, Kelm<T>, name, (const Kelm<T>::expression_operand&), )
// Kept apart from KELM_BITWISE_OPERATOR because the second overload has a different parameter
// list, and an explicit instantiation must match a declared signature.
#define KELM_BITWISE_ROTATION(M, T, name)            \
  M(Kelm<T>&, Kelm<T>, name, (const Kelm<T>&), )     \
  M(Kelm<T>&, Kelm<T>, name, (const char*, KelmList<T>*), )
#define KELM_BITWISE_MEMBERS(M, T)                   \
  KELM_BITWISE_OPERATOR(M, T, operator&=)            \
  KELM_BITWISE_OPERATOR(M, T, operator|=)            \
  KELM_BITWISE_OPERATOR(M, T, operator^=)            \
  KELM_BITWISE_OPERATOR(M, T, operator<<=)           \
  KELM_BITWISE_OPERATOR(M, T, operator>>=)           \
  KELM_BITWISE_ROTATION(M, T, rol)                   \
  KELM_BITWISE_ROTATION(M, T, ror)

#define KELM_BITWISE_FLOAT(X) X(KELM_BITWISE_MEMBERS, float)

#define KELM_BITWISE_INSTANCES(X) KELM_BITWISE_FLOAT(X)
