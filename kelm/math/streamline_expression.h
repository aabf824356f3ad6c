// The formula field of the streamline tracer: a math expression of x, y, z
// and c compiled once (calling name "streamline", no input image) and
// evaluated once per vector component c at a position. Its end() code runs
// once when the object goes.
#pragma once

#include "kelm/core/list.h"

namespace kelm_library {

class streamline_functor_expression {
 public:
  explicit streamline_functor_expression(const char* expression);
  ~streamline_functor_expression();
  // Component c of the field at (x, y, z): the expression's value with
  // x, y, z and c set (a vector-valued expression reads NaN).
  float operator()(unsigned int c, float x, float y, float z) const;
  streamline_functor_expression(const streamline_functor_expression&) = delete;
  streamline_functor_expression& operator=(const streamline_functor_expression&) = delete;

 private:
  _kelm_math_parser* mp;
};

}  // namespace kelm_library
