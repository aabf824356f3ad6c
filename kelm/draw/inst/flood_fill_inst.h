// Instances of the flood-fill family (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_FLOOD_FILL_MEMBERS(M, T)                                                                   \
  M(Kelm<T>&, Kelm<T>, draw_fill, (int, int, int, const float*, float, Kelm<unsigned char>&, float, bool), ) \
  M(Kelm<T>, Kelm<T>, get_draw_fill, (int, int, int, const float*, float, float, bool), const)

#define KELM_FLOOD_FILL_FLOAT(X) X(KELM_FLOOD_FILL_MEMBERS, float)

#define KELM_FLOOD_FILL_INSTANCES(X) KELM_FLOOD_FILL_FLOAT(X)
