// The pointwise function commands: values worked by hand, the in-place
// result against the appended one, the plus prefix, empty selections and
// the messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// Runs the pointwise commands through the interpreter on small images and checks the resulting
// values, names and console text. A parameterized suite feeds a table of inputs and expected
// results through one test body, so a new value case needs only a table row. The separate tests
// cover what that table cannot express: the sign of zero, agreement of the plain and plus forms,
// placement of appended images, and how the text after a command is read.
const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();
const double pi = 3.14159265358979323846;

struct Function_case {
  const char* line;
  std::vector<double> input, expected;
  double tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Function_case; failures then show the command line instead of raw bytes.
void PrintTo(const Function_case& t, std::ostream* os) { *os << "'" << t.line << "'"; }

class FunctionCommandValues : public ::testing::TestWithParam<Function_case> {};

TEST_P(FunctionCommandValues, InPlace) {
  const Function_case& t = GetParam();
  Fimage img(static_cast<unsigned int>(t.input.size()), 1, 1, 1);
  // Inputs narrow to float here, so pi becomes about 8.7e-8 too large and sinc gives roughly
  // -2.8e-8 rather than 0, which is why such rows carry a tolerance of 1e-6.
  for (std::size_t k = 0; k < t.input.size(); ++k) img[k] = static_cast<float>(t.input[k]);
  Runner runner;
  const Run_result r = runner.run(t.line, list_of({img}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_TRUE(same_values(r.images[0], t.expected, t.tolerance));
}

// Tolerance 0 is kept for results expected to be exact, such as tanh saturating to 1 at 1000.
// Inputs outside a domain expect NaN, as acos of 2 does, while log of 0 expects negative infinity.
INSTANTIATE_TEST_SUITE_P(
    Commands, FunctionCommandValues,
    ::testing::Values(
        Function_case{"abs", {-2.5, 3, -infinity}, {2.5, 3, infinity}, 0},
        Function_case{"acos", {1, -1, 2}, {0, pi, nan_value}, 1e-6},
        Function_case{"asin", {0, 1}, {0, pi / 2}, 1e-6}, Function_case{"atan", {0, 1}, {0, pi / 4}, 1e-6},
        Function_case{"cos", {0, pi}, {1, -1}, 1e-6}, Function_case{"cosh", {0}, {1}, 0},
        Function_case{"sin", {0, pi / 2}, {0, 1}, 1e-6}, Function_case{"sinh", {0}, {0}, 0},
        Function_case{"sinc", {0, pi, nan_value}, {1, 0, nan_value}, 1e-6},
        Function_case{"tan", {0, pi / 4}, {0, 1}, 1e-6}, Function_case{"tanh", {0, 1000}, {0, 1}, 0},
        Function_case{"exp", {0, 1}, {1, 2.718281828459045}, 1e-6},
        Function_case{"log", {1, 0, -1}, {0, -infinity, nan_value}, 0},
        Function_case{"log2", {8, 0.5}, {3, -1}, 0}, Function_case{"log10", {1000, 0.01}, {3, -2}, 1e-6},
        Function_case{"sign", {-0.0, nan_value, -3, 1e-30, 7}, {0, 0, -1, 1, 1}, 0},
        Function_case{"sqr", {3, -1.5}, {9, 2.25}, 0}, Function_case{"sqrt", {-1, 16, 2}, {nan_value, 4, std::sqrt(2.0)}, 1e-7}));

TEST(FunctionCommands, AbsClearsTheSignBit) {
  Runner runner;
  const Run_result r = runner.run("abs", list_of({row({-0.0})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // Since -0.0 == 0.0 holds, comparing values would pass even with the sign kept; only the sign
  // bit tells them apart.
  EXPECT_FALSE(std::signbit(r.images[0][0]));
}

// The in-place values (the command's own pass) and the appended ones (the
// library's copy) are the same function of the value, bit for bit.
TEST(FunctionCommands, InPlaceEqualsAppended) {
  Fimage img(64, 1, 1, 1);
  // Gives -11.84 to 11.47 in steps of 0.37, so acos and asin meet inputs on both sides of their
  // domain limits. Subtracting the double 32.0 keeps the unsigned k from wrapping below 32. The
  // first five values are then replaced by special ones.
  for (unsigned int k = 0; k < img.width; ++k) img[k] = static_cast<float>((k - 32.0) * 0.37);
  img[0] = 0;
  img[1] = -0.0f;
  img[2] = std::numeric_limits<float>::quiet_NaN();
  img[3] = std::numeric_limits<float>::infinity();
  img[4] = 1e-30f;
  Runner runner;
  for (const char* name : {"abs", "acos", "asin", "atan", "cos", "cosh", "sin", "sinc", "sinh", "tan", "tanh", "exp",
                           "log", "log2", "log10", "sign", "sqr", "sqrt"}) {
    // For abs the line is "+abs abs[0]". The plus form must run first, while image 0 still holds
    // the input; reversed, the copy would be computed from an already changed image.
    const std::string line = std::string("+") + name + " " + name + "[0]";
    const Run_result r = runner.run(line.c_str(), list_of({img}));
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 2U);
    for (unsigned int k = 0; k < img.width; ++k) {
      const float a = r.images[0][k], b = r.images[1][k];
      // NaN never equals itself, so a pair of NaNs is accepted explicitly, and the sign bits are
      // compared because == treats 0 and -0 as equal.
      EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b)))
          << name << " at " << k << ": " << a << " and " << b;
    }
  }
}

TEST(FunctionCommands, PlusAppendsInSelectionOrder) {
  Runner runner;
  const Run_result r = runner.run("+sign[1,2]", list_of({row({5}), row({-4}), row({0})}), letters(3));
  ASSERT_FALSE(r.is_error) << r.error;
  // The three sources keep 5, -4 and 0; the signs of images 1 and 2, -1 and 0, follow at the end.
  EXPECT_EQ(r.firsts(), (std::vector<float>{5, -4, 0, -1, 0}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "C", "B~", "C~"}));
  EXPECT_TRUE(contains(r.console, "Compute pointwise sign of images [1,2].")) << r.console;
  // -sign is sign; an empty image stays empty, and with '+' is appended empty.
  const Run_result e = runner.run("-sign +sqrt", list_of({Fimage(), row({-1})}));
  ASSERT_FALSE(e.is_error) << e.error;
  ASSERT_EQ(e.images.width, 4U);
  EXPECT_TRUE(e.images[0].is_empty());
  EXPECT_TRUE(e.images[2].is_empty());
  EXPECT_EQ(e.images[1][0], -1);
  EXPECT_TRUE(std::isnan(e.images[3][0]));
}

TEST(FunctionCommands, MessagesAndNoArgument) {
  Runner runner;
  // The following item is not an argument: it runs next.
  Run_result r = runner.run("sqr sqrt", list_of({row({-3})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.firsts(), (std::vector<float>{3}));
  // An empty selection prints the message and changes nothing.
  r = runner.run("sign[]", list_of({row({-3})}));
  // Had the command touched the image, -3 would have become -1.
  EXPECT_EQ(r.firsts(), (std::vector<float>{-3}));
  EXPECT_TRUE(contains(r.console, "Compute pointwise sign of image [].")) << r.console;
  // The dot selects the last image, hence [1] in the message, while the two commands without a
  // selection take both images.
  r = runner.run("sinh. log10 cosh", list_of({row({0}), row({0})}));
  EXPECT_TRUE(contains(r.console, "Compute pointwise hyperpolic sine of image [1].")) << r.console;
  EXPECT_TRUE(contains(r.console, "Compute pointwise base-10 logarithm of images [0,1].")) << r.console;
  EXPECT_TRUE(contains(r.console, "Compute pointwise hyperbolic cosine of images [0,1].")) << r.console;
}

}  // namespace
