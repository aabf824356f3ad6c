// Scalar functions of the expression language as compiled calls: a call with
// constant arguments folds to the value that the same call computes at run
// time, and the values of the integer, rounding, selection and test
// functions.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;

namespace {

// Runs short expression texts through the helpers and compares what comes back with known values.
// The first test writes one call in two ways, with literal arguments and with position variables,
// and requires equal values and a program without records for the literal form. The other tests
// take texts from tables or single lines: ev() yields a scalar, evv() a vector and error_of() the
// compile message. The last test feeds broken calls and accepts a value or one of two exception
// types.
const double nan_v = std::numeric_limits<double>::quiet_NaN();
const double inf_v = std::numeric_limits<double>::infinity();

// NaN differs from itself, so == alone would reject two NaN results. A pair of NaN counts as equal
// here, while NaN against a number does not.
bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The text of a call: pattern with "@" replaced by the arguments, written
// as numbers or as the position variables x, y, z, c.
std::string call_text(const char* pattern, const std::vector<double>& args, bool is_variable) {
  // The order must match the position arguments that ev() takes after the text. A pattern may hold
  // at most four "@", and args needs one value for each of them.
  static const char* const names[] = {"x", "y", "z", "c"};
  std::string res;
  unsigned int k = 0;
  for (const char* p = pattern; *p; ++p) {
    if (*p != '@') {
      res.push_back(*p);
      continue;
    }
    if (is_variable) {
      res += names[k];
    } else {
      char buf[40];
      const double v = args[k];
      // Infinities and NaN are spelled as the words that the expression language reads. Negative
      // values get parentheses, so -2.5 becomes "(-2.5)" and its sign stays inside the operand.
      // Seventeen significant digits are enough for a double to read back unchanged.
      if (std::isnan(v)) std::snprintf(buf, sizeof(buf), "nan");
      else if (std::isinf(v)) std::snprintf(buf, sizeof(buf), v > 0 ? "inf" : "(-inf)");
      else std::snprintf(buf, sizeof(buf), v < 0 ? "(%.17g)" : "%.17g", v);
      res += buf;
    }
    // Advances only after an "@", so the fixed choices in "arg(@,10,20,30)" stay as they are and
    // only args[0] is used.
    ++k;
  }
  return res;
}

// Compiles the text against an empty input image without lists and counts the records of the main
// program. A result of 0 means that the whole expression became a constant.
std::size_t records_of(const std::string& text) {
  mparser mp(text.c_str(), "eval", Kelm<float>::const_empty(), nullptr, nullptr, nullptr, false);
  return mp.main_code.width;
}

}  // namespace

