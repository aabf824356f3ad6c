// Opcode routines of the scalar functions, run on hand-built records (the
// functions that emit them are compiled by a later part of the language).
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
typedef mparser P;

namespace {
const double nan_v = std::numeric_limits<double>::quiet_NaN();

// Runs a routine on a record [routine, 60, slots of the arguments].
double call(P::mp_func f, std::vector<double> args) {
  // One parser serves all calls, so its state carries over from one to the next. The argument
  // slots are written afresh each time.
  static Reopened parser;
  Reopened* const r = &parser;
  std::vector<kelm_library::uint64> rec = {P::routine_word(f), 60};
  for (unsigned int k = 0; k < args.size(); ++k) {
    r->mp.slot_values.data[40 + k] = args[k];
    // The record carries slot numbers, not values; the arguments themselves lie in slots 40
    // onward.
    rec.push_back(40 + k);
  }
  r->mp.current_record.data = rec.data();
  const double v = f(r->mp);
  // The parser outlives this call but rec does not, so the pointer to its words is cleared before
  // returning.
  r->mp.current_record.data = nullptr;
  return v;
}
}  // namespace

TEST(MathRoutines, ElementaryFunctions) {
  // The comparison is exact, so log2(8) is expected as the quotient of logarithms and not as 3.
  // mp_int gives the lowest 64-bit integer for NaN and for values too large to convert.
  const struct { P::mp_func f; std::vector<double> args; double value; } cases[] = {
    {P::mp_abs, {-2.5}, 2.5},         {P::mp_sign, {-3}, -1},          {P::mp_sign, {nan_v}, 0},
    {P::mp_sign, {4}, 1},             {P::mp_floor, {-2.5}, -3},       {P::mp_ceil, {-2.5}, -2},
    {P::mp_int, {-2.7}, -2},          {P::mp_int, {nan_v}, -9223372036854775808.0},
    {P::mp_int, {1e300}, -9223372036854775808.0},
    {P::mp_cut, {5, 0, 3}, 3},        {P::mp_cut, {-1, 0, 3}, 0},      {P::mp_cut, {2, 0, 3}, 2},
    {P::mp_log2, {8}, std::log(8.0) / 0.6931471805599453},
    {P::mp_sinc, {0}, 1},             {P::mp_sinc, {2}, std::sin(2.0) / 2},
    {P::mp_gauss, {1, 2}, std::exp(-1.0 / 8) / std::sqrt(8 * 3.141592653589793)},
    {P::mp_atan2, {1, -1}, std::atan2(1.0, -1.0)},
    {P::mp_isnan, {nan_v}, 1},        {P::mp_isinf, {1e308 * 10}, 1},  {P::mp_isinf, {nan_v}, 0},
    {P::mp_isint, {3}, 1},            {P::mp_isint, {3.5}, 0},         {P::mp_isint, {INFINITY}, 0},
    {P::mp_isbool, {1}, 1},           {P::mp_isbool, {2}, 0},
    {P::mp_lowercase, {65}, 97},      {P::mp_lowercase, {97}, 97},     {P::mp_uppercase, {122}, 90},
    {P::mp_uppercase, {65}, 65},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.f, c.args), c.value);
  EXPECT_TRUE(std::signbit(call(P::mp_abs, {nan_v})) == false);
}

