// Instantiation list of the textured triangle members
// (textured_triangles_members.h), applied by the type-group files of
// kelm/draw/inst/ as KELM_TEXTURED_TRIANGLES_INST(type); each member for
// float and unsigned char textures.
#pragma once

#define KELM_TEXTURED_TRIANGLES_INST_TEXTURE(T, tc)                                                                \
  template Kelm<T>& Kelm<T>::draw_triangle(int, int, float, int, int, float, int, int, float, const Kelm<tc>&,     \
                                           int, int, int, int, int, int, float, float);                             \
  template Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>&, int, int, float, int, int, float, int, int, float,         \
                                           const Kelm<tc>&, int, int, int, int, int, int, float, float);            \
  template Kelm<T>& Kelm<T>::draw_triangle(int, int, float, int, int, float, int, int, float, const Kelm<tc>&,     \
                                           int, int, int, int, int, int, float, float, float, float);               \
  template Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>&, int, int, float, int, int, float, int, int, float,         \
                                           const Kelm<tc>&, int, int, int, int, int, int, float, float, float,      \
                                           float);                                                                  \
  template Kelm<T>& Kelm<T>::draw_triangle(int, int, float, int, int, float, int, int, float, const Kelm<tc>&,     \
                                           int, int, int, int, int, int, const Kelm<float>&, int, int, int, int,    \
                                           int, int, float);                                                        \
  template Kelm<T>& Kelm<T>::draw_triangle(Kelm<float>&, int, int, float, int, int, float, int, int, float,         \
                                           const Kelm<tc>&, int, int, int, int, int, int, const Kelm<float>&, int,  \
                                           int, int, int, int, int, float);

#define KELM_TEXTURED_TRIANGLES_INST(T)            \
  KELM_TEXTURED_TRIANGLES_INST_TEXTURE(T, float)   \
  KELM_TEXTURED_TRIANGLES_INST_TEXTURE(T, unsigned char)
