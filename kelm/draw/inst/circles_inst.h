// Instantiation list of the circle and ellipse members (circles_members.h),
// applied by the type-group files of kelm/draw/inst/ as
// KELM_CIRCLES_INST(type).
#pragma once

#define KELM_CIRCLES_INST(T)                                                                             \
  template Kelm<T>& Kelm<T>::draw_circle(int, int, int, const float*, float, unsigned int);             \
  template Kelm<T>& Kelm<T>::draw_circle(int, int, int, const unsigned char*, float, unsigned int);     \
  template Kelm<T>& Kelm<T>::draw_circle(int, int, int, const float*, float);                           \
  template Kelm<T>& Kelm<T>::draw_circle(int, int, int, const unsigned char*, float);                   \
  template Kelm<T>& Kelm<T>::draw_ellipse(int, int, float, float, float, const float*, float, unsigned int);
