// Instantiation list of the graph members (graphs_members.h), applied by the
// type-group files of kelm/draw/inst/ as KELM_GRAPHS_INST(type).
#pragma once

#define KELM_GRAPHS_INST(T)                                                                                    \
  template Kelm<T>& Kelm<T>::draw_graph(const Kelm<float>&, const float*, float, unsigned int, int, double,   \
                                        double, unsigned int);                                                 \
  template Kelm<T>& Kelm<T>::draw_graph(const Kelm<double>&, const float*, float, unsigned int, int, double,  \
                                        double, unsigned int);
