// The grammar: numbers, trimming, the order of the forms (precedence and
// associativity), the sign rule, sequences, conditionals, short-circuit
// operators, comments, the offset reader and the messages of what matches
// nothing.
#include <cmath>
#include <limits>
#include <string>

#include "helpers.h"

using namespace kelm_test;

namespace {
// Pins down how expression texts are read, through their values, the number of compiled records
// and the exact wording of errors. Most tests walk a table and pass each text to ev() or
// error_of(); a few build an mparser directly to look at the program without running it. Messages
// are compared in full, with this prefix in front, so any change of wording or of the quoted
// excerpt shows up here. The last test reads pixels by offset, from an input image and from a
// list.
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";
}

TEST(MathGrammar, NumberLiterals) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct { const char* text; double value; } cases[] = {
    {"1e-3", 0.001}, {"-5", -5}, {"0x10", 16}, {"inf", inf}, {"-infinity", -inf}, {".5", 0.5},
    {"5%", 0.05}, {"5 %", 0.05}, {"0x1p-2", 0.25}, {"  7  ", 7}, {"1E3", 1000},
  };
  for (const auto& c : cases) {
    Kelm<float> img;
    mparser mp(c.text, "eval", img, nullptr, nullptr, nullptr, false);
    // The value is read straight from the compiled program; nothing has been evaluated at this
    // point.
    EXPECT_EQ(*mp.result, c.value) << c.text;
    EXPECT_EQ(mp.main_code.width, 0u) << c.text;  // a constant: no record
  }
  EXPECT_TRUE(std::isnan(ev("NaN")));
  EXPECT_TRUE(std::isnan(ev("nan")));
  EXPECT_EQ(error_of("5%%"), head + "Operator '%': Missing item, in expression '5%%'.");
}

TEST(MathGrammar, TrimmingAndParentheses) {
  EXPECT_EQ(ev("  ;;x;; ", 4), 4);
  EXPECT_EQ(ev("((x))", 4), 4);
  EXPECT_EQ(ev("(((x+y)))", 4, 5), 9);
  // The first and last characters are parentheses but do not belong together. Stripping them as a
  // pair would leave "x)+(y".
  EXPECT_EQ(ev("(x)+(y)", 4, 5), 9);
  EXPECT_EQ(ev("( ( x ) )", 4), 4);
  EXPECT_EQ(error_of("x+()"), head + "Operator '+': Missing item, in expression 'x+()'.");
  // No operator is named here, so the message starts with a blank after the prefix, which itself
  // ends in one.
  EXPECT_EQ(error_of("()"), head + " Missing item, in expression '()'.");
}

TEST(MathGrammar, PrecedenceAndAssociativity) {
  // Values worked by hand from the order of the forms.
  const struct { const char* text; double value; } cases[] = {
    {"2^3^2", 64},        {"-2^2", -4},         {"2^-1", 0.5},         {"12/6%4", 6},   // 12/(6%4)
    {"12*5%4", 12},       {"7%4/2", 1.5},       {"1<<2+1", 8},         {"x-1e-3", 4.999},
    {"1e-3*x", 0.005},    {"x--y", 8},          {"10-4+3", 9},         {"10+4-3", 11},
    {"1<2==1", 1},        {"2<1==0", 1},        {"3|4==4", 3},          // 3|(4==4)
    {"!0==1", 1},         {"-x*y", -15},        {"2*3^2", 18},         {"50%^2", 0.25},
    {"2^50%", std::pow(2.0, 0.5)},  {"(x+y)%", 0.08}, {"++5", 5},      {"--5", 5},
    {"-+-x", 5},          {"1?2:0?3:4", 2},     {"0?2:0?3:4", 4},      {"x>y?x:y", 5},
    {"0||0||x", 5},       {"x&&y||0", 1},       {"1+2<<3", 24},        {"6&3|8", 10},
  };
  // x is 5 and y is 3. Powers group from the left, so 2^3^2 is 8^2 = 64, and the sign applies
  // after the power, so -2^2 is -4. A % between operands binds tighter than * and /: 12*5%4 is
  // 12*(5%4) = 12. In x--y the second minus is a sign, giving 5+3 = 8.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ev(c.text, 5, 3), c.value) << c.text;
  // An exact comparison, whereas the table allows a few units in the last place. The minus inside
  // 1e-3 must not split the number.
  EXPECT_EQ(ev("x-1e-3", 5), 5 - 1e-3);
  // The whole text is quoted as one item, so the plus after "1e" was not taken as an addition.
  EXPECT_EQ(error_of("x1e+1"), head + "Unrecognized item 'x1e+1' in expression 'x1e+1'.");
  EXPECT_EQ(error_of("v2e-1"), head + "Unrecognized item 'v2e-1' in expression 'v2e-1'.");
}

