// The pointwise arithmetic, bitwise and comparison commands: the number,
// percentage, image-reference, expression and no-argument forms, the
// operator items that reach them, the matrix forms of mmul and mdiv, atan2,
// and their messages and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();

struct Number_case {
  const char* line;
  std::vector<double> input, expected;
};

void PrintTo(const Number_case& t, std::ostream* os) { *os << "'" << t.line << "'"; }

class ArithmeticNumberForm : public ::testing::TestWithParam<Number_case> {};

// Expected values worked by hand.
TEST_P(ArithmeticNumberForm, ChangesEveryValue) {
  const Number_case& t = GetParam();
  Fimages images;
  Fimage img(static_cast<unsigned int>(t.input.size()), 1, 1, 1);
  for (std::size_t k = 0; k < t.input.size(); ++k) img[k] = static_cast<float>(t.input[k]);
  images.insert(img);
  Runner runner;
  const Run_result r = runner.run(t.line, images);
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_TRUE(same_values(r.images[0], t.expected)) << t.line;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ArithmeticNumberForm,
    ::testing::Values(
        Number_case{"add 10%", {0, 100, 200}, {20, 120, 220}}, Number_case{"sub 2.5", {5, -1}, {2.5, -3.5}},
        Number_case{"mul 3", {2, -0.5}, {6, -1.5}}, Number_case{"div 4", {1, -2}, {0.25, -0.5}},
        Number_case{"pow 2", {3, -2}, {9, 4}}, Number_case{"pow 0.5", {4, 9}, {2, 3}},
        Number_case{"pow 3.5", {4}, {128}},
        Number_case{"mod -3", {7, -7}, {-2, -1}}, Number_case{"mod 3", {-1, 7.5}, {2, 1.5}},
        Number_case{"mod 0", {7, 0}, {nan_value, nan_value}},
        // min and max: the number replaces a value only by comparison, so a
        // NaN value stays, and a NaN number changes nothing.
        Number_case{"min 2", {1, 3, nan_value}, {1, 2, nan_value}},
        Number_case{"max 2", {1, 3, nan_value}, {2, 3, nan_value}}, Number_case{"min nan", {1, -1}, {1, -1}},
        Number_case{"and 1", {-1, 6, 7}, {1, 0, 1}}, Number_case{"or 4", {3, 4.9}, {7, 4}},
        Number_case{"xor 3", {5, 3}, {6, 0}},
        Number_case{"bsl 1", {3.7, -3}, {6, -6}}, Number_case{"bsr 1", {-4, 9}, {-2, 4}},
        Number_case{"bsl 65", {3}, {6}},
        // rol and ror: count 0 leaves fractions, 32 only truncates, 33 is 1,
        // and the right part of the rotation fills with the sign.
        Number_case{"rol 0", {1.5, -2.7}, {1.5, -2.7}}, Number_case{"rol 32", {1.5, -2.7}, {1, -2}},
        Number_case{"rol 33", {-2, 1}, {-1, 2}}, Number_case{"rol 1", {-2, 1073741824}, {-1, -2147483648.0}},
        Number_case{"ror 1", {-2, 2, 1}, {-1, 1, -2147483648.0}}, Number_case{"ror 0.9", {2.5}, {2.5}},
        Number_case{"eq nan", {1, nan_value}, {0, 0}}, Number_case{"neq nan", {1, nan_value}, {1, 1}},
        Number_case{"eq 2", {1, 2, 3}, {0, 1, 0}}, Number_case{"neq 2", {1, 2, 3}, {1, 0, 1}},
        Number_case{"gt 2", {1, 2, 3}, {0, 0, 1}}, Number_case{"ge 2", {1, 2, 3}, {0, 1, 1}},
        Number_case{"lt 2", {1, 2, 3}, {1, 0, 0}}, Number_case{"le 2", {1, 2, 3}, {1, 1, 0}},
        Number_case{"mmul 2", {3, -1}, {6, -2}}, Number_case{"mdiv 2", {3}, {1.5}},
        Number_case{"add inf", {1}, {std::numeric_limits<double>::infinity()}},
        // Percentages of each image's own range, negative ones included.
        Number_case{"sub 50%", {10, 20, 30}, {-10, 0, 10}}, Number_case{"mul -100%", {-2, 4}, {16, -32}},
        // The operator items reach the same commands.
        Number_case{"+ 1", {1}, {2}}, Number_case{"- 1", {1}, {0}}, Number_case{"* 3", {2}, {6}},
        Number_case{"/ 2", {1}, {0.5}}, Number_case{"% 3", {7}, {1}}, Number_case{"^ 2", {3}, {9}},
        Number_case{"& 2", {3}, {2}}, Number_case{"| 1", {2}, {3}}, Number_case{"<< 2", {1}, {4}},
        Number_case{">> 1", {4}, {2}}, Number_case{"== 1", {1, 2}, {1, 0}}, Number_case{"!= 1", {1, 2}, {0, 1}},
        Number_case{"< 2", {1, 2}, {1, 0}}, Number_case{"<= 2", {2, 3}, {1, 0}}, Number_case{"> 2", {2, 3}, {0, 1}},
        Number_case{">= 2", {1, 2}, {0, 1}}, Number_case{"m* 2", {2}, {4}}, Number_case{"m/ 2", {2}, {1}}));