// Every function that folds gives, folded, the bits that its record gives
// when the same values come from variables; the folded call leaves no record.
TEST(MathFnScalar, FoldingEqualsRunTime) {
  // Several rows sit at numeric limits: 171! exceeds the range of a double, fibo(93) is the last
  // Fibonacci number that fits in 64 unsigned bits, 1e300 is far outside any 64-bit integer, and
  // sinc(0) would be 0/0 if computed directly.
  const struct { const char* pattern; std::vector<double> args; } cases[] = {
    {"abs(@)", {-2.5}}, {"acos(@)", {0.3}}, {"asin(@)", {-0.7}}, {"atan(@)", {4}}, {"bool(@)", {nan_v}},
    {"cbrt(@)", {-27}}, {"ceil(@)", {-2.5}}, {"cos(@)", {1e10}}, {"cosh(@)", {2}}, {"exp(@)", {-3.5}},
    {"fact(@)", {20}}, {"fact(@)", {171}}, {"fibo(@)", {50}}, {"fibo(@)", {93}}, {"fibo(@)", {120}},
    {"floor(@)", {-0.5}}, {"int(@)", {-2.7}}, {"int(@)", {1e300}}, {"log(@)", {7}}, {"log10(@)", {0.001}},
    {"log2(@)", {10}}, {"sign(@)", {-0.0}}, {"sin(@)", {3}}, {"sinc(@)", {0}}, {"sinc(@)", {1.5}},
    {"sinh(@)", {-1}}, {"sqr(@)", {1.1}}, {"sqrt(@)", {2}}, {"tan(@)", {1.2}}, {"tanh(@)", {0.5}},
    {"isnan(@)", {nan_v}}, {"isint(@)", {inf_v}}, {"isinf(@)", {-inf_v}}, {"isbool(@)", {1}},
    {"lowercase(@)", {65.5}}, {"uppercase(@)", {97}},
    {"atan2(@,@)", {1, -2}}, {"xor(@,@)", {5.9, 3.1}}, {"gcd(@,@)", {-4, 6}}, {"gcd(@,@)", {nan_v, -1}},
    {"gauss(@,@)", {0.5, 2}}, {"rol(@,@)", {-5, 3}}, {"ror(@,@)", {1, 1}}, {"round(@,@,@)", {3.7, 2, -1}},
    {"round(@,@,@)", {-2.5, 1, 0}}, {"cut(@,@,@)", {5, 0, 3}}, {"permut(@,@,@)", {2, 4, 0}},
    {"permut(@,@,@)", {3, 10, 1}}, {"arg(@,10,20,30)", {-1}}, {"arg(@,10,20)", {5}},
    {"min(@,@,@)", {3, nan_v, 1}}, {"max(@,@)", {nan_v, 2}}, {"med(@,@,@,@)", {4, 1, 3, 2}},
    {"kth(@,@,@,@)", {2.5, 5, 3, 9}}, {"sum(@,@,@)", {0.1, 0.2, 0.3}}, {"avg(@,@,@)", {1, 2, 4}},
    {"std(@,@,@)", {1, 2, 4}}, {"variance(@,@,@,@)", {1, 2, 3, 4}}, {"prod(@,@,@)", {2, 3, 4}},
    {"mean(@,@)", {1, 2}}, {"argmin(@,@,@)", {4, 1, 1}}, {"argmax(@,@,@)", {1, 9, 9}},
    {"argkth(@,@,@,@)", {2, 7, 3, 5}}, {"inv(@)", {3}},
  };
  for (const auto& c : cases) {
    const std::string folded = call_text(c.pattern, c.args, false), variable = call_text(c.pattern, c.args, true);
    const std::vector<double>& a = c.args;
    // Positions without an argument get 0. The variable text does not name them, so the filler
    // cannot change the value.
    const double v = ev(variable.c_str(), a[0], a.size() > 1 ? a[1] : 0, a.size() > 2 ? a[2] : 0,
                        a.size() > 3 ? a[3] : 0);
    EXPECT_TRUE(same_value(ev(folded.c_str()), v)) << folded << " " << ev(folded.c_str()) << " " << v;
    EXPECT_EQ(records_of(folded), 0U) << folded;
    // The variable form must leave at least one record. Otherwise the comparison above would set
    // one folded constant against another and say nothing about run time.
    EXPECT_GT(records_of(variable), 0U) << variable;
  }
}

TEST(MathFnScalar, IntegerFunctions) {
  // With the default step, halves round upwards: 2.5 gives 3 and -2.5 gives -2. A third argument
  // of -1 rounds down and 1 rounds up, so 3.7 in steps of 2 gives 2 or 4. Rotations work on 64
  // bits: ror(1) moves the lowest bit into the sign bit, which is -2^63, and rol(1,64) is a full
  // turn.
  const struct { const char* text; double value; } cases[] = {
    {"fibo(0)", 1}, {"fibo(2)", 1}, {"fibo(3)", 2}, {"fibo(10)", 55}, {"fibo(11)", 89},
    {"fibo(74)", 1304969544928657.0}, {"fibo(75)", 2111485077978050.0},
    {"fibo(93)", 12200160415121876738.0}, {"fact(0)", 1}, {"fact(5)", 120}, {"fact(171)", inf_v},
    {"gcd(12,18)", 6}, {"gcd(0,0)", 0}, {"gcd(-4,6)", 2}, {"gcd(5,0)", 5}, {"gcd(0,-3)", -3},
    {"round(2.5)", 3}, {"round(-2.5)", -2}, {"round(3.7,0.5)", 3.5}, {"round(3.7,2,-1)", 2},
    {"round(3.7,2,1)", 4}, {"round(3.2,1,2)", 3}, {"round(3.2,2,2)", 4}, {"round(5,-1)", 5},
    {"rol(1)", 2}, {"ror(1)", -9223372036854775808.0}, {"rol(1,64)", 1}, {"rol(-1,1)", -1},
    {"rol(1,-1)", -9223372036854775808.0}, {"xor(5,3)", 6}, {"int(-2.7)", -2},
    {"int(nan)", -9223372036854775808.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ev(c.text), c.value) << c.text;
  }
  // Fibonacci numbers against the exact recurrence, where doubles hold them.
  double a = 1, b = 1;
  // Before the first pass a and b hold fibo(2) and fibo(1). The loop stops at 78 because that
  // number, 8944394323791464, is still below 2^53, while the next one is above it and sums might
  // no longer be exact.
  for (int n = 3; n <= 78; ++n) {
    const double next = a + b;
    // b must take the old a before a is overwritten; in the other order both would hold the new
    // number.
    b = a;
    a = next;
    EXPECT_EQ(ev(("fibo(" + std::to_string(n) + ")").c_str()), a) << n;
  }
  EXPECT_TRUE(std::isnan(ev("fibo(-1)")));
  EXPECT_TRUE(std::isnan(ev("fact(-1)")));
  // A truncated NaN is the most negative integer; its remainder by -1 is 0.
  EXPECT_EQ(ev("gcd(x,-1)", nan_v), -1);
}

