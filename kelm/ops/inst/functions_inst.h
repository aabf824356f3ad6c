// Instances of the one-operand value function family
// (kelm/core/inst/instances.h says how the list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the value function members to instantiate, one M entry per signature. The get_ members
// return a new Kelm<T> by value and carry const in the last slot; pow, cumulate and normalize
// return a reference and leave that slot empty. Return type and class are separate slots because
// they can differ: magnitude returns double yet belongs to Kelm<T>. Parameters written with T
// follow the pixel type, so get_cut takes two const float& for float, while get_round keeps double
// and int for whatever type is applied. The pow here takes a double exponent; its image and string
// overloads are listed in arithmetic_inst.h.
#define KELM_FUNCTIONS_MEMBERS(M, T)                                                                \
  M(Kelm<T>, Kelm<T>, get_abs, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_sqr, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_sqrt, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_sign, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_cos, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_sin, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_tan, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_acos, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_asin, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_atan, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_cosh, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_sinh, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_tanh, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_exp, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_log, (), const)                                                           \
  M(Kelm<T>, Kelm<T>, get_log2, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_log10, (), const)                                                         \
  M(Kelm<T>, Kelm<T>, get_sinc, (), const)                                                          \
  M(Kelm<T>, Kelm<T>, get_cut, (const T&, const T&), const)                                         \
  M(Kelm<T>, Kelm<T>, get_round, (double, int), const)                                              \
  M(Kelm<T>, Kelm<T>, get_rand, (const T&, const T&), const)                                        \
  M(Kelm<T>&, Kelm<T>, pow, (double), )                                                             \
  M(Kelm<T>&, Kelm<T>, cumulate, (char), )                                                          \
  M(Kelm<T>, Kelm<T>, get_cumulate, (const char*), const)                                           \
  M(Kelm<T>&, Kelm<T>, normalize, (const T&, const T&), )                                           \
  M(Kelm<T>, Kelm<T>, get_norm, (int), const)                                                       \
  M(double, Kelm<T>, magnitude, (int), const)

// Applying this list hands X the pair (KELM_FUNCTIONS_MEMBERS, float), from which the entry for
// get_abs becomes M(Kelm<float>, Kelm<float>, get_abs, (), const). Another pixel type needs its
// own X entry, and the member definitions must compile for it.
#define KELM_FUNCTIONS_FLOAT(X) X(KELM_FUNCTIONS_MEMBERS, float)

#define KELM_FUNCTIONS_INSTANCES(X) KELM_FUNCTIONS_FLOAT(X)