TEST(ArithmeticCommands, PlusAppendsCopiesInSelectionOrder) {
  Runner runner;
  const Run_result r = runner.run("+add[2,0] 1", list_of({row({1}), row({2}), row({3})}), letters(3));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{1, 2, 3, 2, 4}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "C", "A~", "C~"}));
}

TEST(ArithmeticCommands, PercentOfAnEmptyImage) {
  Runner runner;
  Run_result r = runner.run("add 10%", list_of({Fimage(), row({0, 200})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(r.images[0].is_empty());
  EXPECT_TRUE(same_values(r.images[1], {20, 220}));
  r = runner.run("+add[0] 10%", list_of({Fimage()}));
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(r.images[1].is_empty());
}

TEST(ArithmeticCommands, ImageOperand) {
  Runner runner;
  // A selected operand is read as it was before the command, in either order.
  Run_result r = runner.run("add[0,1] [1]", list_of({row({1}), row({10})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{11, 20}));
  r = runner.run("add[1,0] [1]", list_of({row({1}), row({10})}));
  EXPECT_EQ(r.firsts(), (std::vector<float>{11, 20}));
  // A shorter operand repeats; the surplus of a longer one is ignored.
  r = runner.run("add[0] [1]", list_of({row({0, 0, 0, 0, 0, 0, 0, 0}), row({0, 1, 2})}));
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 2, 0, 1, 2, 0, 1}));
  r = runner.run("sub[0] [1]", list_of({row({5, 5}), row({1, 2, 3})}));
  EXPECT_TRUE(same_values(r.images[0], {4, 3}));
  // Names, negative indices and the dot shortcut as references.
  r = runner.run("mul[0] [B] pow[0] [-1] mod[0] .", list_of({row({2}), row({2})}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 2}));  // ((2*2)^2) mod 2
  // The operand of rol counts the image form's way (modulo 32, sign filling).
  r = runner.run("rol[0] [1] ror[2] [1]", list_of({row({-2, 1}), row({33}), row({-2})}));
  EXPECT_TRUE(same_values(r.images[0], {-1, 2}));
  EXPECT_TRUE(same_values(r.images[2], {-1}));
  // An empty operand changes nothing.
  r = runner.run("add[0] [1]", list_of({row({1, 2}), Fimage()}));
  EXPECT_TRUE(same_values(r.images[0], {1, 2}));
}

