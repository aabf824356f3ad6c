// Instances of the streamline family (kelm/core/inst/instances.h says how the
// list is read and applied): the image form and the tracer over each image
// field functor (the formula field is instantiated with the math engine,
// kelm/math/inst/streamline_expression_float.cpp); the tracer is static.
#pragma once

#include "kelm/analysis/streamline_fields.h"
#include "kelm/core/inst/instances.h"

#define KELM_STREAMLINE_FIELD(M, T, field)                                                                     \
  M(Kelm<T>, Kelm<T>, streamline,                                                                              \
    (const field&, float, float, float, float, float, unsigned int, bool, bool, float, float, float, float, float, \
     float), static)
#define KELM_STREAMLINE_MEMBERS(M, T)                                                                          \
  M(Kelm<T>, Kelm<T>, get_streamline, (float, float, float, float, float, unsigned int, bool, bool), const)    \
  KELM_STREAMLINE_FIELD(M, T, streamline_functor_2d_directed)                                                  \
  KELM_STREAMLINE_FIELD(M, T, streamline_functor_3d_directed)                                                  \
  KELM_STREAMLINE_FIELD(M, T, streamline_functor_2d_oriented)                                                  \
  KELM_STREAMLINE_FIELD(M, T, streamline_functor_3d_oriented)

#define KELM_STREAMLINE_FLOAT(X) X(KELM_STREAMLINE_MEMBERS, float)

#define KELM_STREAMLINE_INSTANCES(X) KELM_STREAMLINE_FLOAT(X)