TEST(MathRoutines, Round) {
  // The arguments are value, step and mode. Mode 0 takes the nearest multiple with halves going
  // up: 7/5 = 1.4 gives 5, 7.5/5 = 1.5 gives 10, and -2.5 becomes -2. Mode 1 rounds up, -1 rounds
  // down, and a step of 0 returns the value unchanged.
  const struct { std::vector<double> args; double value; } cases[] = {
    {{2.5, 1, 0}, 3},  {{-2.5, 1, 0}, -2}, {{7, 5, 0}, 5},  {{8, 5, 0}, 10}, {{7, 5, 1}, 10},
    {{7, 5, -1}, 5},   {{7, 0, 0}, 7},     {{2.7, 1, 2}, 2}, {{2.2, 1, 1}, 3}, {{7.5, 5, 0}, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(call(P::mp_round, c.args), c.value) << c.args[0] << "," << c.args[1];
}

TEST(MathRoutines, IntegerFunctions) {
  EXPECT_EQ(call(P::mp_factorial, {5}), 120);
  EXPECT_EQ(call(P::mp_factorial, {0}), 1);
  EXPECT_TRUE(std::isnan(call(P::mp_factorial, {-2})));
  // The argument is truncated to 20 first.
  EXPECT_EQ(call(P::mp_factorial, {20.9}), 2432902008176640000.0);
  EXPECT_TRUE(std::isinf(call(P::mp_factorial, {171})));
  EXPECT_TRUE(std::isinf(call(P::mp_factorial, {2147483647.0})));  // stops once infinite
  // Fibonacci numbers against an exact 64-bit iteration.
  std::vector<std::uint64_t> fib = {0, 1, 1};
  // The 93rd number is the last that fits in 64 unsigned bits, so the exact reference stops there.
  // The result for 0 is 1, not the usual 0, and is checked apart from the loop.
  for (unsigned int k = 3; k <= 93; ++k) fib.push_back(fib[k - 1] + fib[k - 2]);
  for (unsigned int k = 1; k <= 93; ++k) EXPECT_EQ(call(P::mp_fibonacci, {double(k)}), double(fib[k])) << k;
  EXPECT_EQ(call(P::mp_fibonacci, {0}), 1);
  EXPECT_TRUE(std::isnan(call(P::mp_fibonacci, {-1})));
  EXPECT_NEAR(call(P::mp_fibonacci, {100}) / 3.54224848179261915075e20, 1, 1e-12);
  // gcd: signs follow the remainders; the most negative value by -1 does not trap.
  const struct { double a, b, value; } gcds[] = {
    {12, 18, 6}, {0, 7, 7}, {7, 0, 7}, {4, -6, -2}, {-9223372036854775808.0, -1, -1}, {-1, -9223372036854775808.0, -1},
    {nan_v, -1, -1},
  };
  for (const auto& g : gcds) EXPECT_EQ(call(P::mp_gcd, {g.a, g.b}), g.value) << g.a << "," << g.b;
  // Permutations and combinations.
  EXPECT_EQ(call(P::mp_permutations, {2, 5, 1}), 20);
  EXPECT_EQ(call(P::mp_permutations, {2, 5, 0}), 10);
  EXPECT_EQ(call(P::mp_permutations, {3, 10, 0}), 120);
  EXPECT_EQ(call(P::mp_permutations, {0, 5, 0}), 1);
  EXPECT_EQ(call(P::mp_permutations, {6, 5, 1}), 0);
  EXPECT_TRUE(std::isnan(call(P::mp_permutations, {-1, 5, 0})));
  EXPECT_TRUE(std::isinf(call(P::mp_permutations, {2000000000, 2147483647, 1})));  // stops once infinite
  EXPECT_TRUE(std::isnan(call(P::mp_permutations, {2000000000, 2147483647, 0})));  // inf / inf
  // Rotations.
  EXPECT_EQ(call(P::mp_rol, {1, 1}), 2);
  // Rotation works on 64 bits, so the lowest bit moves to the sign bit and reads as the most
  // negative value. Counts are taken modulo 64: 66 acts as 2 and turns 4 into 1.
  EXPECT_EQ(call(P::mp_ror, {1, 1}), -9223372036854775808.0);
  EXPECT_EQ(call(P::mp_rol, {-1, 5}), -1);
  EXPECT_EQ(call(P::mp_rol, {5, 64}), 5);
  EXPECT_EQ(call(P::mp_rol, {5, 4294967296.0}), 5);
  EXPECT_EQ(call(P::mp_ror, {4, 66}), 1);
  EXPECT_EQ(call(P::mp_bitwise_xor, {6, 3}), 5);
}

TEST(MathRoutines, SelectionAndMembership) {
  Reopened r;
  double* m = r->slot_values.data;
  m[40] = 3; m[41] = 1; m[42] = 2; m[43] = 3; m[44] = nan_v;
  // The third word is the length of the whole record, so 7 leaves three candidates after the value
  // sought in slot 40. A length of 4 leaves none, and the answer is 0.
  kelm_library::uint64 isin[7] = {0, 60, 7, 40, 41, 42, 43};
  r->current_record.data = isin;
  EXPECT_EQ(P::mp_isin(r.mp), 1);
  isin[6] = 42;
  EXPECT_EQ(P::mp_isin(r.mp), 0);
  kelm_library::uint64 isnan_rec[5] = {0, 60, 5, 44, 44};
  r->current_record.data = isnan_rec;
  EXPECT_EQ(P::mp_isin(r.mp), 0);
  kelm_library::uint64 single[4] = {0, 60, 4, 40};
  r->current_record.data = single;
  EXPECT_EQ(P::mp_isin(r.mp), 0);
  // arg(n, 10, 20, 30): [routine, result, L, size, selector, values...]
  m[45] = 10; m[46] = 20; m[47] = 30;
  // The selector itself sits at position 0 in front of the three values, and negative selectors
  // count back from the end. So -1 gives 30 and -4 gives the selector, -4. Positions beyond either
  // end give 0.
  const struct { double selector, value; } args[] = {{2, 20}, {-1, 30}, {4, 0}, {0, 0}, {3, 30}, {-4, -4}, {-5, 0}};
  for (const auto& a : args) {
    m[48] = a.selector;
    kelm_library::uint64 rec[8] = {0, 60, 8, 0, 48, 45, 46, 47};
    r->current_record.data = rec;
    EXPECT_EQ(P::mp_arg(r.mp), a.value) << a.selector;
  }
  // Vector choices are copied whole.
  const unsigned int v1 = r->new_vector_slot(2), v2 = r->new_vector_slot(2), res = r->new_vector_slot(2);
  // New slots were allocated, so the pointer is read again before use.
  m = r->slot_values.data;
  m[v1 + 1] = 1; m[v1 + 2] = 2; m[v2 + 1] = 3; m[v2 + 2] = 4; m[48] = 2;
  kelm_library::uint64 vrec[7] = {0, res, 7, 2, 48, v1, v2};
  r->current_record.data = vrec;
  EXPECT_TRUE(std::isnan(P::mp_arg(r.mp)));
  EXPECT_EQ(m[res + 1], 3);
  EXPECT_EQ(m[res + 2], 4);
  // Seven is past the two choices, so the result vector is filled with zeros and does not keep its
  // earlier contents.
  m[48] = 7;
  P::mp_arg(r.mp);
  EXPECT_EQ(m[res + 1], 0);
}

TEST(MathRoutines, Seeding) {
  // The seed 16777217 is 2^24 + 1 and comes back as 1.
  EXPECT_EQ(call(P::mp_srand, {16777217}), 1);
  const double v = call(P::mp_srand0, {});
  // The value differs between runs, so only its range, 0 to 2^24 - 1, can be checked.
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 16777215);
}
