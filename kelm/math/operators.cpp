// Compilation of the operators: operand checks, constant folding, the
// simplifications that emit nothing, the peepholes that merge a product into
// the following operation, scalar and element-wise records, the matrix and
// complex operators, the unary prefixes and the percent suffix.
#include <cmath>

#include "kelm/math/parser.h"

namespace kelm_library {

// Operands are compiled first and come back as slot numbers, and the operator then picks the
// cheapest outcome: an existing slot, a folded constant, a merge with the product just emitted, or
// a new record. Because the constants 0 to 10 sit in the slots of the same number, tests such as r
// == 0 or l == 1 ask for a constant value, and a returned 0 or 1 is the slot of that constant. The
// order of the tests matters, since later ones rely on what earlier ones excluded.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int64_of;

// Two-character operators arrive as one-letter codes, such as 'M' for '**'; '^' is left to the
// default.
const char* operator_label(char op) {
  switch (op) {
    case '|': return "Operator '|'";
    case '&': return "Operator '&'";
    case '!': return "Operator '!='";
    case '=': return "Operator '=='";
    case 'l': return "Operator '<='";
    case 'g': return "Operator '>='";
    case '<': return "Operator '<'";
    case '>': return "Operator '>'";
    case 'L': return "Operator '<<'";
    case 'G': return "Operator '>>'";
    case '+': return "Operator '+'";
    case '-': return "Operator '-'";
    case 'M': return "Operator '**'";
    case 'D': return "Operator '//'";
    case '*': return "Operator '*'";
    case '/': return "Operator '/'";
    case '%': return "Operator '%'";
    case 'P': return "Operator '^^'";
    default: return "Operator '^'";
  }
}

inline double from_int64(std::int64_t v) { return static_cast<double>(v); }
// Shifting the unsigned value avoids signed overflow, and the mask keeps the count within 0 to 63,
// so a count of 64 shifts by 0.
inline double shift_left(double a, double b) {
  return from_int64(static_cast<std::int64_t>(static_cast<uint64>(int64_of(a)) << (int64_of(b) & 63)));
}
inline double shift_right(double a, double b) {
  const std::int64_t v = int64_of(a);
  const unsigned int s = static_cast<unsigned int>(int64_of(b) & 63);
  // Negative values are complemented around the shift, which rounds downwards without shifting a
  // negative number: for -5 and 1, ~(-5) is 4, 4 >> 1 is 2 and ~2 is -3.
  return from_int64(v >= 0 ? v >> s : ~(~v >> s));
}

}  // namespace

// Sizes have to be checked by the caller beforehand; here they only decide which kind of record is
// emitted.
unsigned int mparser::op_scalar_or_vectors(mp_func f, unsigned int l, unsigned int r) {
  const unsigned int sl = size_of(l), sr = size_of(r);
  if (!sl && !sr) return emit_scalar(f, {l, r});
  if (sl && sr) return emit_vector_vv(f, l, r);
  if (sl) return emit_vector_vs(f, l, r);
  return emit_vector_sv(f, l, r);
}

// Merges x*y + c into one record when the last record is the scalar product that feeds this
// operation. Returns the result slot, or ~0U when nothing was changed and the caller has to emit
// its own record.
unsigned int mparser::op_peephole(char op, unsigned int l, unsigned int r) {
  if (!target_code.width) return ~0U;
  const Kelm<uint64>& last = target_code.data[target_code.width - 1];
  if (last.height != 4 || routine_of(last.data[0]) != mp_mul) return ~0U;
  const unsigned int m = static_cast<unsigned int>(last.data[1]);
  // The product's slot must have type 0 and be one of the two operands, since it is reused for the
  // merged result.
  if (slot_types.data[m] != 0 || (m != l && m != r)) return ~0U;
  const uint64 a = last.data[2], b = last.data[3];
  const unsigned int c = m == l ? r : l;
  mp_func f;
  if (op == '+') f = mp_linear_add;
  else if (op == '-') f = m == l ? mp_linear_sub_left : mp_linear_sub_right;
  else f = mp_mul2;
  // a and b were copied out before this, because last refers to the record being removed.
  target_code.remove(target_code.width - 1);
  uint64* const rec = new_record(5);
  rec[0] = routine_word(f);
  rec[1] = m;
  rec[2] = a;
  rec[3] = b;
  rec[4] = c;
  return m;
}

