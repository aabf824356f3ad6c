// Instances of the blit family (kelm/core/inst/instances.h says how the list
// is read and applied): the blit of an image of the same type for every
// type; float images also take double and unsigned char sources and the
// masked forms.
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_BLIT_SAME(M, T) M(Kelm<T>&, Kelm<T>, draw_image, (int, int, int, int, const Kelm<T>&, float), )
#define KELM_BLIT_ALL(M, T)                                                                                  \
  KELM_BLIT_SAME(M, T)                                                                                       \
  M(Kelm<T>&, Kelm<T>, draw_image, (int, int, int, int, const Kelm<double>&, float), )                      \
  M(Kelm<T>&, Kelm<T>, draw_image, (int, int, int, int, const Kelm<unsigned char>&, float), )               \
  M(Kelm<T>&, Kelm<T>, draw_image, (int, int, int, int, const Kelm<float>&, const Kelm<float>&, float, float), ) \
  M(Kelm<T>&, Kelm<T>, draw_image,                                                                           \
    (int, int, int, int, const Kelm<float>&, const Kelm<unsigned char>&, float, float), )                   \
  M(Kelm<T>&, Kelm<T>, draw_image, (int, int, int, int, const Kelm<double>&, const Kelm<double>&, float, float), ) \
  M(Kelm<T>&, Kelm<T>, draw_image,                                                                           \
    (int, int, int, int, const Kelm<unsigned char>&, const Kelm<float>&, float, float), )

#define KELM_BLIT_8BIT(X) X(KELM_BLIT_SAME, char) X(KELM_BLIT_SAME, unsigned char)
#define KELM_BLIT_16BIT(X) X(KELM_BLIT_SAME, unsigned short) X(KELM_BLIT_SAME, short)
#define KELM_BLIT_32BIT(X) X(KELM_BLIT_SAME, unsigned int) X(KELM_BLIT_SAME, int)
#define KELM_BLIT_64BIT(X) X(KELM_BLIT_SAME, uint64) X(KELM_BLIT_SAME, int64)
#define KELM_BLIT_FLOAT(X) X(KELM_BLIT_ALL, float) X(KELM_BLIT_SAME, double)

#define KELM_BLIT_INSTANCES(X) \
  KELM_BLIT_8BIT(X) KELM_BLIT_16BIT(X) KELM_BLIT_32BIT(X) KELM_BLIT_64BIT(X) KELM_BLIT_FLOAT(X)
