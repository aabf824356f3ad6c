// Instantiation list of the line members (lines_members.h), applied by the
// type-group files of kelm/draw/inst/ as KELM_LINES_INST(type).
#pragma once

#define KELM_LINES_INST(T)                                                                                          \
  template Kelm<T>& Kelm<T>::draw_line(int, int, int, int, const float*, float, unsigned int, bool);               \
  template Kelm<T>& Kelm<T>::draw_line(int, int, int, int, const unsigned char*, float, unsigned int, bool);       \
  template Kelm<T>& Kelm<T>::draw_line(int, int, int, int, int, int, const float*, float, unsigned int, bool);     \
  template Kelm<T>& Kelm<T>::draw_rectangle(int, int, int, int, const float*, float, unsigned int);                \
  template Kelm<T>& Kelm<T>::draw_line(Kelm<float>&, int, int, float, int, int, float, const float*, float,        \
                                       unsigned int, bool);                                                         \
  template Kelm<T>& Kelm<T>::draw_line(Kelm<float>&, int, int, float, int, int, float, const unsigned char*,       \
                                       float, unsigned int, bool);                                                  \
  template Kelm<T>& Kelm<T>::draw_line(int, int, int, int, const Kelm<float>&, int, int, int, int, float,          \
                                       unsigned int, bool);                                                         \
  template Kelm<T>& Kelm<T>::draw_line(int, int, int, int, const Kelm<unsigned char>&, int, int, int, int, float,  \
                                       unsigned int, bool);                                                         \
  template Kelm<T>& Kelm<T>::draw_line(int, int, float, int, int, float, const Kelm<float>&, int, int, int, int,    \
                                       float, unsigned int, bool);                                                  \
  template Kelm<T>& Kelm<T>::draw_line(int, int, float, int, int, float, const Kelm<unsigned char>&, int, int, int, \
                                       int, float, unsigned int, bool);                                             \
  template Kelm<T>& Kelm<T>::draw_line(Kelm<float>&, int, int, float, int, int, float, const Kelm<float>&, int,    \
                                       int, int, int, float, unsigned int, bool);                                   \
  template Kelm<T>& Kelm<T>::draw_line(Kelm<float>&, int, int, float, int, int, float, const Kelm<unsigned char>&, \
                                       int, int, int, int, float, unsigned int, bool);
