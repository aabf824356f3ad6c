// Opcode routines of the arithmetic, comparison, logical and bitwise
// operators, the in-place increments and the scalar copy. Each reads the
// slots its record names and returns the value of the result slot.
#include "kelm/math/formulas.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Adapters between the records of the parser and the formulas in namespace F, which hold the
// arithmetic itself. In the plain operators, operands start at entry 2 and the value is only
// returned. The in-place forms take entry 1 as target, write it through the reference that arg()
// gives, and return the stored value. Plain and compound forms of an operator call the same
// formula, so a change there reaches both.
typedef Kelm<float>::_kelm_math_parser mparser;
namespace F = kelm::formulas;

// Operands are passed in record order, which matters for subtraction, division, modulo and power:
// entry 2 comes first, entry 3 second.
double mparser::mp_add(mparser& mp) { return F::add(mp.arg(2), mp.arg(3)); }
double mparser::mp_sub(mparser& mp) { return F::sub(mp.arg(2), mp.arg(3)); }
double mparser::mp_mul(mparser& mp) { return F::mul(mp.arg(2), mp.arg(3)); }
double mparser::mp_div(mparser& mp) { return F::div(mp.arg(2), mp.arg(3)); }
double mparser::mp_modulo(mparser& mp) { return F::modulo(mp.arg(2), mp.arg(3)); }
double mparser::mp_pow(mparser& mp) { return F::power(mp.arg(2), mp.arg(3)); }
double mparser::mp_sqr(mparser& mp) { return F::sqr(mp.arg(2)); }
double mparser::mp_pow3(mparser& mp) { return F::pow3(mp.arg(2)); }
double mparser::mp_pow4(mparser& mp) { return F::pow4(mp.arg(2)); }
double mparser::mp_sqrt(mparser& mp) { return F::square_root(mp.arg(2)); }
double mparser::mp_pow0_25(mparser& mp) { return F::pow0_25(mp.arg(2)); }
double mparser::mp_increment(mparser& mp) { return F::increment(mp.arg(2)); }
double mparser::mp_decrement(mparser& mp) { return F::decrement(mp.arg(2)); }
double mparser::mp_minus(mparser& mp) { return F::minus(mp.arg(2)); }
// The three-operand forms read entries 2 to 4, so their records must be longer than those of the
// binary operators.
double mparser::mp_linear_add(mparser& mp) { return F::linear_add(mp.arg(2), mp.arg(3), mp.arg(4)); }
double mparser::mp_linear_sub_left(mparser& mp) { return F::linear_sub_left(mp.arg(2), mp.arg(3), mp.arg(4)); }
double mparser::mp_linear_sub_right(mparser& mp) { return F::linear_sub_right(mp.arg(2), mp.arg(3), mp.arg(4)); }
double mparser::mp_mul2(mparser& mp) { return F::mul2(mp.arg(2), mp.arg(3), mp.arg(4)); }

// Comparisons return their outcome as a double, like every other routine here, so it can be used
// directly as an operand.
double mparser::mp_eq(mparser& mp) { return F::eq(mp.arg(2), mp.arg(3)); }
double mparser::mp_neq(mparser& mp) { return F::neq(mp.arg(2), mp.arg(3)); }
double mparser::mp_lt(mparser& mp) { return F::lt(mp.arg(2), mp.arg(3)); }
double mparser::mp_gt(mparser& mp) { return F::gt(mp.arg(2), mp.arg(3)); }
double mparser::mp_lte(mparser& mp) { return F::lte(mp.arg(2), mp.arg(3)); }
double mparser::mp_gte(mparser& mp) { return F::gte(mp.arg(2), mp.arg(3)); }
double mparser::mp_logical_not(mparser& mp) { return F::logical_not(mp.arg(2)); }
double mparser::mp_bool(mparser& mp) { return F::to_bool(mp.arg(2)); }

double mparser::mp_bitwise_and(mparser& mp) { return F::bitwise_and(mp.arg(2), mp.arg(3)); }
double mparser::mp_bitwise_or(mparser& mp) { return F::bitwise_or(mp.arg(2), mp.arg(3)); }
double mparser::mp_bitwise_xor(mparser& mp) { return F::bitwise_xor(mp.arg(2), mp.arg(3)); }
double mparser::mp_bitwise_not(mparser& mp) { return F::bitwise_not(mp.arg(2)); }
double mparser::mp_bitwise_left_shift(mparser& mp) { return F::left_shift(mp.arg(2), mp.arg(3)); }
double mparser::mp_bitwise_right_shift(mparser& mp) { return F::right_shift(mp.arg(2), mp.arg(3)); }

// These two change the slot directly and do not go through F::increment or F::decrement, so a
// change to those formulas does not reach them. At 9007199254740992 (2 to the 53rd) adding 1
// leaves a double unchanged.
double mparser::mp_self_increment(mparser& mp) { return mp.arg(1) += 1; }
double mparser::mp_self_decrement(mparser& mp) { return mp.arg(1) -= 1; }
// Unlike the in-place forms it does not touch entry 1 itself; the value is only returned.
double mparser::mp_copy(mparser& mp) { return F::copy(mp.arg(2)); }

// Compound assignments: the target (entry 1) changed by the operand.
double mparser::mp_self_add(mparser& mp) { return mp.arg(1) = F::add(mp.arg(1), mp.arg(2)); }
// The target is the left operand: a target of 10 with operand 3 becomes 7. Both values are read
// before the store, so a target used as its own operand gives the expected result.
double mparser::mp_self_sub(mparser& mp) { return mp.arg(1) = F::sub(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_mul(mparser& mp) { return mp.arg(1) = F::mul(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_div(mparser& mp) { return mp.arg(1) = F::div(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_modulo(mparser& mp) { return mp.arg(1) = F::modulo(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_pow(mparser& mp) { return mp.arg(1) = F::power(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_bitwise_and(mparser& mp) { return mp.arg(1) = F::bitwise_and(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_bitwise_or(mparser& mp) { return mp.arg(1) = F::bitwise_or(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_bitwise_left_shift(mparser& mp) { return mp.arg(1) = F::left_shift(mp.arg(1), mp.arg(2)); }
double mparser::mp_self_bitwise_right_shift(mparser& mp) {
  return mp.arg(1) = F::right_shift(mp.arg(1), mp.arg(2));
}

}  // namespace kelm_library
