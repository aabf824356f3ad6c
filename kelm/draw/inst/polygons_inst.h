// Instances of the polygon family (kelm/core/inst/instances.h says how the
// list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_POLYGONS_MEMBERS(M, T)                                                   \
  M(Kelm<T>&, Kelm<T>, draw_polygon, (const Kelm<int>&, const float*, float, unsigned int), ) \
  M(Kelm<T>&, Kelm<T>, draw_polygon, (const Kelm<int>&, const float*, float), )

#define KELM_POLYGONS_FLOAT(X) X(KELM_POLYGONS_MEMBERS, float)

#define KELM_POLYGONS_INSTANCES(X) KELM_POLYGONS_FLOAT(X)
