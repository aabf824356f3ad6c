// Compilation of the compound assignments (+=, -=, *=, /=, %=, &=, |=, ^=,
// <<=, >>= and the complex **=, //=, ^^=) and of the increments ++ and --,
// prefix and postfix. The left operand is changed in place: a variable, a
// vector, a vector element or a pixel, which is then written back.
#include <cstring>

#include "kelm/math/compile_text.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Compiles operators that change their left operand and also yield a value. The left side is
// compiled together with a reference telling where its value came from: kind 0 is no reference, 1
// a vector element, 2 and 3 a scalar pixel, 4 and 5 a vector pixel. The arithmetic record is
// emitted first, and for a reference a second record stores the new value back. Where a reference
// is handed on through p_ref, an enclosing operator can write to the same place.
typedef Kelm<float>::_kelm_math_parser mparser;

using namespace kelm::compile_text;

// Expects p at the '=' sign and oplen as the length of the operator before it. For "a<<=b" oplen
// is 2, so the left operand ends at p - 2 and the right one starts at p + 1.
unsigned int mparser::compile_compound(char* ss, char* p, unsigned int oplen, char* se, unsigned int depth,
                                       unsigned int* p_ref, bool is_critical, char saved_char) {
  const char op = p[-1];
  mp_func f;
  switch (op) {
    case '+': message_label = "Operator '+='"; f = mp_self_add; break;
    case '-': message_label = "Operator '-='"; f = mp_self_sub; break;
    case '*': message_label = "Operator '*='"; f = mp_self_mul; break;
    case '/': message_label = "Operator '/='"; f = mp_self_div; break;
    case '%': message_label = "Operator '%='"; f = mp_self_modulo; break;
    case '&': message_label = "Operator '&='"; f = mp_self_bitwise_and; break;
    case '|': message_label = "Operator '|='"; f = mp_self_bitwise_or; break;
    // Here ^ means power, not a bitwise exclusive or.
    case '^': message_label = "Operator '^='"; f = mp_self_pow; break;
    case '<': message_label = "Operator '<<='"; f = mp_self_bitwise_left_shift; break;
    default: message_label = "Operator '>>='"; f = mp_self_bitwise_right_shift; break;
  }
  message_position = ss;
  unsigned int ref[ref_size];
  unsigned int a = compile(ss, p - oplen, depth + 1, ref, is_critical);
  const unsigned int b = compile(p + 1, se, depth + 1, nullptr, is_critical);
  // These are slot numbers, and slots 0 and 1 hold the constants 0 and 1. Adding or subtracting 0
  // and multiplying or dividing by 1 change nothing, so no record is needed.
  if (((op == '+' || op == '-') && b == 0) || ((op == '*' || op == '/') && b == 1)) return a;
  const unsigned int kind = ref[0];
  // Through a reference, a constant, a variable or a vector is changed as a
  // copy.
  if (kind && (is_constant(a) || type(a) == -1 || is_vector(a)))
    a = is_vector(a) ? emit_copy(a) : emit_scalar(mp_copy, {a});
  if (kind && p_ref) std::memcpy(p_ref, ref, sizeof(ref));
  const auto self_vector = [&]() {
    // The right side may be a scalar, applied to each element, or a vector of the same size as the
    // left one.
    check_type(b, 2, 3, size_of(a), ss, se, saved_char);
    if (is_vector(b)) emit_self_vector_v(a, f, b);
    else emit_self_vector_s(a, f, b);
  };
  switch (kind) {
    case 1:
      check_type(b, 2, 1, 0, ss, se, saved_char);
      emit_record({routine_word(f), a, b});
      // The new value now sits in slot a only; this record stores it in the vector ref[1] at the
      // offset held by slot ref[2].
      emit_record({routine_word(mp_vector_set_off), a, ref[1], size_of(ref[1]), ref[2], a});
      return a;
    case 2:
    case 3:
      check_type(b, 2, 1, 0, ss, se, saved_char);
      emit_record({routine_word(f), a, b});
      emit_pixel_write(ref, a);
      return a;
    case 4:
    case 5:
      self_vector();
      emit_pixel_write(ref, a);
      return a;
    default: break;
  }
  if (type(a) == -1) {
    check_type(b, 2, 1, 0, ss, se, saved_char);
    emit_record({routine_word(f), a, b});
    return a;
  }
  if (is_vector(a)) {
    self_vector();
    return a;
  }
  // What is left is neither a reference, a variable nor a vector. This call must not return, as
  // the method has no value to give after it.
  raise_lvalue(ss, p - 1, is_constant(a), ss, se, saved_char);
}

