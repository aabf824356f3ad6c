// Instances of the span and one-colour triangle family
// (kelm/core/inst/instances.h says how the list is read and applied): each
// member with float and unsigned char colours.
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the signatures of the triangle and scanline members that take a colour pointer, eight for
// each colour type, for a macro M supplied by whoever applies the list. Overloads of draw_triangle
// are told apart by their parameter types alone, so an entry has to follow its declaration
// exactly. draw_polygon in polygons_impl.h uses the float form of fill_triangle when it is given
// three points.
#define KELM_TRIANGLES_COLOR(M, T, tc)                                                                          \
  M(Kelm<T>&, Kelm<T>, _draw_scanline, (int, int, int, const tc*, float, float, float, float, unsigned long), ) \
  M(Kelm<T>&, Kelm<T>, fill_triangle, (int, int, int, int, int, int, const tc*, float, float), )                \
  M(Kelm<T>&, Kelm<T>, draw_triangle, (int, int, int, int, int, int, const tc*, float), )                       \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (Kelm<float>&, int, int, float, int, int, float, int, int, float, const tc*, float, float), )               \
  M(Kelm<T>&, Kelm<T>, draw_triangle, (int, int, int, int, int, int, const tc*, float, float, float, float), )  \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (Kelm<float>&, int, int, float, int, int, float, int, int, float, const tc*, float, float, float, float), ) \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (int, int, int, int, int, int, const tc*, const Kelm<float>&, int, int, int, int, int, int, float), )       \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (Kelm<float>&, int, int, float, int, int, float, int, int, float, const tc*, const Kelm<float>&, int, int,  \
     int, int, int, int, float), )
#define KELM_TRIANGLES_MEMBERS(M, T) KELM_TRIANGLES_COLOR(M, T, float) KELM_TRIANGLES_COLOR(M, T, unsigned char)

// The pixel type is fixed here, while the colour type varies inside the member list;
// triangles_float.cpp hands this macro to KELM_INSTANTIATE.
#define KELM_TRIANGLES_FLOAT(X) X(KELM_TRIANGLES_MEMBERS, float)

#define KELM_TRIANGLES_INSTANCES(X) KELM_TRIANGLES_FLOAT(X)
