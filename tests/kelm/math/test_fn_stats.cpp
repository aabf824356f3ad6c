// Variadic functions: statistics over mixed scalar and vector arguments,
// k-th values and positions with NaN values, medians of every small count
// against a sort, isin(), the norms and vector().
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;

namespace {
// Checks the functions that take any number of arguments, by evaluating short texts and comparing
// with values worked out beforehand. Most scalar cases run twice, once as constants and once with
// the first argument moved into the variable x, so that folding and run time must agree. Medians
// are compared with a sort done in the test itself. A few cases compile a program with mparser and
// look at its records instead of its value.
const double nan_v = std::numeric_limits<double>::quiet_NaN();
}

TEST(MathFnStats, Values) {
  // kth() counts from 1 in sorted order, or from the end when k is negative, and stays within the
  // values: over 3, 5, 9, k=5 gives 9 and k=-9 gives 3. argmin() and argmax() count positions from
  // 0 and keep the first of equal values, whereas argkth() counts k itself as position 0, so the 5
  // in argkth(2,5,3,9) is at 1. variance(1,2,3,4) divides the squared deviations, 5, by 3.
  const struct { const char* text; double value; } cases[] = {
    {"min(3,1,2)", 1}, {"max([1,5,2],4)", 5}, {"sum([1,2,3])", 6}, {"prod(2,[3,4])", 24},
    {"avg(1,2,3,4)", 2.5}, {"mean(1,2,3,4)", 2.5}, {"variance(1,2,3,4)", 5.0 / 3}, {"std(2)", 0},
    {"variance(5)", 0}, {"med(3,1,2)", 2}, {"med(4,1,3,2)", 2.5}, {"med(7)", 7}, {"med(5,9)", 7},
    {"kth(1,5,3,9)", 3}, {"kth(3,5,3,9)", 9}, {"kth(5,5,3,9)", 9}, {"kth(-1,5,3,9)", 9},
    {"kth(0,5,3,9)", 3}, {"kth(2.5,5,3,9)", 9}, {"kth(-3,5,3,9)", 3}, {"kth(-9,5,3,9)", 3},
    {"argkth(2,5,3,9)", 1}, {"argkth(1,5,3,3)", 2}, {"argmin(4,1,1,7)", 1}, {"argmax(4,9,9,1)", 1},
    {"argmin(5)", 0}, {"argmax([1,3],[3,2])", 1}, {"min(1,[5,0],3)", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ev(c.text), c.value) << c.text;
    // The same call with one argument taken from a variable runs its record.
    std::string text = c.text;
    const std::size_t p = text.find('(') + 1;
    // The search stops at the first comma, so a vector argument such as "[1,5,2]" yields only
    // "[1". The bracket test below leaves those cases out.
    const std::size_t q = text.find_first_of(",)", p);
    const std::string first = text.substr(p, q - p);
    if (first.find('[') == std::string::npos) {
      text.replace(p, q - p, "x");
      // x receives the number that was cut out of the text, so the expected value stays the same.
      EXPECT_EQ(ev(text.c_str(), std::stod(first)), c.value) << text;
    }
  }
  // One record of 3 + n rows, whatever the arguments.
  mparser mp("max([1,5,2],x)", "eval", Kelm<float>::const_empty(), nullptr, nullptr, nullptr, false);
  // ASSERT rather than EXPECT, because the next line reads record 1 and needs it to exist.
  ASSERT_EQ(mp.main_code.width, 2U);  // the literal, then the statistics
  EXPECT_EQ(mp.main_code[1].height, 7U);
}

TEST(MathFnStats, NaNValues) {
  // x holds NaN: first or later value.
  const struct { const char* text; double value; } cases[] = {
    {"min(1,2,x)", 1}, {"max(1,x,0)", 1}, {"argmin(3,x,1)", 2}, {"argmax(x,1,2)", 0},
    {"argmin(x,1,2)", 0}, {"kth(1,x,3,2)", 2}, {"kth(-1,x,3,2)", nan_v}, {"argkth(-1,5,x)", 1},
    {"argkth(1,x,3,2)", 3}, {"kth(x,7,3,5)", 3}, {"norm0(0,x,2)", 2}, {"norminf(-7,x,3)", 7},
  };
  for (const auto& c : cases) {
    // A NaN in first place stays the minimum or maximum, while a later one is passed over. kth()
    // ranks NaN last: x, 3, 2 gives 2 for k=1 and NaN for k=-1. norm0() counts NaN as nonzero.
    const double v = ev(c.text, nan_v);
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v)) << c.text;
    else EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(ev("min(x,1,2)", nan_v)));
  EXPECT_TRUE(std::isnan(ev("max(x,1,2)", nan_v)));
  EXPECT_TRUE(std::isnan(ev("min(nan,1)")));
  EXPECT_EQ(ev("min(3,nan,1)"), 1);
}