// Requires a left operand of 2 elements and accepts a scalar or another pair on the right. The
// result goes into the left operand's own slots.
unsigned int mparser::compile_complex_compound(char op, char* ss, char* p, char* se, unsigned int depth,
                                               unsigned int* p_ref, bool is_critical, char saved_char) {
  message_label = op == '*' ? "Operator '**='" : op == '/' ? "Operator '//='" : "Operator '^^='";
  message_position = ss;
  unsigned int ref[ref_size];
  const unsigned int a = compile(ss, p - 2, depth + 1, ref, is_critical);
  const unsigned int b = compile(p + 1, se, depth + 1, nullptr, is_critical);
  check_type(a, 1, 2, 2, ss, se, saved_char);
  check_type(b, 2, 3, 2, ss, se, saved_char);
  if (is_vector(b)) {
    const mp_func f = op == '*' ? mp_complex_mul : op == '/' ? mp_complex_div_vv : mp_complex_pow_vv;
    // Slot a is both target and first operand, so the routine reads and writes the same pair.
    emit_record({routine_word(f), a, a, b});
  } else if (b != 1) {
    // A real factor scales both parts alike, (3,4) times 2 being (6,8), so the plain vector
    // routines serve for * and /; only the power needs a complex routine. The scalar 1 is skipped
    // because all three operators leave the operand unchanged with it.
    if (op == '*') emit_self_vector_s(a, mp_self_mul, b);
    else if (op == '/') emit_self_vector_s(a, mp_self_div, b);
    else emit_record({routine_word(mp_complex_pow_vs), a, a, b});
  }
  // Only kinds 4 and 5 refer to vector pixels, which is what a left operand of 2 elements can come
  // from here.
  if (ref[0] == 4 || ref[0] == 5) {
    if (p_ref) std::memcpy(p_ref, ref, sizeof(ref));
    emit_pixel_write(ref, a);
  }
  return a;
}

unsigned int mparser::compile_increment(bool is_prefix, bool is_increment, char* ss, char* se, unsigned int depth,
                                        unsigned int* p_ref, bool is_critical, char saved_char) {
  message_label = is_increment ? "Operator '++'" : "Operator '--'";
  message_position = ss;
  const mp_func R = is_increment ? mp_self_increment : mp_self_decrement;
  const mp_func F = is_increment ? mp_self_add : mp_self_sub;
  char* const os = is_prefix ? ss + 2 : ss;
  char* const oe = is_prefix ? se : se - 2;
  unsigned int ref[ref_size];
  unsigned int s = compile(os, oe, depth + 1, ref, is_critical);
  const unsigned int kind = ref[0];
  if (kind) {
    // Through a reference the change is made on a copy, so that a constant or variable slot is not
    // altered; the result reaches the pixel or element by the write below.
    if (is_vector(s)) s = emit_copy(s);
    else if (type(s) == 1 || type(s) == -1) s = emit_scalar(mp_copy, {s});
  }
  // The postfix form saves the old value before any record changes it. With v at 5, v++ yields 5
  // and ++v yields 6, and both leave 6 in v.
  const unsigned int v = is_prefix ? s : is_vector(s) ? emit_copy(s) : emit_scalar(mp_copy, {s});
  switch (kind) {
    case 0:
      // The 1 is the slot of the constant 1, added to or subtracted from each element.
      if (is_vector(s)) emit_self_vector_s(s, F, 1);
      else if (type(s) == -1) emit_record({routine_word(R), s});
      else raise_lvalue(os, oe, is_constant(s), ss, se, saved_char);
      break;
    case 1:
      emit_record({routine_word(R), s, 1});
      emit_record({routine_word(mp_vector_set_off), s, ref[1], size_of(ref[1]), ref[2], s});
      break;
    case 2:
    case 3:
      emit_record({routine_word(R), s});
      emit_pixel_write(ref, s);
      break;
    default:
      emit_self_vector_s(s, F, 1);
      emit_pixel_write(ref, s);
      break;
  }
  // Only the prefix form passes its reference on, as the postfix form yields a copy of the old
  // value.
  if (is_prefix && kind && p_ref) std::memcpy(p_ref, ref, sizeof(ref));
  return v;
}

}  // namespace kelm_library
