// Code records: result slots chosen by the emitters, the element-wise and map
// forms of the vector emitters, the operand checks and their messages.
#include <cmath>
#include <functional>
#include <string>

#include "helpers.h"

using namespace kelm_test;

namespace {
// Runs the check and returns the text of the argument exception it throws, or an empty string when
// it passes. Exceptions of other types go on to the test framework.
std::string message_of_check(Reopened& r, const std::function<void()>& check) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    check();
  } catch (const kelm_library::KelmArgumentException& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(MathRecords, ScalarResultSlots) {
  Reopened r;
  const unsigned int t40 = 40, t41 = 41;
  // Slots 40 and 41 now count as temporaries in use, and the next new slot is 42. The expected
  // slot numbers below depend on the order of the calls, since each new result takes the next free
  // slot.
  r->first_free_slot = 42;
  const unsigned int k3 = r->constant_slot(3);
  // The constant cannot hold the result, so the second operand, a temporary, is reused.
  EXPECT_EQ(r->emit_scalar(mparser::mp_add, {k3, t40}), t40);
  EXPECT_EQ(r->emit_scalar(mparser::mp_add, {t40, t41}), t40);
  EXPECT_EQ(r->emit_scalar(mparser::mp_add, {30, 2}), 42u);  // x and a constant: a new slot
  EXPECT_EQ(r->emit_scalar(mparser::mp_copy, {t40}), 43u);   // a copy never overwrites its source
  // An immediate is never the result, whatever its value.
  EXPECT_EQ(r->emit_scalar(mparser::mp_vector_eq, {30, t41, 31, 0, 11, 1}, 0x0A), 44u);
  EXPECT_EQ(r->emit_scalar(mparser::mp_add, {}), 45u);
  const Kelm<kelm_library::uint64>& rec = r->main_code[0];
  // Four words: the routine, the result slot and the two operand slots.
  EXPECT_EQ(rec.height, 4u);
  EXPECT_EQ(mparser::routine_of(rec.data[0]), &mparser::mp_add);
  EXPECT_EQ(rec.data[1], 40u);
  EXPECT_EQ(rec.data[2], k3);
}

TEST(MathRecords, VectorEmitters) {
  Reopened r;
  const unsigned int a = r->new_vector_slot(3), b = r->new_vector_slot(3);
  // A small temporary vector is reused as the result.
  EXPECT_EQ(r->emit_vector_vv(mparser::mp_add, a, b), a);
  // One record per element. The third works on slots a+3 and b+3, because the slot returned for a
  // vector comes just before its first element.
  EXPECT_EQ(r->main_code.width, 3u);
  EXPECT_EQ(r->main_code[2].data[1], a + 3);
  EXPECT_EQ(r->main_code[2].data[2], a + 3);
  EXPECT_EQ(r->main_code[2].data[3], b + 3);
  // Nine elements: a new vector.
  const unsigned int n9 = r->new_vector_slot(9);
  const unsigned int res9 = r->emit_vector_vs(mparser::mp_mul, n9, 2);
  EXPECT_NE(res9, n9);
  // The type stored for a vector is its size plus one, so nine elements give 10.
  EXPECT_EQ(r->slot_types.data[res9], 10);
  // A vector with an element that is no temporary is not reused.
  const unsigned int v = r->new_vector_slot(2);
  r->slot_types.data[v + 1] = -1;
  EXPECT_NE(r->emit_vector_v(mparser::mp_minus, v), v);
  // 24 elements: 24 records; 25: one map record of 6 entries.
  const unsigned int n24 = r->new_vector_slot(24), n25 = r->new_vector_slot(25);
  // Records are counted from here, as the earlier emitters have already added theirs.
  unsigned int w = r->main_code.width;
  r->emit_vector_sv(mparser::mp_sub, 30, n24);
  EXPECT_EQ(r->main_code.width - w, 24u);
  w = r->main_code.width;
  const unsigned int res25 = r->emit_vector_vv(mparser::mp_add, n25, n25);
  ASSERT_EQ(r->main_code.width - w, 1u);
  const Kelm<kelm_library::uint64>& map = r->main_code[w];
  // The six words are the map routine, the result, the size, the scalar routine to apply and the
  // two operand vectors.
  EXPECT_EQ(map.height, 6u);
  EXPECT_EQ(mparser::routine_of(map.data[0]), &mparser::mp_vector_map_vv);
  EXPECT_EQ(map.data[1], res25);
  EXPECT_EQ(map.data[2], 25u);
  EXPECT_EQ(mparser::routine_of(map.data[3]), &mparser::mp_add);
  // A scalar operand: nothing emitted.
  w = r->main_code.width;
  EXPECT_EQ(r->emit_vector_v(mparser::mp_minus, 30), 30u);
  EXPECT_EQ(r->main_code.width, w);
}

TEST(MathRecords, MapRoutinesApplyTheScalarRoutine) {
  // Records of every emitter on vectors of 30 run through the record loop.
  Reopened r;
  const unsigned int n = 30, a = r->new_vector_slot(n), b = r->new_vector_slot(n), s = 40;
  r->first_free_slot = a > 40 ? r->first_free_slot : r->first_free_slot;
  const unsigned int s1 = r->new_scalar_slot(), s2 = r->new_scalar_slot();
  double* m = r->slot_values.data;
  // The inputs are a = 1 to 30 and b = 101 to 130, so b - a is 100 for each element and a mix-up
  // of elements shows at once.
  for (unsigned int k = 1; k <= n; ++k) m[a + k] = k, m[b + k] = 100 + k;
  m[s1] = 2; m[s2] = 10;
  kelm_library::kelm::ignore_value(s);
  const unsigned int rv = r->emit_vector_v(mparser::mp_minus, a);
  const unsigned int rvv = r->emit_vector_vv(mparser::mp_sub, b, a);
  const unsigned int rvs = r->emit_vector_vs(mparser::mp_mul, a, s1);
  const unsigned int rsv = r->emit_vector_sv(mparser::mp_div, s1, a);
  const unsigned int rvss = r->emit_vector_vss(mparser::mp_linear_add, a, s1, s2);
  // This changes b itself and must be emitted after the subtraction that reads it. The routine
  // adds 1 whatever the scalar holds: with s1 = 2, b still ends at 101 + k.
  r->emit_self_vector_s(b, mparser::mp_self_increment, s1);
  // Up to here the emitters have only written records; the arithmetic happens in this run.
  r.mp.run_records(r->main_code, 0, r->main_code.width);
  // The emitters allocated result slots, so the pointer is taken again in case the array has
  // moved.
  m = r->slot_values.data;
  for (unsigned int k = 1; k <= n; ++k) {
    EXPECT_EQ(m[rv + k], -static_cast<double>(k));
    EXPECT_EQ(m[rvv + k], 100.0);
    EXPECT_EQ(m[rvs + k], 2.0 * k);
    EXPECT_EQ(m[rsv + k], 2.0 / k);
    EXPECT_EQ(m[rvss + k], 2.0 * k + 10);
    EXPECT_EQ(m[b + k], 101.0 + k);  // incremented in place after rvv was computed
  }
  // The slot in front of the elements of a vector holds NaN, not a value.
  EXPECT_TRUE(std::isnan(m[rv]));
}

TEST(MathRecords, TypeCheckMessages) {
  Reopened r("1+2+3+4");
  char* const ss = r->expression.data;
  char* const se = ss + 7;
  const unsigned int v3 = r->new_vector_slot(3);
  // The parameter allowed is a set of bits, 1 for a scalar and 2 for a vector, so 3 accepts both.
  // A size of 0 accepts a vector of whatever length.
  const auto check = [&](const char* label, unsigned int ordinal, unsigned int allowed, unsigned int size) {
    r->message_label = label;
    return message_of_check(r, [&]() { r->check_type(v3, ordinal, allowed, size, ss, se, 0); });
  };
  EXPECT_EQ(check("Operator '+'", 1, 3, 0), "");
  EXPECT_EQ(check("Operator '+'", 1, 2, 3), "");
  const std::string head = "[nuxa_math_parser] Kelm<float>::test(): ";
  EXPECT_EQ(check("Operator '+'", 1, 2, 2), head + "Operator '+': Left-hand operand has invalid type 'vector3' "
                                                   "(should be 'vector2'), in expression '1+2+3+4'.");
  // Under an operator label the ordinals 1 and 2 read as left-hand and right-hand. Under a
  // function label they are spelled out as words, and 12 falls back to a general wording.
  EXPECT_EQ(check("Operator '+'", 2, 1, 0), head + "Operator '+': Right-hand operand has invalid type 'vector3' "
                                                   "(should be 'scalar'), in expression '1+2+3+4'.");
  EXPECT_EQ(check("Function 'abs()'", 0, 3, 2), head + "Function 'abs()': Argument has invalid type 'vector3' "
                                                       "(should be 'scalar' or 'vector2'), in expression '1+2+3+4'.");
  EXPECT_NE(check("Function 'abs()'", 2, 1, 0).find("Function 'abs()': Second argument has"), std::string::npos);
  EXPECT_NE(check("Function 'abs()'", 8, 1, 0).find(": Eighth argument has"), std::string::npos);
  EXPECT_NE(check("Function 'abs()'", 12, 1, 0).find(": One of the argument has"), std::string::npos);
  // The empty label leaves two spaces in the message.
  EXPECT_NE(check("", 0, 2, 4).find("test():  Operand has invalid type 'vector3' (should be 'vector4')"),
            std::string::npos);
}

TEST(MathRecords, ConstantChecks) {
  Reopened r("x");
  char* const ss = r->expression.data;
  char* const se = ss + 1;
  r->message_label = "Function 'f()'";
  const unsigned int k25 = r->constant_slot(2.5), t = r->new_scalar_slot(), v = r->new_vector_slot(2);
  // The kinds grow stricter: 0 takes a constant, 1 an integer, 2 an integer that may be zero, 3 an
  // integer above zero. Slot 0 passes kind 2 and fails kind 3.
  const auto check = [&](unsigned int slot, unsigned int kind) {
    return message_of_check(r, [&]() { r->check_constant(slot, 1, kind, ss, se, 0); });
  };
  EXPECT_EQ(check(0, 2), "");
  EXPECT_EQ(check(3, 3), "");
  EXPECT_NE(check(0, 3).find("First argument (of type 'scalar') is not a strictly positive integer constant"),
            std::string::npos);
  EXPECT_NE(check(k25, 1).find("is not an integer constant"), std::string::npos);
  EXPECT_NE(check(15, 2).find("is not a positive integer constant"), std::string::npos);
  EXPECT_NE(check(t, 0).find("First argument (of type 'scalar') is not a constant"), std::string::npos);
  // A vector is refused for its type, before the question of being constant arises.
  EXPECT_NE(check(v, 0).find("has invalid type 'vector2' (should be 'scalar')"), std::string::npos);
}

TEST(MathRecords, ExcerptOfMessages) {
  // A construct from character 10 to the end of a 200-character text.
  std::string text(200, 'a');
  // The alphabet repeats every 26 characters, so an excerpt that starts a few characters off does
  // not compare equal.
  for (unsigned int k = 0; k < 200; ++k) text[k] = static_cast<char>('a' + k % 26);
  Reopened r(text.c_str());
  char* const ss = r->expression.data;
  // The excerpt starts four characters before the construct, at 10-4 = 6, and is cut to 59
  // characters plus the 5 of the ellipsis. The suffix is empty because the construct reaches the
  // end of the text.
  const mparser::Excerpt e = r->excerpt(ss + 10, ss + 200);
  EXPECT_STREQ(e.prefix.data, "...");
  EXPECT_STREQ(e.suffix.data, "");
  EXPECT_EQ(std::string(e.text.data), text.substr(6, 59) + "(...)");
  // Four characters before position 2 would lie in front of the text, so the excerpt starts at 0
  // and has no prefix. The end at 20 brings the suffix but does not shorten the excerpt.
  const mparser::Excerpt e2 = r->excerpt(ss + 2, ss + 20);
  EXPECT_STREQ(e2.prefix.data, "");
  EXPECT_STREQ(e2.suffix.data, "...");
  EXPECT_EQ(std::string(e2.text.data), text.substr(0, 59) + "(...)");
  // Through the compiler: the excerpt ends at the enclosing range's end.
  EXPECT_EQ(error_of("1+x?(1^^2):3"),
            "[nuxa_math_parser] Kelm<float>::eval(): Operator '?:': Right-hand operand has invalid type 'scalar' "
            "(should be 'vector2'), in expression '1+x?(1^^2):3'.");
  EXPECT_EQ(error_of("y+((1^^2)?1:2)*5"),
            "[nuxa_math_parser] Kelm<float>::eval(): Operator '?:': Left-hand operand has invalid type 'vector2' "
            "(should be 'scalar'), in expression 'y+((1^^2)?1:2)...'.");
  // The construct begins at the x, character 7, so the excerpt begins at character 3 with '+3+('.
  EXPECT_EQ(error_of("1+2+3+(x?(1^^2):3)"),
            "[nuxa_math_parser] Kelm<float>::eval(): Operator '?:': Right-hand operand has invalid type 'scalar' "
            "(should be 'vector2'), in expression '...+3+(x?(1^^2):3)...'.");
}

namespace {
kelm_library::uint64 P_word(mparser::mp_func f) { return mparser::routine_word(f); }
// Stands for break(): asks every running block to stop.
double request_break(mparser& mp) {
  mp.break_state = 1;
  // One below the marker, because the record loop advances the position once this routine returns.
  // The run then ends on the marker itself, as the test checks.
  mp.run_position = mparser::break_marker - 1;
  return 0;
}
}  // namespace

TEST(MathRecords, BreakMarkerEndsEveryRunningBlock) {
  // [if c] [then: add, break, add] [else: -] then an add after the if: the
  // break inside the then-block ends the block, the if and the whole run.
  Reopened r;
  double* m = r->slot_values.data;
  m[40] = 1; m[41] = 0; m[42] = 0; m[43] = 0;
  const auto put = [&](std::initializer_list<kelm_library::uint64> words) {
    kelm_library::uint64* const rec = r->new_record(static_cast<unsigned int>(words.size()));
    unsigned int k = 0;
    for (const kelm_library::uint64 w : words) rec[k++] = w;
  };
  // The words after the routine are the result slot, the condition, the result slots of the two
  // branches and the branch lengths. The length 3 covers the next three records, so the last
  // increment lies outside the if.
  put({P_word(mparser::mp_if), 44, 40, 41, 42, 3, 0, 0});
  put({P_word(mparser::mp_increment), 41, 41});
  put({P_word(request_break), 29});
  put({P_word(mparser::mp_increment), 42, 42});
  put({P_word(mparser::mp_increment), 43, 43});
  r.mp.run_records(r->main_code, 0, r->main_code.width);
  m = r->slot_values.data;
  EXPECT_EQ(m[41], 1);  // ran before the break
  EXPECT_EQ(m[42], 0);  // skipped
  EXPECT_EQ(m[43], 0);  // after the if: skipped too
  EXPECT_EQ(r->run_position, mparser::break_marker);
  EXPECT_EQ(r->break_state, 1u);
  // The same block without the break runs to its end and on.
  r->main_code.data[2].assign(1, 3, 1, 1);
  r->main_code.data[2].data[0] = P_word(mparser::mp_increment);
  r->main_code.data[2].data[1] = 41;
  r->main_code.data[2].data[2] = 41;
  r.mp.run_records(r->main_code, 0, r->main_code.width);
  m = r->slot_values.data;
  EXPECT_EQ(m[42], 1);
  EXPECT_EQ(m[43], 1);
  EXPECT_EQ(r->run_position, r->main_code.width);
}
