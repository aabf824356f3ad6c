// Instances of the renderer family (kelm/core/inst/instances.h says how the
// list is read and applied): the renderer with float and unsigned char colour
// lists.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_RENDERER_COLOR(M, T, tc)                                                                       \
  M(Kelm<T>&, Kelm<T>, _draw_object3d,                                                                      \
    (void*, Kelm<float>&, float, float, float, const Kelm<float>&, const KelmList<unsigned int>&,           \
     const KelmList<tc>&, const KelmList<float>&, unsigned int, bool, float, float, float, float, float, float, \
     float), )
#define KELM_RENDERER_MEMBERS(M, T)                                                                         \
  KELM_RENDERER_COLOR(M, T, float)                                                                          \
  KELM_RENDERER_COLOR(M, T, unsigned char)                                                                  \
  M(float, Kelm<T>, _object3d_opacity, (const KelmList<float>&, unsigned int, Kelm<float>&), static)

#define KELM_RENDERER_FLOAT(X) X(KELM_RENDERER_MEMBERS, float)

#define KELM_RENDERER_INSTANCES(X) KELM_RENDERER_FLOAT(X)