TEST(ArithmeticCommands, ExpressionOperand) {
  Runner runner;
  Run_result r = runner.run("add 'x' +mul[0] '2'", list_of({row({0, 0, 0})}), letters(1));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 2}));
  EXPECT_TRUE(same_values(r.images[1], {0, 2, 4}));
  EXPECT_EQ(r.names[1], "A~");
  // The expression reads the other images of the list.
  r = runner.run("max[0] 'i#1' lt[2] 'x'", list_of({row({5, 0}), row({1, 2}), row({0, 1, 5})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {5, 2}));
  EXPECT_TRUE(same_values(r.images[2], {0, 0, 0}));
  // The expression reads the image's values from before the change, also
  // where it looks at a neighbour already combined (a cascade would give
  // 1,2,3), and with '+' on the copy.
  r = runner.run("add[0] 'x?i(x-1):0' +mul[1] 'x?i(x-1):0'", list_of({row({1, 2, 3}), row({1, 2, 3})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {1, 3, 5}));
  EXPECT_TRUE(same_values(r.images[1], {1, 2, 3}));
  EXPECT_TRUE(same_values(r.images[2], {0, 2, 6}));
  // Two quotes with nothing between are no expression: the fold runs, and
  // the item is left for the loop.
  r = runner.run("add ''", list_of({row({1}), row({2})}));
  EXPECT_TRUE(contains(r.console, "Add images [0,1].")) << r.console;
  EXPECT_FALSE(contains(r.console, "Add expression")) << r.console;
  // An expression error is the library's, reported for the command.
  r = runner.run("add 'foo('", list_of({row({1})}));
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'add': ")) << r.error;
}

TEST(ArithmeticCommands, FoldWithoutOperand) {
  Runner runner;
  Run_result r = runner.run("add", list_of({row({1}), row({2}), row({3}), row({4})}), letters(4));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{10}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A"}));
  r = runner.run("+add", list_of({row({1}), row({2}), row({3}), row({4})}), letters(4));
  EXPECT_EQ(r.firsts(), (std::vector<float>{1, 2, 3, 4, 10}));
  EXPECT_EQ(r.names.back(), "A~");
  // Only the selected images are folded and removed (a run at a time).
  r = runner.run("sub[1,2,4]", list_of({row({0}), row({10}), row({1}), row({0}), row({2})}), letters(5));
  EXPECT_EQ(r.firsts(), (std::vector<float>{0, 7, 0}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "D"}));
  // Folds in selection order: ((s0 op s1) op s2).
  r = runner.run("pow", list_of({row({2}), row({3}), row({2})}));
  EXPECT_EQ(r.firsts(), (std::vector<float>{64}));
  r = runner.run("mod", list_of({row({7}), row({-3})}));
  EXPECT_EQ(r.firsts(), (std::vector<float>{-2}));
  r = runner.run("eq", list_of({row({1}), row({1}), row({0})}));
  EXPECT_EQ(r.firsts(), (std::vector<float>{0}));
  // The following item is not an operand: it runs next.
  r = runner.run("add sign", list_of({row({-1}), row({-2})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{-1}));
  r = runner.run("add 3x", list_of({row({1}), row({2})}));
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Unknown command or filename '3x'")) << r.error;
  // One selected image, an empty list or an empty selection.
  r = runner.run("add[0] +add[0]", list_of({row({5}), row({6})}), letters(2));
  EXPECT_EQ(r.firsts(), (std::vector<float>{5, 6, 5}));
  EXPECT_EQ(r.names.back(), "A~");
  r = runner.run("add add[]");
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 0U);
}