TEST(MathGrammar, Sequences) {
  EXPECT_EQ(ev("x;y", 1, 2), 2);
  EXPECT_EQ(ev("1;;; 2", 1, 2), 2);
  // The end() part does not set the value of the sequence; the x before it does.
  EXPECT_EQ(ev("x;end(y+1)", 1, 2), 1);
  EXPECT_EQ(ev("(x;y)*10", 1, 2), 20);
  // Sequence value of a fill: 1;2 is an expression, not a value list.
  Kelm<float> img(2, 1, 1, 1, 0.0f);
  img.fill_from_expression("1;2", true, true, nullptr, nullptr, "fill", nullptr);
  // Both pixels hold the value of the last item. Read as a value list, the text would have put 1
  // into the first.
  EXPECT_EQ(img[0], 2);
  EXPECT_EQ(img[1], 2);
}

TEST(MathGrammar, ConditionalAndShortCircuit) {
  Kelm<float> img;
  // Constant conditions compile the chosen part only.
  mparser k("1 ? 2 : 3", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(*k.result, 2);
  EXPECT_EQ(k.main_code.width, 0u);
  EXPECT_EQ(ev("0 ? 2"), 0);
  EXPECT_EQ(ev("nan ? 2 : 3"), 2);
  // The unknown name raises no error, because the branch that is not chosen is never compiled.
  EXPECT_EQ(ev("1 ? 2 : undefined_name"), 2);
  EXPECT_EQ(ev("x ? 2", 0), 0);
  EXPECT_EQ(ev("x ? 2 : 3", std::nan("")), 2);  // NaN is true
  EXPECT_EQ(ev("x ? y+1 : y-1", 1, 10), 11);
  EXPECT_EQ(ev("x ? y+1 : y-1", 0, 10), 9);
  // Without an else part the result keeps the type of the first branch, so a false condition gives
  // two zeros.
  EXPECT_EQ(evv("x ? (2^^2)", 0), (std::vector<double>{0, 0}));
  EXPECT_EQ(evv("x ? (2^^2) : (3^^2)", 1), (std::vector<double>{4, 0}));
  EXPECT_EQ(error_of("x ? (2^^2) : 3"),
            head + "Operator '?:': Right-hand operand has invalid type 'scalar' (should be 'vector2'), in "
                   "expression 'x ? (2^^2) : 3'.");
  // || and &&: the right operand is not compiled when the left decides.
  EXPECT_EQ(ev("1 || f"), 1);
  EXPECT_EQ(ev("0 && f"), 0);
  EXPECT_EQ(ev("0 || x", 5), 5);  // the right operand itself
  EXPECT_EQ(ev("1 && x", 5), 5);
  // As a result of the operator, 0.25 is turned into 1, whereas a constant left side that does not
  // decide passes the right operand through unchanged.
  EXPECT_EQ(ev("0.25 || 0"), 1);
  mparser lor("0.25 || x", "eval", img, nullptr, nullptr, nullptr, false);
  // A left side of 0.25 is not settled at compile time as 1 is: one logical-or record remains.
  EXPECT_EQ(routines(lor), (std::vector<mparser::mp_func>{mparser::mp_logical_or}));
  const struct { const char* text; double x, y, value; } cases[] = {
    {"x || y", 0, 0, 0}, {"x || y", 0, 3, 1}, {"x || y", 2, 0, 1}, {"x && y", 2, 3, 1}, {"x && y", 2, 0, 0},
    {"x && y", 0, 3, 0}, {"x || y", std::nan(""), 0, 1}, {"x && y", 1, std::nan(""), 1},
    {"x > 1 ? x*y+1 : x-y", 2, 3, 7}, {"x > 1 ? x*y+1 : x-y", 1, 3, -2},
  };
  // The last two rows of the table contain operators inside both branches, so picking the wrong
  // branch or running on into the other one would change the value.
  for (const auto& c : cases) EXPECT_EQ(ev(c.text, c.x, c.y), c.value) << c.text << " " << c.x << "," << c.y;
  EXPECT_EQ(error_of("(1^^2) || x"),
            head + "Operator '||': Left-hand operand has invalid type 'vector2' (should be 'scalar'), in "
                   "expression '(1^^2) || x'.");
}

TEST(MathGrammar, CommentsAndNames) {
  // A comment is an item with the value NaN, so adding it to 1 gives NaN as well.
  EXPECT_TRUE(std::isnan(ev("_(this is a comment)")));
  EXPECT_TRUE(std::isnan(ev("1+_(note)")));
  EXPECT_TRUE(std::isnan(ev("_(a+(b) unbalanced?)")));
  EXPECT_EQ(ev("interpolation + boundary"), 0);
}

TEST(MathGrammar, MessagesOfWhatMatchesNothing) {
  const struct { const char* text; const char* message; } cases[] = {
    {"foo", "Undefined variable 'foo' in expression 'foo'."},
    {"foo(1)", "Unrecognized function call 'foo(1)' in expression 'foo(1)'."},
    {"3a", "Unrecognized item '3a' in expression '3a'."},
    {"a+", "Unrecognized item 'a+' in expression 'a+'."},
    {"x+foo", "Undefined variable 'foo' in expression 'x+foo'."},
    {"foo+x", "Undefined variable 'foo' in expression 'foo+x...'."},
    {"1+2+3+4+foo_bar", "Undefined variable 'foo_bar' in expression '...3+4+foo_bar'."},
    // The blank before '(' moves inside the parentheses.
    {"nosuch (x)", "Unrecognized function call 'nosuch( x)' in expression 'nosuch( x)'."},
    {"end()", "Function 'end()': Missing argument, in expression 'end()'."},
    {"x+end()", "Function 'end()': Missing argument, in expression 'x+end()'."},
  };
  // Longer expressions are quoted as an excerpt around the failing item, with dots on the side
  // where text was left out.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), head + c.message) << c.text;
  const std::string long_name(70, 'a');
  // Names are cut as well: 59 characters and the five of "(...)" make 64.
  EXPECT_EQ(error_of(long_name.c_str()), head + "Undefined variable '" + long_name.substr(0, 59) +
                                             "(...)' in expression '" + long_name.substr(0, 59) + "(...)'.");
}

TEST(MathGrammar, OffsetReader) {
  Kelm<float> img(3, 2, 1, 1, 0.0f);
  // The pixel at column x, row y holds 10 + x + 3y, so each expected value tells which offset was
  // read.
  for (unsigned int k = 0; k < 6; ++k) img[k] = 10.0f + k;
  const struct { const char* text; double x, y, value; } cases[] = {
    {"i[0]", 0, 0, 10},       {"i[5]", 0, 0, 15},     {"i[-1]", 0, 0, 0},     {"i[-1,1]", 0, 0, 10},
    {"i[-1,2]", 0, 0, 15},    {"i[-1,3]", 0, 0, 10},  {"i[7,1]", 0, 0, 15},   {"i[7,2]", 0, 0, 11},
    {"i[7,3]", 0, 0, 14},     {"i [ x+y ]", 1, 1, 12}, {"j[1]", 2, 0, 13},    {"j[-1]", 0, 1, 12},
    {"j[0]", 1, 1, 14},       {"j[x]", 2, 1, 0},      {"i[2.9]", 0, 0, 12},   {"i[#0,1]", 0, 0, 0},
  };
  // The number after the offset is the boundary mode; without it, outside offsets read 0. For
  // offset 7 of six pixels, mode 1 clamps to 5, mode 2 wraps to 1 and mode 3 mirrors to 4, giving
  // 15, 11 and 14. j[] counts from the current position: j[1] at x=2, y=0 reads offset 3.
  // Fractions are dropped, so 2.9 reads offset 2.
  for (const auto& c : cases) EXPECT_EQ(ev(c.text, c.x, c.y, 0, 0, img), c.value) << c.text;
  // Through the input list: image index modulo the list size.
  KelmList<float> list(2);
  list[0].assign(2, 1, 1, 1);
  list[0][0] = 1; list[0][1] = 2;
  list[1].assign(1, 1, 1, 1);
  list[1][0] = 7;
  // Index -1 wraps to the last image, and #2 in a list of two is image 0 again.
  EXPECT_EQ(img.eval(nullptr, "i[#-1,0]", 0, 0, 0, 0, &list), 7);
  EXPECT_EQ(img.eval(nullptr, "i[#2,1]", 0, 0, 0, 0, &list), 2);
  EXPECT_EQ(img.eval(nullptr, "j[#0,0]", 1, 0, 0, 0, &list), 2);
  // The image index may be a variable. With x = 0, offset 5 wraps around two pixels to 1, which
  // holds 2.
  EXPECT_EQ(img.eval(nullptr, "i[#x,5,2]", 0, 0, 0, 0, &list), 2);
  // An empty input image reads the constant 0.
  Kelm<float> empty;
  mparser mp("i[x]", "eval", empty, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(*mp.result, 0);
  // Folding to a constant also leaves the flag for input reads unset, while the same text on a
  // filled image sets it during compilation.
  EXPECT_FALSE(mp.reads_input);
  mparser mp2("i[x]", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_TRUE(mp2.reads_input);
  EXPECT_EQ(error_of("i[]"), head + "Value accessor '[]': Missing item, in expression 'i[]'.");
}
