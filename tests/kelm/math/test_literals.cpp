// Literal values: strings and their escapes, character literals, vector
// initializers (nested vectors flattened, elements evaluated at each run),
// their errors, and the routines that fill vectors (values repeated
// cyclically) and strings (packed bytes).
#include <cmath>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
typedef std::vector<double> V;

namespace {
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";
}

TEST(MathLiterals, StringsCharactersAndVectors) {
  const struct { const char* text; V values; } cases[] = {
    {"'abc'", {97, 98, 99}},         {"''", {0}},                     {"'a\\nb'", {97, 10, 98}},
    {"'\\x41\\101'", {65, 65}},      {"'a\\0b'", {97}},               {"'\\xff'", {-1}},
    {"'\\'\\\\'", {39, 92}},         {"'\\q'", {113}},                {"'\\x'", {120}},
    {"'abcdefghij'", {97, 98, 99, 100, 101, 102, 103, 104, 105, 106}},
    {"'a\tb'", {97, 32, 98}},        {"'a\xe9" "b'", {97, 32, 98}},   // blanks in place of the byte
    {"_'A'", {65}},                  {"_''", {0}},                    {"_'\\''", {39}},
    {"_'\\xe9'", {-23}},             {"[1,2,3]", {1, 2, 3}},          {"[1,[2,3],4]", {1, 2, 3, 4}},
    {"[[1,2],[3,4]]", {1, 2, 3, 4}}, {"[x,y]", {2, 3}},               {"['abc']", {97, 98, 99}},
    {"['']", {0}},                   {"['a','b']", {97, 39, 44, 39, 98}},
    {"['it's']", {105, 116, 39, 115}},                                {"[1,'ab']", {1, 97, 98}},
    {"[x,'ab']", {2, 97, 98}},       {"[('a')+1]", {98}},             {"[-x,y*2]", {-2, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(evv(c.text, 2, 3), c.values) << c.text;
  // A character literal is a constant; an empty string is the constant 0.
  for (const char* text : {"_'A'", "''", "_''"}) {
    Kelm<float> img;
    mparser mp(text, "eval", img, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(mp.main_code.width, 0u) << text;
    EXPECT_EQ(mp.result_size, 0u) << text;
  }
}

TEST(MathLiterals, InitializersTakeCurrentValues) {
  Kelm<float> img;
  mparser mp("a=x*10;[a,x+y,a]", "eval", img, nullptr, nullptr, nullptr, false);
  ASSERT_EQ(mp.result_size, 3u);
  mp.evaluate(1, 2, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 4), (V{10, 3, 10}));
  mp.evaluate(4, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 4), (V{40, 4, 40}));
}

TEST(MathLiterals, Errors) {
  const struct { const char* text; std::string message; } cases[] = {
    {"_'ab'", "Char initializer: Literal 'ab' contains more than one character, in expression '_'ab''."},
    {"1+_'ab'", "Char initializer: Literal 'ab' contains more than one character, in expression '1+_'ab''."},
    {"[]", "Vector initializer: Invalid construction of a 0-dimensional vector, in expression '[]'."},
    {"[ ]", "Vector initializer: Missing item, in expression '[ ]'."},
    {"[1,,2]", "Vector initializer: Missing item, in expression '[1,,2]'."},
    {"[1,2,]", "Vector initializer: Missing item, in expression '[1,2,]'."},
    {"[1,foo]", "Undefined variable 'foo' in expression '[1,foo]...'."},
    // A bracketed string ends only with "']".
    {"['ab',1]", "Unterminated string literal, in expression '['ab',1]'."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), head + c.message) << c.text;
}

namespace {
// Runs a hand-built record on a parser whose slots 40 on hold values.
void run_record(mparser& mp, std::vector<kelm_library::uint64> rec) {
  mp.current_record.data = rec.data();
  const double v = mparser::routine_of(rec[0])(mp);
  mp.slot_values.data[rec[1]] = v;
  mp.current_record.data = nullptr;
}
}  // namespace

TEST(MathLiterals, VectorFillingRoutine) {
  Reopened r;
  double* const mem = r->slot_values.data;
  mem[40] = 7;
  mem[41] = 8;
  const kelm_library::uint64 f = mparser::routine_word(mparser::mp_vector_init);
  // Values repeated cyclically.
  run_record(r.mp, {f, 50, 6, 5, 40, 41});
  EXPECT_EQ(V(mem + 51, mem + 56), (V{7, 8, 7, 8, 7}));
  EXPECT_TRUE(std::isnan(mem[50]));
  // No value: zeros; one value, or the form of the scalar assignment (L = 1):
  // every element.
  run_record(r.mp, {f, 50, 4, 3});
  EXPECT_EQ(V(mem + 51, mem + 54), (V{0, 0, 0}));
  run_record(r.mp, {f, 50, 5, 3, 41});
  EXPECT_EQ(V(mem + 51, mem + 54), (V{8, 8, 8}));
  run_record(r.mp, {f, 50, 1, 4, 40});
  EXPECT_EQ(V(mem + 51, mem + 55), (V{7, 7, 7, 7}));
  EXPECT_EQ(evv("V=[1,2,3,4];V=0;V"), (V{0, 0, 0, 0}));
  // Packed string bytes, first byte lowest, read as signed.
  run_record(r.mp, {mparser::routine_word(mparser::mp_string_init), 50, 9, 0x4847464544434241ULL, 0xFFULL});
  EXPECT_EQ(V(mem + 51, mem + 60), (V{65, 66, 67, 68, 69, 70, 71, 72, -1}));
}