// The result is a vector of 2 even when both operands are scalars.
unsigned int mparser::new_complex(mp_func f, unsigned int l, unsigned int r) {
  const unsigned int res = new_vector_slot(2);
  uint64* const rec = new_record(4);
  rec[0] = routine_word(f);
  rec[1] = res;
  rec[2] = l;
  rec[3] = r;
  return res;
}

// p points at the operator between the operands, and oplen skips its one or two characters.
unsigned int mparser::compile_binary(char op, char* ss, char* p, char* se, unsigned int depth, bool is_critical,
                                     char saved_char) {
  message_label = operator_label(op);
  message_position = ss;
  const unsigned int oplen = (op == '!' || op == '=' || op == 'l' || op == 'g' || op == 'L' || op == 'G' ||
                              op == 'M' || op == 'D' || op == 'P') ? 2 : 1;
  // Left goes first, so its product is still the last record, and open to merging, only if the
  // right operand emits nothing.
  const unsigned int l = compile(ss, p, depth + 1, nullptr, is_critical);
  const unsigned int r = compile(p + oplen, se, depth + 1, nullptr, is_critical);
  const unsigned int sl = size_of(l), sr = size_of(r);
  const bool scalars = !sl && !sr;
  const bool folds = scalars && is_constant(l) && is_constant(r);
  // These are values known at compile time only for constant operands, hence the guard by folds or
  // is_constant before they are used.
  const double a = slot_values.data[l], b = slot_values.data[r];
  // Only a vector on the left constrains the right operand; a scalar on the left goes with a
  // vector of any size.
  const auto check_right = [&]() {
    if (sl) check_type(r, 2, 3, sl, ss, se, saved_char);
  };
  const auto check_both2 = [&]() {
    check_type(l, 1, 3, 2, ss, se, saved_char);
    check_type(r, 2, 3, 2, ss, se, saved_char);
  };
  const auto equality = [&](bool is_eq) -> unsigned int {
    // Vectors of different sizes are never equal, so the answer is known without a record.
    if (sl && sr && sl != sr) return is_eq ? 0 : 1;
    return emit_scalar(is_eq ? mp_vector_eq : mp_vector_neq, {l, sl, r, sr, 11, 1}, 0x0A);
  };
  unsigned int s;
  switch (op) {
    case '|':
      check_right();
      if (r == 0) return l;
      if (l == 0) return r;
      if (folds) return constant_slot(from_int64(int64_of(a) | int64_of(b)));
      return op_scalar_or_vectors(mp_bitwise_or, l, r);
    case '&':
      check_right();
      // Limited to scalars, because a vector operand needs a vector result and slot 0 is a scalar.
      if (scalars && (r == 0 || l == 0)) return 0;
      if (folds) return constant_slot(from_int64(int64_of(a) & int64_of(b)));
      return op_scalar_or_vectors(mp_bitwise_and, l, r);
    case '!':
      if (l == r) return 0;
      if (!scalars) return equality(false);
      if (folds) return a != b ? 1 : 0;
      return emit_scalar(mp_neq, {l, r});
    case '=':
      if (l == r) return 1;
      if (!scalars) return equality(true);
      if (folds) return a == b ? 1 : 0;
      return emit_scalar(mp_eq, {l, r});
    case 'l':
    case 'g':
    case '<':
    case '>': {
      check_right();
      const mp_func f = op == 'l' ? mp_lte : op == 'g' ? mp_gte : op == '<' ? mp_lt : mp_gt;
      if (scalars) {
        if (l == r) return op == 'l' || op == 'g' ? 1 : 0;
        if (folds) {
          const bool v = op == 'l' ? a <= b : op == 'g' ? b <= a : op == '<' ? a < b : b < a;
          return v ? 1 : 0;
        }
      }
      return op_scalar_or_vectors(f, l, r);
    }
    case 'L':
    case 'G':
      check_right();
      if (scalars && l == 0) return 0;
      if (r == 0 && (scalars || sl)) return l;
      if (folds) return constant_slot(op == 'L' ? shift_left(a, b) : shift_right(a, b));
      return op_scalar_or_vectors(op == 'L' ? mp_bitwise_left_shift : mp_bitwise_right_shift, l, r);
    case '+':
      check_right();
      if (r == 0) return l;
      if (l == 0) return r;
      if (scalars) {
        if (folds) return constant_slot(a + b);
        // Tried before the increment, so x*y + 1 becomes one merged record instead of a product
        // and an increment.
        if ((s = op_peephole('+', l, r)) != ~0U) return s;
        if (r == 1) return emit_scalar(mp_increment, {l});
        if (l == 1) return emit_scalar(mp_increment, {r});
        return emit_scalar(mp_add, {l, r});
      }
      return op_scalar_or_vectors(mp_add, l, r);
    case '-':
      check_right();
      if (r == 0) return l;
      if (scalars) {
        if (folds) return constant_slot(a - b);
        // Comes before the merge, so 0 - x*y negates the product.
        if (l == 0) return emit_scalar(mp_minus, {r});
        if ((s = op_peephole('-', l, r)) != ~0U) return s;
        if (r == 1) return emit_scalar(mp_decrement, {l});
        return emit_scalar(mp_sub, {l, r});
      }
      if (!sl && l == 0) return emit_vector_v(mp_minus, r);
      return op_scalar_or_vectors(mp_sub, l, r);
    case 'M':
      check_both2();
      if (r == 1) return l;
      if (l == 1) return r;
      if (scalars) {
        if (folds) return constant_slot(a * b);
        if (l == 0 || r == 0) return 0;
        return emit_scalar(mp_mul, {l, r});
      }
      // A real factor scales both parts alike, so element-wise records suffice; only two vectors
      // need the complex product.
      if (!sl) return emit_vector_sv(mp_mul, l, r);
      if (!sr) return emit_vector_vs(mp_mul, l, r);
      return new_complex(mp_complex_mul, l, r);
    case 'D':
      check_both2();
      if (r == 1) return l;
      if (scalars) {
        if (folds) return constant_slot(a / b);
        if (l == 0) return 0;
        return emit_scalar(mp_div, {l, r});
      }
      // A real number over a complex one cannot be done element by element, unlike the reverse
      // case below.
      if (!sl) return new_complex(mp_complex_div_sv, l, r);
      if (!sr) return emit_vector_vs(mp_div, l, r);
      return new_complex(mp_complex_div_vv, l, r);
    case '*':
      // Has to precede check_right, which would hold the right operand to the left one's size: 9
      // values times 3 is a 3 x 3 matrix product with 3 results. The 64-bit square cannot wrap.
      if (sr && static_cast<uint64>(sl) == static_cast<uint64>(sr) * sr) {
        // An n x n matrix times a vector of n.
        const unsigned int res = new_vector_slot(sr);
        uint64* const rec = new_record(7);
        rec[0] = routine_word(mp_matrix_mul);
        rec[1] = res; rec[2] = l; rec[3] = r; rec[4] = sr; rec[5] = sr; rec[6] = 1;
        return res;
      }
      check_right();
      if (r == 1) return l;
      if (l == 1) return r;
      if (scalars) {
        if (folds) return constant_slot(a * b);
        if ((s = op_peephole('*', l, r)) != ~0U) return s;
        if (l == 0 || r == 0) return 0;
        return emit_scalar(mp_mul, {l, r});
      }
      return op_scalar_or_vectors(mp_mul, l, r);
    case '/':
      check_right();
      if (r == 1) return l;
      if (scalars) {
        if (folds) return constant_slot(a / b);
        if (l == 0) return 0;
        return emit_scalar(mp_div, {l, r});
      }
      return op_scalar_or_vectors(mp_div, l, r);
    case '%':
      check_right();
      // Floor makes the result take the sign of the divisor: -7 % 3 is -7 - (-3)*3 = 2. A zero
      // divisor gives NaN.
      if (folds) return constant_slot(a - std::floor(a / b) * b);
      return op_scalar_or_vectors(mp_modulo, l, r);
    case 'P':
      check_both2();
      if (r == 1) return l;
      return new_complex(!sl ? (!sr ? mp_complex_pow_ss : mp_complex_pow_sv)
                             : (!sr ? mp_complex_pow_vs : mp_complex_pow_vv),
                         l, r);
    default:  // '^'
      check_right();
      if (r == 1) return l;
      if (scalars) {
        if (folds) return constant_slot(std::pow(a, b));
        if (r == 0) return 1;
        if (r == 2) return emit_scalar(mp_sqr, {l});
        if (r == 3) return emit_scalar(mp_pow3, {l});
        if (r == 4) return emit_scalar(mp_pow4, {l});
        // Slot 16 is the constant 0.5.
        if (r == 16) return emit_scalar(mp_sqrt, {l});
        // 0.25 has no fixed slot, so its value is compared, and only after is_constant has shown
        // that b is known.
        if (is_constant(r) && b == 0.25) return emit_scalar(mp_pow0_25, {l});
        return emit_scalar(mp_pow, {l, r});
      }
      return op_scalar_or_vectors(mp_pow, l, r);
  }
}