TEST(MathFnStats, MedianOfEveryCountAgainstASort) {
  // The fixed start value makes each run draw the same numbers, so a failure can be repeated.
  unsigned int state = 12345;
  for (unsigned int n = 1; n <= 16; ++n)
    for (int round = 0; round < 20; ++round) {
      std::vector<double> v(n);
      std::string args;
      for (unsigned int k = 0; k < n; ++k) {
        state = state * 1103515245U + 12345U;
        // Values lie between -20 and 29, a range small enough that duplicates are common in the
        // longer lists.
        v[k] = static_cast<double>((state >> 16) % 50) - 20;
        args += (k ? "," : "") + std::to_string(static_cast<int>(v[k]));
      }
      // Sorting comes after the argument text is built, so med() still receives the values in
      // drawn order.
      std::sort(v.begin(), v.end());
      const double expected = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
      EXPECT_EQ(ev(("med(" + args + ")").c_str()), expected) << args;
      // x holds 1e9, above every drawn value, and adds one to the count. Where the constant call
      // has an odd count this one has an even count, so both median rules are tried for each n,
      // now at run time.
      EXPECT_EQ(ev(("med(x," + args + ")").c_str(), 1e9),
                (n + 1) % 2 ? [&] { std::vector<double> w = v; w.push_back(1e9); std::sort(w.begin(), w.end());
                                    return w[(n + 1) / 2]; }()
                            : [&] { std::vector<double> w = v; w.push_back(1e9); std::sort(w.begin(), w.end());
                                    return (w[(n + 1) / 2 - 1] + w[(n + 1) / 2]) / 2; }())
          << args;
    }
}

TEST(MathFnStats, Errors) {
  EXPECT_NE(error_of("min()").find("Function 'min()': Missing argument"), std::string::npos);
  EXPECT_NE(error_of("sum(1,,2)").find("Function 'sum()': Missing argument"), std::string::npos);
  kelm_library::kelm::Exception_mode_scope quiet(0);
  // kth() with nothing after k: the empty-instance error, folded or not.
  EXPECT_THROW(ev("kth(2)"), kelm_library::KelmInstanceException);
  EXPECT_THROW(ev("kth(x)"), kelm_library::KelmInstanceException);
  EXPECT_THROW(ev("argkth(x)"), kelm_library::KelmInstanceException);
}

TEST(MathFnStats, MembershipNormsAndVectors) {
  const struct { const char* text; double value; } cases[] = {
    {"isin(2,1,2,3)", 1}, {"isin(5,1,2)", 0}, {"isin(1)", 0}, {"isin([2,5],2)", 1}, {"isin([1,2],3)", 0},
    {"norm(3,4)", 5}, {"norm([3,4])", 5}, {"norm1(1,-2,[3,-4])", 10}, {"norminf(1,-5,3)", 5},
    {"norm0(0,1,nan)", 2}, {"norm(-3)", 3}, {"norm0(5)", 1}, {"norm2(1e200,1e200)", std::sqrt(2.0) * 1e200},
    {"norm(2,3,6)", 7}, {"const p=3;normp(1,1)", std::pow(2.0, 1.0 / 3)}, {"norm3(1,1)", std::pow(2.0, 1.0 / 3)},
    {"norm4(0,0)", 0},
  };
  // norm2(1e200,1e200) must stay finite although 1e200 squared exceeds the range of a double.
  // normp takes its exponent from the constant p=3, giving the cube root of 2.
  for (const auto& c : cases) EXPECT_EQ(ev(c.text), c.value) << c.text;
  EXPECT_EQ(ev("norm3(x,1)", 1), std::pow(2.0, 1.0 / 3));
  mparser mp("norm(x)", "eval", Kelm<float>::const_empty(), nullptr, nullptr, nullptr, false);
  // The norm of one scalar compiles to a single absolute-value record.
  EXPECT_EQ(routines(mp), (std::vector<mparser::mp_func>{mparser::mp_abs}));
  // x is a position variable and not a constant, so it cannot serve as the exponent in the
  // function name.
  EXPECT_NE(error_of("normx(1)").find("Function 'normP()': Argument (of type 'scalar') is not a positive integer "
                                      "constant"),
            std::string::npos);
  EXPECT_NE(error_of("isin()").find("Function 'isin()': Missing argument"), std::string::npos);

  // With a size in the name, the values repeat until the vector is full, or are cut when there are
  // too many. Without a size, the length is the sum of the argument lengths.
  EXPECT_EQ(evv("vector3(1)"), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(evv("vector4(1,2)"), (std::vector<double>{1, 2, 1, 2}));
  EXPECT_EQ(evv("vector2(1,2,3)"), (std::vector<double>{1, 2}));
  EXPECT_EQ(evv("vector(1,[2,3])"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(evv("vector3()"), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(evv("const n=3;vectorn(4)"), (std::vector<double>{4, 4, 4}));
  EXPECT_NE(error_of("vector0(1)").find("Function 'vector()': Invalid construction of a 0-dimensional vector"),
            std::string::npos);
  EXPECT_NE(error_of("vector()").find("Function 'vector()': Missing argument"), std::string::npos);
}
