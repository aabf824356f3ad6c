// The evaluation forms of Kelm<float>: one value at a point, the value as a
// column (vector results), one value per point of a list. Each builds one
// parser, evaluates, runs the end() code and destroys the parser.
// Included only by kelm/math/inst/math_float.cpp.
#pragma once

#include <cstring>

#include "kelm/math/parser.h"

namespace kelm_library {

namespace kelm {
namespace math_detail {
// The one-letter forms answered without compiling: w, h, d, s, r.
template<typename T> inline bool image_property(const Kelm<T>& img, const char* expression, double& value) {
  // Exactly one character qualifies: the empty string is rejected before expression[1] is read,
  // and a longer text such as "w+1" goes on to the compiler. value is written only on a match,
  // which callers rely on.
  if (!expression[0] || expression[1]) return false;
  switch (expression[0]) {
    case 'w': value = img.width; return true;
    case 'h': value = img.height; return true;
    case 'd': value = img.depth; return true;
    case 's': value = img.spectrum; return true;
    case 'r': value = img.is_shared ? 1 : 0; return true;
    default: return false;
  }
}
// Drops at most one leading marker. The fill code uses these characters to choose its scan order
// and what it reads from, choices that do not arise when a single point is evaluated.
inline const char* skip_fill_prefix(const char* expression) {
  return (*expression == '*' || *expression == '<' || *expression == '>' || *expression == ':') ? expression + 1
                                                                                                 : expression;
}
}  // namespace math_detail
}  // namespace kelm

template<typename T>
double Kelm<T>::eval(Kelm<T>* img_output, const char* expression, double x, double y, double z, double c,
                     const KelmList<T>* list_inputs, KelmList<T>* list_outputs) const {
  if (!expression || !*expression) return 0;
  double value = 0;
  if (kelm::math_detail::image_property(*this, expression, value)) return value;
  _kelm_math_parser mp(kelm::math_detail::skip_fill_prefix(expression), "eval", *this, img_output, list_inputs,
                       list_outputs, false);
  // The value is taken before the end() code runs, so that code cannot alter what is returned. If
  // evaluate() throws, the end() code is skipped.
  value = mp.evaluate(x, y, z, c);
  mp.run_end_code();
  return value;
}

template<typename T>
void Kelm<T>::eval(Kelm<double>& output, Kelm<T>* img_output, const char* expression, double x, double y,
                   double z, double c, const KelmList<T>* list_inputs, KelmList<T>* list_outputs) const {
  double value = 0;
  // For a null or empty expression the || stops before image_property, so value is still 0 and the
  // output becomes a single 0.
  if (!expression || !*expression || kelm::math_detail::image_property(*this, expression, value)) {
    output.assign(1, 1, 1, 1);
    output.data[0] = value;
    return;
  }
  _kelm_math_parser mp(kelm::math_detail::skip_fill_prefix(expression), "eval", *this, img_output, list_inputs,
                       list_outputs, false);
  // result_size is 0 for a scalar result, which still needs one row in the output.
  const unsigned int n = mp.result_size;
  output.assign(1, n ? n : 1, 1, 1);
  value = mp.evaluate(x, y, z, c);
  // The first slot at result is the vector's header, so its elements start at result + 1. They are
  // copied out before the end() code runs and before the parser, which is local, is destroyed.
  if (n) std::memcpy(output.data, mp.result + 1, n * sizeof(double));
  else output.data[0] = value;
  mp.run_end_code();
}

template<typename T>
Kelm<double> Kelm<T>::eval(Kelm<T>* img_output, const char* expression, const Kelm<double>& points,
                           const KelmList<T>* list_inputs, KelmList<T>* list_outputs) const {
  // Points are consecutive groups of four doubles: x, y, z, c. The division drops an incomplete
  // last group, so 10 values give 2 points.
  const uint64 n = points.size() / 4;
  // The result's height is an unsigned int; a larger count would be cut by the cast below, and the
  // loop would write past the buffer.
  if (n > 0xFFFFFFFFULL)
    throw KelmArgumentException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<double>::eval(): Invalid number of "
                                "points (%lu).",
                                points.width, points.height, points.depth, points.spectrum,
                                static_cast<const void*>(points.data), kelm::shared_word(points.is_shared),
                                static_cast<unsigned long>(n));
  // The zero fill is the answer for a null or empty expression: one 0 per point.
  Kelm<double> res(1, static_cast<unsigned int>(n), 1, 1, 0.0);
  if (!expression || !*expression) return res;
  _kelm_math_parser mp(expression, "eval", *this, img_output, list_inputs, list_outputs, false);
  for (uint64 k = 0; k < n; ++k) {
    const double* const q = points.data + 4 * k;
    res.data[k] = mp.evaluate(q[0], q[1], q[2], q[3]);
  }
  // Runs once after the last point, not once per point, and also when the list holds no points.
  mp.run_end_code();
  return res;
}

}  // namespace kelm_library
