// Instances of the line family (kelm/core/inst/instances.h says how the list
// is read and applied): the plain, depth-tested and textured lines, each with
// float and unsigned char colours or textures.
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the line overloads as entries for a macro M, with tc standing for the element type of the
// colour array or texture. All share the name draw_line, so only the parameter list tells them
// apart: a leading Kelm<float>& marks the depth-tested forms, and a const Kelm<tc>& the textured
// ones. The member list applies this block once per colour type and then adds the entries that
// exist for float colours alone.
#define KELM_LINES_COLOR(M, T, tc)                                                                            \
  M(Kelm<T>&, Kelm<T>, draw_line, (int, int, int, int, const tc*, float, unsigned int, bool), )               \
  M(Kelm<T>&, Kelm<T>, draw_line, (Kelm<float>&, int, int, float, int, int, float, const tc*, float,          \
                                   unsigned int, bool), )                                                     \
  M(Kelm<T>&, Kelm<T>, draw_line, (int, int, int, int, const Kelm<tc>&, int, int, int, int, float,            \
                                   unsigned int, bool), )                                                     \
  M(Kelm<T>&, Kelm<T>, draw_line, (int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int,     \
                                   float, unsigned int, bool), )                                              \
  M(Kelm<T>&, Kelm<T>, draw_line, (Kelm<float>&, int, int, float, int, int, float, const Kelm<tc>&, int, int, \
                                   int, int, float, unsigned int, bool), )
// The last two entries stay outside the per-colour block, which would otherwise request them for
// unsigned char too. The rectangle with a trailing pattern is the one draw_graph uses for its
// square marker.
#define KELM_LINES_MEMBERS(M, T)                                                                         \
  KELM_LINES_COLOR(M, T, float)                                                                          \
  KELM_LINES_COLOR(M, T, unsigned char)                                                                  \
  M(Kelm<T>&, Kelm<T>, draw_line, (int, int, int, int, int, int, const float*, float, unsigned int, bool), ) \
  M(Kelm<T>&, Kelm<T>, draw_rectangle, (int, int, int, int, const float*, float, unsigned int), )

#define KELM_LINES_FLOAT(X) X(KELM_LINES_MEMBERS, float)

#define KELM_LINES_INSTANCES(X) KELM_LINES_FLOAT(X)
