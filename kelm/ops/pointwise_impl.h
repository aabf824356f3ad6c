// The operand rules shared by every two-operand pointwise operator: the
// cyclic walk over an image operand (whole runs of the operand, then one
// partial run), the copy of an operand that shares memory with the target,
// and the expression operand that fills a copy of the target first.
// Included only by implementation headers of kelm/ops.
#pragma once

#include <algorithm>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {
namespace pointwise_detail {

// target[k] = rule(target[k], operand[k mod m]) in storage order. An empty
// target or operand changes nothing; an operand whose values share memory
// with the target's is copied first. The walk goes in runs of at most 2^14
// values, the abort flag polled between them.
template<typename T, typename Rule>
Kelm<T>& apply(Kelm<T>& target, const Kelm<T>& operand, Rule rule) {
  const uint64 n = target.size(), m = operand.size();
  if (!target.data || !n || !operand.data || !m) return target;
  if (target.is_overlapped(operand)) {
    const Kelm<T> copy(operand, false);
    return apply(target, copy, rule);
  }
  T* __restrict const d = target.data;
  const T* __restrict const s = operand.data;
  if (m == 1) {  // a number
    const T v = *s;
    for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
      for (uint64 k = begin; k < end; ++k) d[k] = rule(d[k], v);
    });
    return target;
  }
  Abort_poll poll;
  const uint64 longest = 16384;
  for (uint64 k = 0, j = 0; k < n;) {  // j: the operand's position
    const uint64 run = std::min(std::min(m - j, n - k), longest);
    T* __restrict const dk = d + k;
    const T* __restrict const sj = s + j;
    for (uint64 i = 0; i < run; ++i) dk[i] = rule(dk[i], sj[i]);
    k += run;
    j += run;
    if (j == m) j = 0;
    poll(run);
  }
  return target;
}

// The expression form: a copy of the target filled from the expression
// (reading the target's values before the change), then the image form.
template<typename T, typename Form>
Kelm<T>& apply_expression(Kelm<T>& target, const char* expression, KelmList<T>* images, const char* name,
                          Form form) {
  Kelm<T> operand(target, false);
  operand.fill_from_expression(expression, true, true, images, images, name, &target);
  return form(target, operand);
}

}  // namespace pointwise_detail
}  // namespace kelm

// One image form and its expression form, for a value rule written as an
// expression of the two floats a and b.
#define KELM_POINTWISE_IMAGE_FORM(signature, rule)                                        \
  template<typename T>                                                                    \
  Kelm<T>& Kelm<T>::signature(const Kelm<T>& img) {                                       \
    return kelm::pointwise_detail::apply(*this, img, [](const T a, const T b) -> T { return rule; }); \
  }
#define KELM_POINTWISE_EXPRESSION_FORM(signature, name, image_form)                       \
  template<typename T>                                                                    \
  Kelm<T>& Kelm<T>::signature(const char* expression, KelmList<T>* images) {              \
    return kelm::pointwise_detail::apply_expression(                                      \
        *this, expression, images, name,                                                   \
        [](Kelm<T>& target, const Kelm<T>& operand) -> Kelm<T>& { return target.image_form(operand); }); \
  }
#define KELM_POINTWISE_OPERAND_FORM(signature, name, image_form)                          \
  template<typename T>                                                                    \
  Kelm<T>& Kelm<T>::signature(const expression_operand& operand) {                        \
    return kelm::pointwise_detail::apply_expression(                                      \
        *this, operand.expression, operand.images, name,                                   \
        [](Kelm<T>& target, const Kelm<T>& values) -> Kelm<T>& { return target.image_form(values); }); \
  }

}  // namespace kelm_library
