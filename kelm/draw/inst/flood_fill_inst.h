// Instantiation list of the flood-fill members (flood_fill_members.h),
// applied by the type-group files of kelm/draw/inst/ as
// KELM_FLOOD_FILL_INST(type).
#pragma once

#define KELM_FLOOD_FILL_INST(T)                                                                                 \
  template Kelm<T>& Kelm<T>::draw_fill(int, int, int, const float*, float, Kelm<unsigned char>&, float, bool); \
  template Kelm<T> Kelm<T>::get_draw_fill(int, int, int, const float*, float, float, bool) const;