// Code 'b' is the two-character prefix, which turns any nonzero value into 1; the others skip one
// character.
unsigned int mparser::compile_unary(char op, char* ss, char* se, unsigned int depth, bool is_critical,
                                    char saved_char) {
  kelm::ignore_value(saved_char);
  message_label = op == '-' ? "Operator '-'" : op == '~' ? "Operator '~'" : "Operator '!'";
  message_position = ss;
  const unsigned int x = compile(ss + (op == 'b' ? 2 : 1), se, depth + 1, nullptr, is_critical);
  const bool is_vec = is_vector(x);
  if (is_constant(x)) {
    const double v = slot_values.data[x];
    switch (op) {
      case '!': return v == 0 ? 1 : 0;
      case 'b': return v == 0 ? 0 : 1;
      case '-': return constant_slot(-v);
      default:
        // The complement is cut to 32 unsigned bits: ~5 gives 4294967290, not -6.
        return constant_slot(static_cast<double>(static_cast<std::uint32_t>(~static_cast<uint64>(int64_of(v)))));
    }
  }
  const mp_func f = op == '!' ? mp_logical_not : op == 'b' ? mp_bool : op == '-' ? mp_minus : mp_bitwise_not;
  return is_vec ? emit_vector_v(f, x) : emit_scalar(f, {x});
}

// The last character, the percent sign, is left out of the operand. A constant folds, so 50%
// becomes 0.5 in its fixed slot; other operands are divided by 100 at run time, vectors element by
// element.
unsigned int mparser::compile_percent(char* ss, char* se, unsigned int depth, bool is_critical) {
  const unsigned int hundred = constant_slot(100);
  const unsigned int x = compile(ss, se - 1, depth + 1, nullptr, is_critical);
  if (is_constant(x)) return constant_slot(slot_values.data[x] / 100);
  if (is_scalar(x)) return emit_scalar(mp_div, {x, hundred});
  return emit_vector_vs(mp_div, x, hundred);
}

}  // namespace kelm_library
