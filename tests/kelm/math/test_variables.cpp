// Variables and assignment: scalar, vector and constant variables, elements
// of vectors, writable places reached through reference records, names of
// built-in variables shadowed and forgotten again with unref(), and the
// messages of what cannot be assigned.
#include <cmath>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
// Runs assignments in the expression language and checks three things: the values they leave, the
// routines they compile to, and the messages of those that are refused. Each table row is a whole
// program of its own, so no variable passes from one row to the next. Values come from evv() and
// ev(), emitted code from building an mparser and listing its routines, and messages from
// error_of(). The value rows show what a reader sees, while the routine rows show whether a copy
// was made to get there.
typedef std::vector<double> V;

namespace {
// Common start of the expected messages; the error rows hold only what follows it.
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";
// Compared for exact equality once unref(pi) has brought the built-in back, so it needs enough
// digits to give the same double.
const double pi = 3.141592653589793;
}  // namespace

TEST(MathVariables, Assignments) {
  // A row's result is the value of its last statement. An assignment to an element gives the
  // assigned value, so "V=[1,2,3];V[1]=7" gives 7, and the whole vector shows only when V is named
  // again.
  const struct { const char* text; V values; } cases[] = {
    {"a=1;a+1", {2}},                      {"a=b=3;a+b", {6}},
    {"a=x;a=a*10;a", {20}},                {"V=[1,2,3];V=0;V", {0, 0, 0}},
    {"V=[1,2,3];V[1]=7;V", {1, 7, 3}},     {"V=[1,2,3];V[1]=7", {7}},
    {"V=[1,2,3];k=3;V[k]=1", {1}},         {"V=[1,2,3];k=3;V[k]=1;V", {1, 2, 3}},
    {"V=[1,2,3];k=x-1;V[k]=9;V", {1, 9, 3}}, {"V=[1,2,3];W=V;V[0]=5;[W,V]", {1, 2, 3, 5, 2, 3}},
    {"pi=3;pi", {3}},                      {"pi=3;unref(pi);pi", {pi}},
    {"x=5;x", {5}},                        {"w=3;w*2", {6}},
    {"wh=7;unref(wh);wh", {0}},            {"a=1;b=2;unref(a, b);b", {2}},
    {"a=1;unref(a);a=[1,2];a", {1, 2}},    {"unref()", {NAN}},
    {"a=4;unref(a)", {4}},                 {"const a=2;a+1", {3}},
    {"a=1;(a)=5;a", {5}},                  {"V=[1,2];(V)=[3,4];V", {3, 4}},
    {"V=[1,2];(V)=6;V", {6, 6}},           {"V=[1,2,3];k=2;(V[k])=8;V", {1, 2, 8}},
    {"interpolation=1;interpolation", {1}}, {"boundary", {0}},
    {"x?a=1:b=2", {1}},                    {"a=1;b=1;a==b", {1}},
    {"a=1;b=2;[a<=b,a!=b,a>=b]", {1, 1, 0}}, {"sin=2;sin", {2}},
    {"_a1=4;_a1", {4}},                    {"a=2;if(a,a=3,a=4);a", {3}},
  };
  for (const auto& c : cases) {
    // The 2 is the value of x: "a=x;a=a*10;a" gives 20, and "k=x-1;V[k]=9;V" writes element 1.
    const V got = evv(c.text, 2);
    // Ends the test on a size mismatch, before the loop could index past the shorter vector.
    ASSERT_EQ(got.size(), c.values.size()) << c.text;
    // NaN differs from itself, so the row expecting it is tested with isnan() and the others by
    // equality.
    for (std::size_t k = 0; k < got.size(); ++k)
      if (std::isnan(c.values[k])) EXPECT_TRUE(std::isnan(got[k])) << c.text;
      else EXPECT_EQ(got[k], c.values[k]) << c.text;
  }
  // With x zero the other branch runs: b=2 gives 2, where the same text gave 1 in the table.
  EXPECT_EQ(ev("x?a=1:b=2", 0), 2);
}

