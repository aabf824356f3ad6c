// Instantiation list of the span and one-colour triangle members
// (triangles_members.h), applied by the type-group files of kelm/draw/inst/
// as KELM_TRIANGLES_INST(type); each member for float and unsigned char
// colours.
#pragma once

#define KELM_TRIANGLES_INST_COLOR(T, tc)                                                                             \
  template Kelm<T>& Kelm<T>::_draw_scanline(int, int, int, const tc*, float, float, float, float, unsigned long);   \
  template Kelm<T>& Kelm<T>::fill_triangle(int, int, int, int, int, int, const tc*, float, float);                  \
  template Kelm<T>& Kelm<T>::draw_triangle(int, int, int, int, int, int, const tc*, float);                         \
  template Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>&, int, int, float, int, int, float, int, int, float,         \
                                           const tc*, float, float);                                                \
  template Kelm<T>& Kelm<T>::draw_triangle(int, int, int, int, int, int, const tc*, float, float, float, float);    \
  template Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>&, int, int, float, int, int, float, int, int, float,         \
                                           const tc*, float, float, float, float);                                  \
  template Kelm<T>& Kelm<T>::draw_triangle(int, int, int, int, int, int, const tc*, const Kelm<float>&, int, int,   \
                                           int, int, int, int, float);                                              \
  template Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>&, int, int, float, int, int, float, int, int, float,         \
                                           const tc*, const Kelm<float>&, int, int, int, int, int, int, float);

#define KELM_TRIANGLES_INST(T)            \
  KELM_TRIANGLES_INST_COLOR(T, float)     \
  KELM_TRIANGLES_INST_COLOR(T, unsigned char)
