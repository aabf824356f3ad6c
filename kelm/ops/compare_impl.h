// Pointwise comparisons of Kelm<T> against an image or a math expression:
// each value becomes 1 or 0. Any comparison with NaN is false, so
// operator_neq gives 1 there and the others 0. Included only by
// instantiation units.
#pragma once

#include "kelm/ops/pointwise_impl.h"

namespace kelm_library {

KELM_POINTWISE_IMAGE_FORM(operator_eq, static_cast<T>(a == b ? 1 : 0))
KELM_POINTWISE_EXPRESSION_FORM(operator_eq, "operator_eq", operator_eq)
KELM_POINTWISE_IMAGE_FORM(operator_neq, static_cast<T>(a != b ? 1 : 0))
KELM_POINTWISE_EXPRESSION_FORM(operator_neq, "operator_neq", operator_neq)
KELM_POINTWISE_IMAGE_FORM(operator_gt, static_cast<T>(a > b ? 1 : 0))
KELM_POINTWISE_EXPRESSION_FORM(operator_gt, "operator_gt", operator_gt)
KELM_POINTWISE_IMAGE_FORM(operator_ge, static_cast<T>(a >= b ? 1 : 0))
KELM_POINTWISE_EXPRESSION_FORM(operator_ge, "operator_ge", operator_ge)
KELM_POINTWISE_IMAGE_FORM(operator_lt, static_cast<T>(a < b ? 1 : 0))
KELM_POINTWISE_EXPRESSION_FORM(operator_lt, "operator_lt", operator_lt)
KELM_POINTWISE_IMAGE_FORM(operator_le, static_cast<T>(a <= b ? 1 : 0))
KELM_POINTWISE_EXPRESSION_FORM(operator_le, "operator_le", operator_le)

}  // namespace kelm_library