TEST(MathVariables, WhatAssignmentsEmit) {
  Kelm<float> img;
  // Turns an expression into the list of routines in its compiled code.
  const auto code = [&](const char* text) { return routines(mparser(text, "eval", img, nullptr, nullptr, nullptr, false)); };
  // A temporary becomes the variable itself; other values are copied.
  EXPECT_EQ(code("a=x+1"), (std::vector<mparser::mp_func>{mparser::mp_increment}));
  // x is not a temporary, so a needs a slot of its own.
  EXPECT_EQ(code("a=x"), (std::vector<mparser::mp_func>{mparser::mp_copy}));
  EXPECT_EQ(code("V=[x,y]"), (std::vector<mparser::mp_func>{mparser::mp_vector_init}));
  // V takes over the freshly built vector, but W must copy it: a later V[0]=5 may not show in W.
  EXPECT_EQ(code("V=[x,y];W=V"), (std::vector<mparser::mp_func>{mparser::mp_vector_init, mparser::mp_vector_copy}));
  // A constant variable and a constant index emit nothing of their own.
  EXPECT_TRUE(code("const a=2;a*3").empty());
  // Index 1 is known while compiling, so the write is a plain scalar copy; the index x below needs
  // a routine that finds the element at run time.
  EXPECT_EQ(code("V=[x,y];V[1]=x"), (std::vector<mparser::mp_func>{mparser::mp_vector_init, mparser::mp_copy}));
  EXPECT_EQ(code("V=[x,y];V[x]=1"),
            (std::vector<mparser::mp_func>{mparser::mp_vector_init, mparser::mp_vector_set_off}));
  // A vector of more than 8 elements is always copied.
  EXPECT_EQ(code("V=[x,x,x,x,x,x,x,x,x]"), (std::vector<mparser::mp_func>{mparser::mp_vector_init, mparser::mp_vector_copy}));
}

// In these rows the quoted text starts at most four characters before the failing statement, with
// dots for the part cut off: "V=[1,2,3];V=[4,5]" is quoted from ",3];" on.
TEST(MathVariables, Errors) {
  const struct { const char* text; std::string message; } cases[] = {
    {"a=1;a=[1,2]", "Operator '=': Right-hand operand has invalid type 'vector2' (should be 'scalar'), in expression "
                    "'a=1;a=[1,2]'."},
    {"V=[1,2,3];V=[4,5]", "Operator '=': Right-hand operand has invalid type 'vector2' (should be 'scalar' or "
                          "'vector3'), in expression '...,3];V=[4,5]'."},
    {"V=[1,2,3];V[3]=1", "Out-of-bounds reference 'V[3]' (vector 'V' has dimension 3), in expression "
                         "'...,3];V[3]=1...'."},
    {"V=[1,2,3];V[-1]=1", "Out-of-bounds reference 'V[-1]' (vector 'V' has dimension 3), in expression "
                          "'...,3];V[-1]=1...'."},
    {"V=[1,2,3];V[0]=[1,2]", "Operator '=': Right-hand operand has invalid type 'vector2' (should be 'scalar'), in "
                             "expression '...,3];V[0]=[1,2]'."},
    {"a=1;a[0]=2", "Value accessor '[]': Array brackets used on non-vector variable 'a', in expression "
                   "'a=1;a[0]=2...'."},
    {"q[0]=2", "Undefined variable 'q' in expression 'q[0]=2...'."},
    {"const a=2;a=3", "Operator '=': Invalid assignment of already-defined const variable 'a', in expression "
                      "'...a=2;a=3'."},
    {"const a=2;const a=3", "Operator '=': Invalid assignment of already-defined const variable 'a', in "
                            "expression '...a=2;const a=3'."},
    {"b=2;const b=3", "Operator '=': Invalid assignment of non-const variable 'b' as a new const variable, in "
                      "expression 'b=2;const b=3'."},
    {"const c=x", "Operator '=': Second argument (of type 'scalar') is not a constant, in expression 'const c=x'."},
    {"const c=[1,2]", "Operator '=': Right-hand operand has invalid type 'vector2' (should be 'scalar'), in "
                      "expression 'const c=[1,2]'."},
    {"3=4", "Operator '=': Invalid lvalue '3', in expression '3=4'."},
    {"(pi)=4", "Operator '=': Invalid const lvalue '(pi)', in expression '(pi)=4'."},
    {"(x)=4", "Operator '=': Invalid lvalue '(x)', in expression '(x)=4'."},
    {"(x+1)=4", "Operator '=': Invalid lvalue '(x+1)', in expression '(x+1)=4'."},
    {"a=b+1", "Undefined variable 'b' in expression 'a=b+1...'."},
    {"=1", "Unrecognized item '=1' in expression '=1'."},
    {"a=", "Unrecognized item 'a=' in expression 'a='."},
    {"a=1;unref(a);a", "Undefined variable 'a' in expression '...(a);a'."},
    {"unref(a,)", "Function 'unref()': Missing argument, in expression 'unref(a,)'."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), head + c.message) << c.text;
}
