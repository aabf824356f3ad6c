// Macros: definitions and calls, arguments in parentheses or glued with '#',
// overloads by number of arguments, 24 arguments at most, recursion stopped
// by the depth limit, built-in functions winning over macros, the messages
// of definitions and calls, the cap on the size of substitutions, and the
// abort request that ends a long expansion.
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"

using namespace kelm_test;

namespace {
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";

bool begins_with(const std::string& s, const std::string& prefix) { return !s.compare(0, prefix.size(), prefix); }

// "f(a1,...,an)=a1+...+an;f(1,...,n)".
std::string sum_macro(unsigned int n) {
  std::string def = "f(", body, call = "f(";
  for (unsigned int k = 1; k <= n; ++k) {
    const std::string a = "a" + std::to_string(k);
    def += (k > 1 ? "," : "") + a;
    body += (k > 1 ? "+" : "") + a;
    call += (k > 1 ? "," : "") + std::to_string(k);
  }
  return def + ")=" + body + ";" + call + ")";
}
}  // namespace

TEST(MathMacros, DefinitionsAndCalls) {
  const struct { const char* text; double value; } cases[] = {
    {"f(x)=x*2;f(1+2)", 6},                // the argument in parentheses
    {"g(x)=#x*2;g(1+2)", 5},               // glued: 1+2*2
    {"p3=7;f(x)=p#x;f(3)", 7},             // glued to a name
    {"f(x)=x#0;f(2)", 20},
    {"hh()=7;hh()", 7},                    {"hh( )=7;hh( )", 7},
    {"f(a)=a;f(a,b)=a+b;f(1)+f(1,2)", 4},  // overloads by number of arguments
    {"f(a)=a;f(a)=2*a;f(3)", 6},           // the newest definition
    {"f(a)=ab+a;ab=10;f(1)", 11},          // a longer name is not the argument
    {"f(a,b)=a-b;f( 5 , 2 )", 3},
    {"s(v)=(t2=v);s(5);t2", 5},            // variables made in a body stay known
    {"f(x)=x+1;g(x)=f(x)*f(x);g(2)", 9},   // a body calls other macros
    {"if(a,b,c)=a;if(1,2,3)", 2},          // a built-in function wins
    {"w()=5;w()", 0},                      // w() of the (empty) output image
    {"f(x)=x;f(f(f(4)))", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(ev(c.text), c.value) << c.text;
  // A definition is no code and its value is NaN.
  Kelm<float> img;
  mparser mp("f(x)=x+1", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp.main_code.width, 0u);
  EXPECT_TRUE(std::isnan(*mp.result));
  // 24 arguments are accepted, 25 are not.
  EXPECT_EQ(ev(sum_macro(24).c_str()), 300);
  EXPECT_TRUE(begins_with(error_of(sum_macro(25).c_str()),
                          head + "Operator '=': Too much specified arguments (>24) in macro definition 'f()', in "
                                 "expression 'f(a1,a2,"));
}

TEST(MathMacros, Errors) {
  const struct { const char* text; std::string message; } cases[] = {
    {"f(a)=a;f(a,b)=a+b;f(1,2,3)", "Function 'f()': Number of specified arguments (3) does not match macro declaration "
                                   "(defined for 1 or 2 arguments), in expression '...a+b;f(1,2,3)'."},
    {"f(a)=a;f(a)=2*a;f(1,2)", "Function 'f()': Number of specified arguments (2) does not match macro declaration "
                               "(defined for 1 or 1 arguments), in expression '...2*a;f(1,2)'."},
    {"f(a,b,c)=a;f(a)=a;f()=1;f(1,2)", "Function 'f()': Number of specified arguments (2) does not match macro "
                                       "declaration (defined for 0,1 or 3 arguments), in expression '...)=1;f(1,2)'."},
    {"k(a)=a;k()", "Function 'k()': Number of specified arguments (0) does not match macro declaration (defined for 1 "
                   "argument), in expression '...)=a;k()'."},
    {"k(a,b)=a;k(1)", "Function 'k()': Number of specified arguments (1) does not match macro declaration (defined "
                      "for 2 arguments), in expression '...)=a;k(1)'."},
    {"k(a)=a;k(,)", "Function 'k()': Number of specified arguments (2) does not match macro declaration (defined for "
                    "1 argument), in expression '...)=a;k(,)'."},
    {"f(1x)=1", "Operator '=': Invalid name specified for argument 1 when defining macro 'f()', in expression "
                "'f(1x)=1'."},
    {"f(a,,b)=1", "Operator '=': Empty name specified for argument 2 when defining macro 'f()', in expression "
                  "'f(a,,b)=1'."},
    {"f(a b)=1", "Operator '=': Empty name specified for argument 1 when defining macro 'f()', in expression "
                 "'f(a b)=1'."},
    {"f(a,)=1", "Operator '=': Empty name specified for argument 2 when defining macro 'f()', in expression "
                "'f(a,)=1'."},
    {"foo(1)", "Unrecognized function call 'foo(1)' in expression 'foo(1)'."},
    // Errors inside a body name the macro.
    {"f(x)=x+foo;f(1)", "When substituting function 'f()': Undefined variable 'foo' in expression '(1)+foo'."},
    {"f(x)=x+;f(1)", "When substituting function 'f()': Unrecognized item '(1)+' in expression '(1)+'."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), head + c.message) << c.text;
  // A recursive macro is expanded until the depth limit.
  EXPECT_TRUE(begins_with(error_of("r(x)=r(x);r(1)"),
                          head + "When substituting function 'r()': Call stack overflow (infinite recursion?), in "
                                 "expression 'r((((((("));
}

TEST(MathMacros, SubstitutionsAreCapped) {
  // Each level doubles the text of its argument: the substitutions would
  // reach 2^30 times the first one.
  std::string doubling = "f0(x)=x";
  for (unsigned int k = 1; k <= 30; ++k)
    doubling += ";f" + std::to_string(k) + "(x)=f" + std::to_string(k - 1) + "(x+x)";
  doubling += ";f30(1)";
  EXPECT_NE(error_of(doubling.c_str()).find("Macro substitutions exceed 4194304 characters"), std::string::npos);
  // Each level calls the one below twice: 2^30 calls of small texts.
  std::string branching = "g0(x)=x";
  for (unsigned int k = 1; k <= 30; ++k)
    branching += ";g" + std::to_string(k) + "(x)=g" + std::to_string(k - 1) + "(x)+g" + std::to_string(k - 1) + "(x)";
  branching += ";g30(1)";
  EXPECT_NE(error_of(branching.c_str()).find("Macro substitutions exceed 4194304 characters"), std::string::npos);
  // Far below the cap, such chains compile.
  std::string small = "g0(x)=x";
  for (unsigned int k = 1; k <= 8; ++k)
    small += ";g" + std::to_string(k) + "(x)=g" + std::to_string(k - 1) + "(x)+g" + std::to_string(k - 1) + "(x)";
  small += ";g8(1)";
  EXPECT_EQ(ev(small.c_str()), 256);
}

TEST(MathMacros, AbortEndsALongExpansion) {
  Abort_flag_scope scope;
  const Kelm<float> img;
  // Each level compiles its argument and passes it on doubled, under
  // parentheses that make every part of it compiled many levels deep: a
  // second or more of compiling before the substitutions reach their cap.
  const char* const slow = "f(x)=x+f(((((((((((((((x+x)))))))))))))));f(1)";
  // Raised before: nothing is compiled.
  Abort_flag_scope::request() = true;
  EXPECT_THROW(mparser("1+2", "eval", img, nullptr, nullptr, nullptr, false), kelm_library::KelmAbortException);
  // Raised from another thread while the expansion runs: the compile ends
  // with the abort, not with the substitution error it would reach later.
  Abort_flag_scope::request() = false;
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Abort_flag_scope::request() = true;
  });
  EXPECT_THROW(mparser(slow, "eval", img, nullptr, nullptr, nullptr, false), kelm_library::KelmAbortException);
  canceller.join();
}
