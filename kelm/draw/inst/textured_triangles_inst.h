// Instances of the textured triangle family (kelm/core/inst/instances.h says
// how the list is read and applied): each member with float and unsigned char
// textures.
#pragma once

#include "kelm/core/inst/instances.h"

// Spells out, as preprocessor lists, the draw_triangle overloads that take a texture, so that a
// unit can apply them all at once. Each entry gives M a return type, class, member name and
// parameter list, with a last argument left empty; the parentheses keep the commas of the
// parameter list inside one macro argument. The six entries form three pairs, without and with a
// leading Kelm<float>&. Signatures are listed by type alone, so a parameter changed in the class
// has to be changed here too.
#define KELM_TEXTURED_TRIANGLES_TEXTURE(M, T, tc)                                                               \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (int, int, float, int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int, int, int, float,   \
     float), )                                                                                                  \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (Kelm<float>&, int, int, float, int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int, int, \
     int, float, float), )                                                                                      \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (int, int, float, int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int, int, int, float,   \
     float, float, float), )                                                                                    \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (Kelm<float>&, int, int, float, int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int, int, \
     int, float, float, float, float), )                                                                        \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (int, int, float, int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int, int, int,          \
     const Kelm<float>&, int, int, int, int, int, int, float), )                                                \
  M(Kelm<T>&, Kelm<T>, draw_triangle,                                                                           \
    (Kelm<float>&, int, int, float, int, int, float, int, int, float, const Kelm<tc>&, int, int, int, int, int, \
     int, const Kelm<float>&, int, int, int, int, int, int, float), )
// Nothing separates the two expansions, so M has to supply whatever ends an entry.
#define KELM_TEXTURED_TRIANGLES_MEMBERS(M, T) \
  KELM_TEXTURED_TRIANGLES_TEXTURE(M, T, float) KELM_TEXTURED_TRIANGLES_TEXTURE(M, T, unsigned char)

// The member list is named without parentheses and so reaches X unexpanded; X chooses the M to
// expand it with.
#define KELM_TEXTURED_TRIANGLES_FLOAT(X) X(KELM_TEXTURED_TRIANGLES_MEMBERS, float)

// Twelve entries in all, six for each texture type.
#define KELM_TEXTURED_TRIANGLES_INSTANCES(X) KELM_TEXTURED_TRIANGLES_FLOAT(X)
