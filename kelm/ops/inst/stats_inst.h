// Instances of the statistics family (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// The lists nest: each larger one starts from a smaller one and adds only its own members, so no
// member is listed twice for a type.
#define KELM_STATS_SUMMARY(M, T)                                     \
  M(Kelm<double>, Kelm<T>, get_stats, (unsigned int), const)         \
  M(double, Kelm<T>, variance_mean, (unsigned int, double&), const)
#define KELM_STATS_UINT(M, T) \
  KELM_STATS_SUMMARY(M, T) M(Kelm<char>, Kelm<T>, value_string, (char, unsigned int, const char*), const)
// The searches come in pairs, a const and a non-const overload, and each overload needs its own
// entry.
#define KELM_STATS_SEARCHES(M, T)            \
  KELM_STATS_SUMMARY(M, T)                   \
  M(T&, Kelm<T>, min, (), )                  \
  M(const T&, Kelm<T>, min, (), const)       \
  M(T&, Kelm<T>, max, (), )                  \
  M(const T&, Kelm<T>, max, (), const)       \
  M(T&, Kelm<T>, min_max, (T&), )            \
  M(const T&, Kelm<T>, min_max, (T&), const)
#define KELM_STATS_ALL(M, T)                              \
  KELM_STATS_SEARCHES(M, T)                               \
  M(T&, Kelm<T>, max_min, (double&), )                    \
  M(const T&, Kelm<T>, max_min, (double&), const)         \
  M(double, Kelm<T>, MSE, (const Kelm<T>&), const)

#define KELM_STATS_UINT_GROUP(X) X(KELM_STATS_UINT, unsigned int)
// Only float gets max_min and MSE; double stops at the searches.
#define KELM_STATS_FLOAT(X) X(KELM_STATS_ALL, float) X(KELM_STATS_SEARCHES, double)

// Joins the two groups that stats_uint.cpp and stats_float.cpp apply separately.
#define KELM_STATS_INSTANCES(X) KELM_STATS_UINT_GROUP(X) KELM_STATS_FLOAT(X)
