// Instances of the circle and ellipse family (kelm/core/inst/instances.h says
// how the list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the circle and ellipse signatures as entries for a macro M: return type, class, name,
// parameters and a trailing qualifier, empty for non-const members. Circles come with and without
// the final unsigned int, for both colour types, while the ellipse takes only float colours.
#define KELM_CIRCLES_MEMBERS(M, T)                                                                     \
  M(Kelm<T>&, Kelm<T>, draw_circle, (int, int, int, const float*, float, unsigned int), )              \
  M(Kelm<T>&, Kelm<T>, draw_circle, (int, int, int, const unsigned char*, float, unsigned int), )      \
  M(Kelm<T>&, Kelm<T>, draw_circle, (int, int, int, const float*, float), )                            \
  M(Kelm<T>&, Kelm<T>, draw_circle, (int, int, int, const unsigned char*, float), )                    \
  M(Kelm<T>&, Kelm<T>, draw_ellipse, (int, int, float, float, float, const float*, float, unsigned int), )

#define KELM_CIRCLES_FLOAT(X) X(KELM_CIRCLES_MEMBERS, float)

#define KELM_CIRCLES_INSTANCES(X) KELM_CIRCLES_FLOAT(X)
