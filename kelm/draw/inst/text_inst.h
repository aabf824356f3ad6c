// Instances of the text family (kelm/core/inst/instances.h says how the list
// is read and applied): each member with float and unsigned char colours.
#pragma once

#include "kelm/core/inst/instances.h"

// Lists the text signatures as entries for a macro M, with tc as the colour element type. The
// first form takes a glyph list, while the other two take an unsigned int and variadic arguments;
// the last has an int where the others have a second colour pointer. The ellipsis is part of the
// signature and has to stay in the entry.
#define KELM_TEXT_COLOR(M, T, tc)                                                                               \
  M(Kelm<T>&, Kelm<T>, draw_text,                                                                               \
    (int, int, const char*, const tc*, const tc*, float, const KelmList<unsigned char>&, bool), )               \
  M(Kelm<T>&, Kelm<T>, draw_text, (int, int, const char*, const tc*, const tc*, float, unsigned int, ...), )    \
  M(Kelm<T>&, Kelm<T>, draw_text, (int, int, const char*, const tc*, int, float, unsigned int, ...), )
// Applies the colour block for both types, then adds draw_text_colored, which takes float colours
// only and is not variadic.
#define KELM_TEXT_MEMBERS(M, T)                                                                                 \
  KELM_TEXT_COLOR(M, T, float)                                                                                  \
  KELM_TEXT_COLOR(M, T, unsigned char)                                                                          \
  M(Kelm<T>&, Kelm<T>, draw_text_colored,                                                                       \
    (int, int, const char*, const float*, int, float, unsigned int, unsigned int), )

#define KELM_TEXT_FLOAT(X) X(KELM_TEXT_MEMBERS, float)

#define KELM_TEXT_INSTANCES(X) KELM_TEXT_FLOAT(X)
