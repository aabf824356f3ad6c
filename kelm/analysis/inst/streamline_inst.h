// Instantiation list of the streamline members: the image form and the
// tracer over each image field functor (the formula field is instantiated
// with the math engine, kelm/math/inst/streamline_expression_float.cpp).
// Applied by the type-group files of kelm/analysis/inst/.
#pragma once

#define KELM_STREAMLINE_MEMBERS(T)                                                                                 \
  template Kelm<T> Kelm<T>::get_streamline(float, float, float, float, float, unsigned int, bool, bool) const;    \
  template Kelm<T> Kelm<T>::streamline(const streamline_functor_2d_directed&, float, float, float, float, float,  \
                                       unsigned int, bool, bool, float, float, float, float, float, float);       \
  template Kelm<T> Kelm<T>::streamline(const streamline_functor_3d_directed&, float, float, float, float, float,  \
                                       unsigned int, bool, bool, float, float, float, float, float, float);       \
  template Kelm<T> Kelm<T>::streamline(const streamline_functor_2d_oriented&, float, float, float, float, float,  \
                                       unsigned int, bool, bool, float, float, float, float, float, float);       \
  template Kelm<T> Kelm<T>::streamline(const streamline_functor_3d_oriented&, float, float, float, float, float,  \
                                       unsigned int, bool, bool, float, float, float, float, float, float);
