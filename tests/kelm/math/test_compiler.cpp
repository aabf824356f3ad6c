// Construction of a compiled expression: the text it compiles, the pre-check
// of strings and brackets, the result slot, the init() and end() code and
// the depth limit of the compiler.
#include <pthread.h>

#include <cmath>
#include <string>

#include "helpers.h"

using namespace kelm_test;

TEST(MathCompiler, EmptyAndTrimmedTexts) {
  Kelm<float> img;
  const std::string empty = "[nuxa_math_parser] Kelm<float>::eval(): Empty expression.";
  EXPECT_EQ(error_of(""), empty);
  {
    kelm_library::kelm::Exception_mode_scope quiet(0);
    try {
      mparser mp(nullptr, "eval", img, nullptr, nullptr, nullptr, false);
      FAIL();
    } catch (const kelm_library::KelmArgumentException& e) {
      EXPECT_EQ(std::string(e.what()), "[nuxa_math_parser] Kelm<float>::eval(): Empty expression.");
    }
    try {
      mparser mp("", nullptr, img, nullptr, nullptr, nullptr, false);
      FAIL();
    } catch (const kelm_library::KelmArgumentException& e) {
      EXPECT_EQ(std::string(e.what()), "[nuxa_math_parser] Kelm<float>::kelm_math_parser(): Empty expression.");
    }
  }
  // Blanks and ';' only: the compiler gets an empty text.
  EXPECT_EQ(error_of("  ;"), "[nuxa_math_parser] Kelm<float>::eval():  Missing item, in expression ''.");
  // Blanks, ';', tabs and bytes above 127 are trimmed or turned into blanks.
  mparser mp(" ;\t1+2 \x01;; ", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(*mp.result, 3);
  EXPECT_EQ(ev("x\t+\x80y", 1, 2), 3);
  EXPECT_EQ(error_of("\xff" "a"), "[nuxa_math_parser] Kelm<float>::eval(): Undefined variable 'a' in expression 'a'.");
}

TEST(MathCompiler, PreCheckOfStringsAndBrackets) {
  const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";
  EXPECT_EQ(error_of("'abc"), head + "Unterminated string literal, in expression ''abc'.");
  EXPECT_EQ(error_of("['ab"), head + "Unterminated string literal, in expression '['ab'.");
  for (const char* t : {"(1", "1)", "[1,2", ")(", "(1]]"})
    EXPECT_EQ(error_of(t), head + "Unbalanced parentheses/brackets, in expression '" + t + "'.") << t;
  // Brackets inside strings do not count; an escaped quote starts no string.
  EXPECT_EQ(error_of("'('").find("Unbalanced"), std::string::npos);
  EXPECT_EQ(error_of("\\'(1)").find("Unterminated"), std::string::npos);
  EXPECT_EQ(error_of("'a\\'(").find("Unbalanced"), std::string::npos);
  EXPECT_NE(error_of("'a\\\\'(").find("Unbalanced"), std::string::npos);  // an escaped backslash escapes nothing
  // A long text is quoted as its first 59 characters and "(...)".
  const std::string long_text = "(" + std::string(80, '1');
  EXPECT_EQ(error_of(long_text.c_str()),
            head + "Unbalanced parentheses/brackets, in expression '" + long_text.substr(0, 59) + "(...)'.");
  // Nesting levels: string contents lie one level deeper than their quotes.
  Reopened r("(a)'b'['c'](d)");
  const unsigned int expected[] = {0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0};
  for (unsigned int k = 0; k < 14; ++k) EXPECT_EQ(r->nesting_levels.data[k], expected[k]) << k;
}

TEST(MathCompiler, ResultSlot) {
  Kelm<float> img(3, 2, 1, 1, 0.0f);
  mparser one("1", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(one.result, one.slot_values.data + 1);
  EXPECT_EQ(one.main_code.width, 0u);
  mparser x("x", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(x.result, x.slot_values.data + 30);
  EXPECT_TRUE(std::isnan(*x.result));
  EXPECT_EQ(x.evaluate(2, 0, 0, 0), 2);
  mparser v("x^^2", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(v.result_size, 2u);
  EXPECT_TRUE(std::isnan(v.result[1]) && std::isnan(v.result[2]));
  v.evaluate(3, 0, 0, 0);
  EXPECT_EQ(v.result[1], 9);
  // The compile-time tables are gone; the record view owns nothing.
  EXPECT_TRUE(v.slot_types.is_empty());
  EXPECT_TRUE(v.expression.is_empty());
  EXPECT_TRUE(v.current_record.is_shared);
}

TEST(MathCompiler, InitAndEndCode) {
  Kelm<float> img(5, 4, 3, 2, 0.0f);
  // init() runs once at construction, with x = y = z = c = 0.
  mparser mp("init(x+y+10);end(x*1000+y*100+z*10+c)", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp.main_code.width, 0u);
  EXPECT_EQ(mp.init_code.width, 2u);
  EXPECT_EQ(mp.end_code.width, 4u);  // mul, two linear additions, add
  // The sequence's value is the init() statement's: end() gives none.
  EXPECT_EQ(mp.evaluate(7, 7, 7, 7), 10);
  const unsigned int end_slot = static_cast<unsigned int>(mp.end_code[mp.end_code.width - 1].data[1]);
  mp.run_end_code();
  EXPECT_EQ(mp.slot_values.data[end_slot], 4321);  // the last indices of the input image
  Kelm<float> empty;
  mparser mp2("end(x+y+z+c+1)", "eval", empty, nullptr, nullptr, nullptr, false);
  mp2.evaluate(9, 9, 9, 9);
  const unsigned int s2 = static_cast<unsigned int>(mp2.end_code[mp2.end_code.width - 1].data[1]);
  mp2.run_end_code();
  EXPECT_EQ(mp2.slot_values.data[s2], 1);
  // A statement that adds end() code gives the sequence no value; when all
  // of them do, the value is NaN (slot 29).
  mparser mp3("end(x+1);end(y+1)", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp3.result, mp3.slot_values.data + 29);
  EXPECT_TRUE(std::isnan(mp3.evaluate(1, 2, 3, 4)));
  EXPECT_EQ(ev("3;end(x+1)"), 3);
  EXPECT_TRUE(std::isnan(ev("end(x+1)")));
}

namespace {
struct Depth_case {
  std::string text;
  std::string error;
  double value = 0;
};
void* run_depth_case(void* arg) {
  Depth_case& c = *static_cast<Depth_case*>(arg);
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    c.value = ev(c.text.c_str(), 3);
  } catch (const kelm_library::KelmArgumentException& e) {
    c.error = e.what();
  }
  return nullptr;
}
std::string negations(unsigned int n) {
  std::string s;
  for (unsigned int k = 0; k < n; ++k) s += "-(";
  s += "x";
  for (unsigned int k = 0; k < n; ++k) s += ")";
  return s;
}
// Runs the case on a thread with an 8 MiB stack, as the interpreter's
// worker threads have.
void run_on_worker_stack(Depth_case& c) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 8 << 20), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run_depth_case, &c), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}
}  // namespace

