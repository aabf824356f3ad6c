// Instances of the pointwise arithmetic family (kelm/core/inst/instances.h
// says how the list is read and applied): the image-form addition for every
// pixel type (inst/arithmetic_add.cpp), the other operations for float.
#pragma once

#include "kelm/core/inst/instances.h"

// Builds, purely by macro expansion, the lists of arithmetic members to instantiate. An M entry
// gives the return type, class, member name, parenthesised parameters and trailing qualifier,
// which stays empty for non-const members; the parentheses keep commas between parameters from
// splitting the argument. An X entry pairs such a member list with one pixel type, and
// arithmetic_add.cpp and arithmetic_float.cpp each hand one X list to KELM_INSTANTIATE.
#define KELM_ARITHMETIC_IMAGE_ADD(M, T) M(Kelm<T>&, Kelm<T>, operator+=, (const Kelm<T>&), )
// Gives one name two overloads: pow becomes an entry taking an image and another taking a string
// with a KelmList<T> pointer.
#define KELM_ARITHMETIC_OPERAND(M, T, name) \
  M(Kelm<T>&, Kelm<T>, name, (const Kelm<T>&), ) M(Kelm<T>&, Kelm<T>, name, (const char*, KelmList<T>*), )
// Leaves out the image form of operator+=, since KELM_ARITHMETIC_ADD already lists it for float
// and a second entry would instantiate the same member twice. The preprocessor puts a concrete
// type in place of T, so the nested expression_operand needs no typename.
#define KELM_ARITHMETIC_POINTWISE(M, T)                                             \
  M(Kelm<T>&, Kelm<T>, operator+=, (const Kelm<T>::expression_operand&), )          \
  M(Kelm<T>&, Kelm<T>, operator-=, (const Kelm<T>&), )                              \
  M(Kelm<T>&, Kelm<T>, operator-=, (const Kelm<T>::expression_operand&), )          \
  M(Kelm<T>&, Kelm<T>, mul, (const Kelm<T>&), )                                     \
  M(Kelm<T>&, Kelm<T>, operator*=, (const Kelm<T>::expression_operand&), )          \
  M(Kelm<T>&, Kelm<T>, div, (const Kelm<T>&), )                                     \
  M(Kelm<T>&, Kelm<T>, operator/=, (const Kelm<T>::expression_operand&), )          \
  M(Kelm<T>&, Kelm<T>, operator%=, (const Kelm<T>&), )                              \
  M(Kelm<T>&, Kelm<T>, operator%=, (const Kelm<T>::expression_operand&), )          \
  KELM_ARITHMETIC_OPERAND(M, T, pow)                                                \
  KELM_ARITHMETIC_OPERAND(M, T, max)                                                \
  KELM_ARITHMETIC_OPERAND(M, T, min)                                                \
  M(Kelm<T>&, Kelm<T>, atan2, (const Kelm<T>&), )                                   \
  M(Kelm<T>, Kelm<T>, operator*, (float), const)

// The member list is passed by bare name, so it stays unexpanded until X supplies it with M and a
// type.
#define KELM_ARITHMETIC_ADD(X)                                                                                 \
  X(KELM_ARITHMETIC_IMAGE_ADD, bool) X(KELM_ARITHMETIC_IMAGE_ADD, unsigned char)                               \
  X(KELM_ARITHMETIC_IMAGE_ADD, char) X(KELM_ARITHMETIC_IMAGE_ADD, unsigned short)                              \
  X(KELM_ARITHMETIC_IMAGE_ADD, short) X(KELM_ARITHMETIC_IMAGE_ADD, unsigned int) X(KELM_ARITHMETIC_IMAGE_ADD, int) \
  X(KELM_ARITHMETIC_IMAGE_ADD, uint64) X(KELM_ARITHMETIC_IMAGE_ADD, int64) X(KELM_ARITHMETIC_IMAGE_ADD, float)  \
  X(KELM_ARITHMETIC_IMAGE_ADD, double)
#define KELM_ARITHMETIC_FLOAT(X) X(KELM_ARITHMETIC_POINTWISE, float)

#define KELM_ARITHMETIC_INSTANCES(X) KELM_ARITHMETIC_ADD(X) KELM_ARITHMETIC_FLOAT(X)
