// Instances of the graph family (kelm/core/inst/instances.h says how the list
// is read and applied): the graph of float and of double values.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_GRAPHS_VALUES(M, T, t)                                                                     \
  M(Kelm<T>&, Kelm<T>, draw_graph,                                                                      \
    (const Kelm<t>&, const float*, float, unsigned int, int, double, double, unsigned int), )
#define KELM_GRAPHS_MEMBERS(M, T) KELM_GRAPHS_VALUES(M, T, float) KELM_GRAPHS_VALUES(M, T, double)

#define KELM_GRAPHS_FLOAT(X) X(KELM_GRAPHS_MEMBERS, float)

#define KELM_GRAPHS_INSTANCES(X) KELM_GRAPHS_FLOAT(X)