TEST(MathCompiler, DepthLimitOnAWorkerStack) {
  // Each unary operator compiles its operand one level deeper: 256 levels
  // below the whole text are allowed, one more is not.
  std::string signs;
  for (unsigned int k = 0; k < 128; ++k) signs += "-+";
  Depth_case ok;
  ok.text = signs + "x";
  run_on_worker_stack(ok);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.value, 3);  // 128 negations
  Depth_case over;
  over.text = "+" + signs + "x";
  run_on_worker_stack(over);
  EXPECT_EQ(over.error.find("[nuxa_math_parser] Kelm<float>::eval(): Call stack overflow (infinite recursion?), in "
                            "expression '...-+-+x'."),
            0u) << over.error;
  // A parenthesised operand is one more level: -(-(...(x)...)).
  Depth_case neg;
  neg.text = negations(128);
  run_on_worker_stack(neg);
  EXPECT_EQ(neg.error, "");
  EXPECT_EQ(neg.value, 3);
  neg.text = negations(129);
  run_on_worker_stack(neg);
  EXPECT_NE(neg.error.find("Call stack overflow"), std::string::npos);
  // Binary operators and parentheses near the limit.
  Depth_case mixed;
  for (unsigned int k = 0; k < 63; ++k) mixed.text += "1+(x*(";
  mixed.text += "1";
  for (unsigned int k = 0; k < 63; ++k) mixed.text += "))";
  run_on_worker_stack(mixed);
  EXPECT_EQ(mixed.error, "");
}