TEST(ArithmeticCommands, MatrixProductAndDivision) {
  Runner runner;
  // A 3x2 matrix (3 columns, 2 rows) times a 2x3 one is 2x2.
  const Fimage a = image_of(3, 2, {1, 2, 3, 4, 5, 6}), b = image_of(2, 3, {1, 0, 0, 1, 1, 1});
  Run_result r = runner.run("mmul[0] [1]", list_of({a, b}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(sizes_of(r.images[0]), (std::vector<unsigned int>{2, 2, 1, 1}));
  EXPECT_TRUE(same_values(r.images[0], {4, 5, 10, 11}));
  // A selected operand is the matrix as it was: image 1 is multiplied by
  // the original image 0, not by its square.
  r = runner.run("mmul[0,1] [0]", list_of({image_of(2, 2, {1, 2, 3, 4}), image_of(2, 2, {0, 1, 1, 0})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {7, 10, 15, 22}));
  EXPECT_TRUE(same_values(r.images[1], {3, 4, 1, 2}));
  // Without an operand, the product of the selected matrices.
  r = runner.run("m*", list_of({a, b, image_of(1, 2, {1, -1})}));
  EXPECT_TRUE(same_values(r.images[0], {-1, -1}));
  // Division by a matrix: the product with its inverse.
  r = runner.run("mdiv[0] [1]", list_of({image_of(2, 1, {2, 4}), image_of(2, 2, {2, 0, 0, 4})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {1, 1}, 1e-6));
  r = runner.run("mmul[0] [0]", list_of({a}));
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'mmul': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "Invalid multiplication of instance by specified matrix")) << r.error;
  r = runner.run("mdiv[0] [1]", list_of({a, b}));
  EXPECT_TRUE(contains(r.error, "Instance is not a square matrix.")) << r.error;
  // With an expression, mmul multiplies value by value.
  r = runner.run("mmul '2'", list_of({a}));
  EXPECT_TRUE(same_values(r.images[0], {2, 4, 6, 8, 10, 12}));
}

TEST(ArithmeticCommands, Atan2) {
  Runner runner;
  Run_result r = runner.run("atan2[0] [1]", list_of({row({1, -1}), row({1})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {std::atan2(1.0, 1.0), std::atan2(-1.0, 1.0)}, 1e-7));
  r = runner.run("atan2 [0]", list_of({row({1, 0})}));
  EXPECT_TRUE(same_values(r.images[0], {std::atan2(1.0, 1.0), std::atan2(0.0, 0.0)}, 1e-7));
  for (const char* line : {"atan2 2", "atan2 'x'", "atan2"}) {
    r = runner.run(line, list_of({row({1})}));
    EXPECT_TRUE(r.is_error) << line;
  }
  r = runner.run("atan2 2", list_of({row({1})}));
  EXPECT_TRUE(contains(r.error, "Command 'atan2': Invalid argument '2'.")) << r.error;
  r = runner.run("atan2", list_of({row({1})}));
  EXPECT_TRUE(contains(r.error, "Command 'atan2': Invalid argument ''.")) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{1}));
}

TEST(ArithmeticCommands, Messages) {
  Runner runner;
  const Fimages two = list_of({row({1}), row({2})});
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"add 10%", "Add 10% to images [0,1]."},
      {"add[0] [1]", "Add image [1] to image [0]."},
      {"add[0] 'x'", "Add expression 'x' to image [0]."},
      {"sub[0] 2", "Subtract 2 to image [0]."},
      {"mul[0] 2", "Multiply image [0] by 2."},
      {"div[1] [0]", "Divide image [1] by image [0]."},
      {"pow[0] 'x'", "Compute image [0] to the power of expression 'x'."},
      {"mod 2", "Compute pointwise modulo of images [0,1] by 2."},
      {"max", "Compute pointwise maximum of all images [0,1] together."},
      {"min", "Compute pointwise minimum of images [0,1]."},
      {"xor[0] 1", "Compute bitwise XOR of image [0] by 1."},
      {"bsr[0] [1]", "Compute bitwise right shift of image [0] by image [1]."},
      {"ror[0] 'x'", "Compute bitwise right rotation of image [0] by expression 'x'."},
      {"ror", "Compute sequential bitwise right rotation of images [0,1]."},
      {"eq[0] 'x'", "Compute boolean equality between image [0] and expression 'x''."},
      {"ge[0] 1", "Compute boolean 'greater or equal than' between image [0] and 1."},
      {"mmul[0] [1]", "Multiply matrix/vector [0] by matrix/vector image [1]."},
      {"mdiv", "Divide matrix/vector"},
      {"atan2[0] [1]", "Compute pointwise oriented arc-tangent of image [0], with x-argument [1]."},
  };
  for (const Case& t : cases) {
    const Run_result r = runner.run(t.line, two);
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
  }
  // Long expressions are cut to 80 characters.
  const std::string expression = "'" + std::string(100, '1') + "'";
  const Run_result r = runner.run(("add[0] " + expression).c_str(), two);
  EXPECT_TRUE(contains(r.console, "Add expression '" + std::string(37, '1') + "(...)" + std::string(36, '1') +
                                      "' to image [0]."))
      << r.console;
}

// User numbers out of the integer range (or NaN) go through the checked
// conversions: fixed results, no undefined behaviour (the sanitizer build
// traps a plain cast).
TEST(ArithmeticCommands, OutOfRangeCounts) {
  Runner runner;
  for (const char* line : {"rol 1e30", "ror nan", "rol -1e300", "ror inf", "bsl 1e30", "bsr -inf"}) {
    const Run_result r = runner.run(line, list_of({row({1.5, -2.5})}));
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(same_values(r.images[0], {1, -2})) << line;  // a count of 0: truncation only
  }
  const Run_result r = runner.run("and 1e30 or[0] -1e30", list_of({row({3}), row({1})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[1], {0}));
  EXPECT_TRUE(same_values(r.images[0], {9223372036854775808.0}));
}

TEST(ArithmeticCommands, ReferenceErrors) {
  Runner runner;
  // A reference to an image that is not there fails in the selection parser.
  Run_result r = runner.run("add [5]", list_of({row({1})}));
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "add")) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{1}));
}

}  // namespace