TEST(MathFnScalar, Selection) {
  // Position 1 is the first choice and negative positions count from the end, with the selector
  // itself at position 0. With two choices there are three positions, so -3 lands on 0 and returns
  // the selector, -3, while -4 and 5 lie outside and give 0.
  const struct { const char* text; double value; } cases[] = {
    {"arg(2,10,20,30)", 20}, {"arg(-1,10,20,30)", 30}, {"arg(0,10,20)", 0}, {"arg(-3,10,20)", -3},
    {"arg(5,10,20)", 0},     {"arg(-4,10,20)", 0},     {"arg(x,10,20,30)", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ev(c.text), c.value) << c.text;
  // The same rule at run time with three choices: four positions, so -4 lands on position 0 and
  // returns x itself, while 4 is outside and gives 0.
  for (const double x : {-4.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0, 4.0})
    EXPECT_EQ(ev("arg(x,10,20,30)", x), x == 0 || x == -4 ? x : x == 1 || x == -3 ? 10 : x == 2 || x == -2 ? 20
                                                     : x == 3 || x == -1 ? 30 : 0) << x;
  EXPECT_EQ(evv("arg(1,[1,2],[3,4])"), (std::vector<double>{1, 2}));
  EXPECT_EQ(evv("arg(x,[1,2],[3,4])", 2), (std::vector<double>{3, 4}));
  // Vector choices: position 0 and positions without a choice give zeros,
  // folded or not.
  EXPECT_EQ(evv("arg(0,[1,2],[3,4])+0"), (std::vector<double>{0, 0}));
  EXPECT_EQ(evv("arg(-3,[1,2],[3,4])+0"), (std::vector<double>{0, 0}));
  // The leading V=[7,8] puts nonzero values into the program, so a result that picked up other
  // elements would not pass for zeros.
  for (const double x : {0.0, 3.0, -3.0})
    EXPECT_EQ(evv("V=[7,8];arg(x,[1,2],[3,4])", x), (std::vector<double>{0, 0})) << x;
  // The first choice sets the type that later choices must share, here vector2.
  EXPECT_NE(error_of("arg(1,[1,2],3)").find("Function 'arg()': Third argument has invalid type 'scalar' "
                                            "(should be 'vector2')"),
            std::string::npos);
  EXPECT_NE(error_of("arg(1)").find("Function 'arg()': Missing argument"), std::string::npos);
}

TEST(MathFnScalar, ArgumentCountsAndNumberTests) {
  // narg() counts top-level items: an empty one counts, and commas inside f(1,2) or [3,4] do not.
  // isval() accepts a leading blank but not a trailing one.
  const struct { const char* text; double value; } cases[] = {
    {"narg()", 0},       {"narg(a)", 1},       {"narg(a,b,c)", 3},   {"narg(a,,b)", 3},
    {"narg(f(1,2),[3,4])", 2}, {"isval(3.5)", 1},   {"isval(-1e3)", 1},   {"isval(abc)", 0},
    {"isval(3.5 )", 0},  {"isval(3,4)", 0},    {"isval( 2)", 1},     {"isnan()", 0},
    {"isint(2)", 1},     {"isint(2.5)", 0},    {"isinf(inf)", 1},    {"isint(inf)", 0},
    {"isbool(0.5)", 0},  {"sign(nan)", 0},     {"bool(nan)", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ev(c.text), c.value) << c.text;
  // A single blank is already argument text, unlike the empty parentheses of isnan(), which give
  // 0.
  EXPECT_NE(error_of("isnan( )").find("Missing argument"), std::string::npos);
}

TEST(MathFnScalar, VectorArgumentsAndTypes) {
  EXPECT_EQ(evv("abs([-1,2,-3])"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(evv("round([1.4,1.6])"), (std::vector<double>{1, 2}));
  EXPECT_EQ(evv("lowercase([72,73])"), (std::vector<double>{104, 105}));
  // Element 1 shows that the scalar second argument is applied beyond the first element.
  EXPECT_EQ(evv("atan2([1,1],1)")[1], std::atan2(1.0, 1.0));
  EXPECT_EQ(evv("cut([-1,5,2],0,3)"), (std::vector<double>{0, 3, 2}));
  EXPECT_EQ(evv("xor(1,[3,5])"), (std::vector<double>{2, 4}));
  // Long vectors go through one map record.
  std::vector<double> expected(30);
  for (int k = 0; k < 30; ++k) expected[k] = k;
  EXPECT_EQ(evv("abs(-vector30(0)+[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29])"),
            expected);
  // Equal bounds leave one possible draw, so this random call can be compared exactly.
  EXPECT_EQ(ev("u(1,1)"), 1);
  EXPECT_EQ(evv("u([0,0],[1,2])").size(), 2U);
  for (int k = 0; k < 20; ++k) {
    const double v = ev("u(10)");
    EXPECT_TRUE(v >= 0 && v <= 10);
  }
  EXPECT_EQ(ev("srand(7)"), 7);
  // Seeding and drawing share one expression, so earlier draws cannot affect the number. Two runs
  // with the same seed must agree.
  const double first = ev("srand(7);u()");
  EXPECT_EQ(ev("srand(7);u()"), first);
  EXPECT_NE(error_of("gcd(1,[1,2])").find("Function 'gcd()': Second argument has invalid type 'vector2' "
                                          "(should be 'scalar')"),
            std::string::npos);
  EXPECT_NE(error_of("atan2([1,2],[1,2,3])").find("Second argument has invalid type 'vector3' (should be 'scalar' "
                                                  "or 'vector2')"),
            std::string::npos);
  EXPECT_NE(error_of("u([0,0],[1,2,3])").find("Function 'u()'"), std::string::npos);
  EXPECT_NE(error_of("atan2(1,)").find("Function 'atan2()': Missing argument"), std::string::npos);
  EXPECT_NE(error_of("cut(1,2)").find("Function 'cut()': Missing argument"), std::string::npos);
}

// Malformed calls end in a compile error (or a value), never in a crash:
// the sanitizer build runs them too.
TEST(MathFnScalar, MalformedCallsAreErrors) {
  // The object has a name so that it lives until the test ends; an unnamed temporary would be
  // destroyed before the first call.
  kelm_library::kelm::Exception_mode_scope quiet(0);
  const char* const texts[] = {
    "norm", "norm(", "normp(1)", "norm()", "norm1()", "norm0(,)", "vector(", "vector()", "vectorx()",
    "vector3(1,)", "isval(", "copy()", "copy(1)", "copy(1,2,x,[1])", "date(,x)", "date(", "cats()", "cats(,3)",
    "arg()", "arg(,1)", "rot(1,2)", "rot(1,2,3)", "rot()", "svd([1,2],3)", "solve([1,2],[1,2,3],2)",
    "find(#)", "find(#0)", "sort(#)", "resize(#)", "stats(#)", "print()", "prints(#0)", "display(,)",
    "echo(,)", "mul([1],[1],0)", "inv([1,2])", "eig(1)", "transp(1,1)", "cexp()", "min(1,[1,2],)",
    "kth()", "fibo()", "round(1,2,3,4)", "u(1,2,3)", "srand(1,2)", "lowercase()", "narg(", "vtos(1,0,0)",
    "vtos(1,0,1e10)", "stov()", "fsize(", "isdir(", "same()", "dot([1])", "cross([1,2,3])", "shift(1)",
    "permut(1,2)", "reverse()", "size()", "eye(-1)", "diag()", "trace([1,2,3])",
  };
  for (const char* text : texts) {
    try {
      // The value is ignored. Only the two exception types below are absorbed, so any other type
      // leaves the test body and fails it.
      ev(text);
    } catch (const kelm_library::KelmArgumentException&) {
    } catch (const kelm_library::KelmInstanceException&) {
    }
  }
}
