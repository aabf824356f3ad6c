// Instances of the points and boxes family (kelm/core/inst/instances.h says
// how the list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the point and box signatures for a macro M, in two tiers. The box filled with a single
// value of type T has its own list, so that unsigned char images can get it without the members
// that take colour arrays.
#define KELM_POINTS_BOXES_VALUE_BOX(M, T) \
  M(Kelm<T>&, Kelm<T>, draw_rectangle, (int, int, int, int, int, int, int, int, T, float), )
// Includes the value box, so float needs only this list; its six-int rectangle is the one
// draw_graph uses for bars.
#define KELM_POINTS_BOXES_ALL(M, T)                                                       \
  M(Kelm<T>&, Kelm<T>, draw_point, (int, int, int, const float*, float), )                \
  M(Kelm<T>&, Kelm<T>, draw_point, (int, int, int, const unsigned char*, float), )        \
  KELM_POINTS_BOXES_VALUE_BOX(M, T)                                                       \
  M(Kelm<T>&, Kelm<T>, draw_rectangle, (int, int, int, int, int, int, const float*, float), ) \
  M(Kelm<T>&, Kelm<T>, draw_rectangle, (int, int, int, int, const float*, float), )

#define KELM_POINTS_BOXES_8BIT(X) X(KELM_POINTS_BOXES_VALUE_BOX, unsigned char)
#define KELM_POINTS_BOXES_FLOAT(X) X(KELM_POINTS_BOXES_ALL, float)

#define KELM_POINTS_BOXES_INSTANCES(X) KELM_POINTS_BOXES_8BIT(X) KELM_POINTS_BOXES_FLOAT(X)
