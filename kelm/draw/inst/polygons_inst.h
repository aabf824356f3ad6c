// Instantiation list of the polygon members (polygons_members.h), applied by
// the type-group files of kelm/draw/inst/ as KELM_POLYGONS_INST(type).
#pragma once

#define KELM_POLYGONS_INST(T)                                                                     \
  template Kelm<T>& Kelm<T>::draw_polygon(const Kelm<int>&, const float*, float, unsigned int);  \
  template Kelm<T>& Kelm<T>::draw_polygon(const Kelm<int>&, const float*, float);
