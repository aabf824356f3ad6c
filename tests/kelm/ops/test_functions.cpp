// One-operand value functions: the mathematical functions, clamping,
// rounding, random filling, scalar powers, running sums, normalisation and
// the norms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/random.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();

Kelm<float> row(std::vector<float> v) { return Kelm<float>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false); }
std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }
// NaN differs from itself under ==, so two NaNs are matched explicitly. +0 and -0 compare equal
// here, which is why tests that care about the sign of zero use signbit.
bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(Functions, ValueFunctions) {
  const float pi = static_cast<float>(3.14159265358979323846);
  const Kelm<float> in = row({0, pi, -2.5f, 0.5f});
  // In double, rounded to float.
  for (unsigned int k = 0; k < 4; ++k) {
    // Widening first matters: the expected value is computed in double and rounded once, and the
    // results must equal it exactly.
    const double v = in[k];
    EXPECT_EQ(in.get_cos()[k], static_cast<float>(std::cos(v)));
    EXPECT_EQ(in.get_tan()[k], static_cast<float>(std::tan(v)));
    EXPECT_EQ(in.get_atan()[k], static_cast<float>(std::atan(v)));
    EXPECT_EQ(in.get_sinh()[k], static_cast<float>(std::sinh(v)));
    EXPECT_EQ(in.get_exp()[k], static_cast<float>(std::exp(v)));
    // The base-2 logarithm is the natural one divided by ln 2. The input 0 gives minus infinity
    // and -2.5 gives NaN, so plain equality would not do.
    EXPECT_TRUE(same_value(in.get_log2()[k], static_cast<float>(std::log(v) / 0.6931471805599453)));
  }
  // sinc is sin(v) / v with the value 1 at 0, where the quotient would be 0 / 0. The float pi is
  // not exactly pi, so its result is tiny rather than 0.
  EXPECT_EQ(values(in.get_sinc()), (std::vector<float>{1, static_cast<float>(std::sin(double(pi)) / double(pi)),
                                                       static_cast<float>(std::sin(-2.5) / -2.5),
                                                       static_cast<float>(std::sin(0.5) / 0.5)}));
  EXPECT_TRUE(std::isnan(row({nan_value}).get_sinc()[0]));
  // Both -0 and NaN have sign 0.
  EXPECT_EQ(values(row({-0.0f, nan_value, -3, 2}).get_sign()), (std::vector<float>{0, 0, -1, 1}));
  // -0 equals 0 under ==, so only signbit shows that the absolute value cleared the sign.
  const Kelm<float> a = row({-0.0f, -2}).get_abs();
  EXPECT_FALSE(std::signbit(a[0]));
  EXPECT_EQ(a[1], 2.0f);
  EXPECT_EQ(values(row({2, -3}).get_sqr()), (std::vector<float>{4, 9}));
  const Kelm<float> s = row({4, -1}).get_sqrt();
  EXPECT_EQ(s[0], 2.0f);
  EXPECT_TRUE(std::isnan(s[1]));
  const Kelm<float> l = row({0, -1, 100}).get_log10();
  EXPECT_EQ(l[0], -inf_value);
  EXPECT_TRUE(std::isnan(l[1]));
  EXPECT_EQ(l[2], 2.0f);
  EXPECT_TRUE(std::isnan(row({2}).get_acos()[0]) && std::isnan(row({-2}).get_asin()[0]));
  // get_ forms leave the source alone.
  EXPECT_EQ(in[2], -2.5f);
}

TEST(Functions, CutAndRound) {
  // The bounds come in reverse order and must be sorted: 0 rises to 1, 3 stays and 9 drops to 5.
  // NaN is neither below nor above a bound and passes through.
  const Kelm<float> c = row({0, 3, 9, nan_value}).get_cut(5, 1);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 3.0f);
  EXPECT_EQ(c[2], 5.0f);
  EXPECT_TRUE(std::isnan(c[3]));

  // x is the step. Type 0 goes to the nearest multiple with halves upward, so -2.5 gives -2 and
  // -15 by 10 gives -10. Type 1 goes up; -1 and 5 go down. For 1.24 by 0.5, 2.48 steps become 2,
  // giving 1. A step of 0 or below leaves the value alone.
  const struct { float v; double x; int type; float expected; } cases[] = {
    {2.5f, 1, 0, 3}, {-2.5f, 1, 0, -2}, {2.2f, 1, 1, 3}, {2.7f, 1, 5, 2}, {-2.2f, 1, -1, -3},
    {1.24f, 0.5, 0, 1}, {1.25f, 0.5, 0, 1.5f}, {11, 10, 1, 20}, {19, 10, -1, 10}, {15, 10, 0, 20},
    {14.9f, 10, 0, 10}, {-15, 10, 0, -10}, {7, 0, 0, 7}, {7.3f, -2, 1, 7.3f},
  };
  for (const auto& k : cases)
    EXPECT_EQ(row({k.v}).get_round(k.x, k.type)[0], k.expected) << k.v << " " << k.x << " " << k.type;
  EXPECT_EQ(row({1.3f}).get_round(std::nan(""), 0)[0], 1.3f);
}

TEST(Functions, SeededRandomValues) {
  const Kelm<float> shape(3, 2, 1, 2, 0.0f);
  // Setting the seed again before the second fill restarts the sequence, so both images must
  // receive the same draws.
  kelm::_rand(1234, true);
  const Kelm<float> a = shape.get_rand(-1, 3);
  kelm::_rand(1234, true);
  const Kelm<float> b = shape.get_rand(-1, 3);
  EXPECT_EQ(values(a), values(b));
  // One draw per value, in storage order: (r / 16777215) * d + min.
  kelm::_rand(1234, true);
  for (unsigned int k = 0; k < a.size(); ++k) {
    const double r = kelm::_rand();
    // The factor 4 is the span 3 - (-1): a draw of 0 gives -1 and a draw of 16777215 gives 3.
    EXPECT_EQ(a[k], static_cast<float>((r / 16777215) * 4.0 + -1.0)) << k;
  }
  // The span is taken in double: 16777215 - (-16777216) has no float form.
  kelm::_rand(99, true);
  const Kelm<float> wide = shape.get_rand(-16777216, 16777215);
  kelm::_rand(99, true);
  for (unsigned int k = 0; k < wide.size(); ++k) {
    const double r = kelm::_rand();
    // 33554431 is 2^25 - 1 and needs 25 bits, one more than a float holds; a float span would
    // become 33554432 and shift some results.
    EXPECT_EQ(wide[k], static_cast<float>((r / 16777215) * 33554431.0 - 16777216.0)) << k;
  }
  // With equal bounds the span is 0, so each value is the bound itself.
  const Kelm<float> c = shape.get_rand(2, 2);
  EXPECT_EQ(values(c), std::vector<float>(12, 2.0f));
  EXPECT_TRUE(Kelm<float>().get_rand(0, 1).is_empty());
}

TEST(Functions, ScalarPowers) {
  // Exponent 0 gives 1 even for NaN and infinity. Negative exponents take the reciprocal, so 2^-4
  // is 0.0625 and 0^-1 is infinity. A negative base works with whole exponents, as (-2)^3 = -8,
  // but gives NaN for 1/3, which is not a whole number.
  const struct { float v; double p; float expected; } cases[] = {
    {nan_value, 0, 1}, {0, 0, 1}, {inf_value, 0, 1}, {16, 0.25, 2}, {4, -0.5, 0.5f}, {4, 2.5, 32},
    {0, -1, inf_value}, {-2, 3, -8}, {2, -4, 0.0625f}, {2, -3, 0.125f}, {-3, -2, 1.0f / 9}, {3, 4, 81},
    {9, 0.5, 3}, {1.5f, 1, 1.5f}, {-8, 1.0 / 3, nan_value}, {2, 10, 1024},
  };
  for (const auto& c : cases) {
    Kelm<float> img = row({c.v});
    img.pow(c.p);
    EXPECT_TRUE(same_value(img[0], c.expected)) << c.v << "^" << c.p << " gives " << img[0];
  }
  Kelm<float> e;
  EXPECT_TRUE(e.pow(2).is_empty());
}

TEST(Functions, RunningSums) {
  Kelm<float> a = row({1, 2, 3});
  a.cumulate('X');
  EXPECT_EQ(values(a), (std::vector<float>{1, 3, 6}));
  // 2 x 2 x 1 x 2: rows (1,2), (3,4) in channel 0 and (5,6), (7,8) in channel 1.
  const Kelm<float> b(2, 2, 1, 2, { 1, 2, 3, 4, 5, 6, 7, 8 });
  // Along y each channel is summed on its own: (1,2), (3,4) becomes (1,2), (4,6). Along c, channel
  // 1 adds the value of channel 0 at the same pixel, as in 5 + 1 = 6.
  EXPECT_EQ(values(Kelm<float>(b).cumulate('y')), (std::vector<float>{1, 2, 4, 6, 5, 6, 12, 14}));
  EXPECT_EQ(values(Kelm<float>(b).cumulate('c')), (std::vector<float>{1, 2, 3, 4, 6, 8, 10, 12}));
  // With a depth of 1 there is nothing to add along z.
  EXPECT_EQ(values(Kelm<float>(b).cumulate('z')), values(b));
  // A letter that names no axis acts like 0: one running sum through the whole buffer, across rows
  // and channels.
  EXPECT_EQ(values(Kelm<float>(b).cumulate('w')), (std::vector<float>{1, 3, 6, 10, 15, 21, 28, 36}));
  EXPECT_EQ(values(Kelm<float>(b).cumulate(0)), (std::vector<float>{1, 3, 6, 10, 15, 21, 28, 36}));
  // Summed-area table along x then y.
  EXPECT_EQ(values(b.get_cumulate("xy")), (std::vector<float>{1, 3, 4, 10, 5, 11, 12, 26}));
  EXPECT_EQ(values(b.get_cumulate("")), values(b));
  // The accumulator starts at +0: a leading -0 becomes +0 along every axis.
  for (const char axis : { 'x', 'y', 'c', '\0' }) {
    Kelm<float> z(1, 2, 1, 1, -0.0f);
    z.cumulate(axis);
    // -0 == 0 holds, so the sign bit has to be tested directly.
    EXPECT_FALSE(std::signbit(z[0])) << axis;
  }
}

TEST(Functions, Normalize) {
  // A constant image has no span to divide by. With the bounds passed as 255, 0 it is filled with
  // 255.
  Kelm<float> c(3, 1, 1, 1, 7.0f);
  c.normalize(255, 0);
  EXPECT_EQ(values(c), (std::vector<float>{255, 255, 255}));
  Kelm<float> a = row({0, 5, 10});
  a.normalize(0, 1);
  EXPECT_EQ(values(a), (std::vector<float>{0, 0.5f, 1}));
  a = row({0, 5, 10});
  // Reversed bounds are put in order, so the smallest value still maps to -20; 5 lies halfway and
  // gives 0.5 * 40 - 20 = 0.
  a.normalize(20, -20);
  EXPECT_EQ(values(a), (std::vector<float>{-20, 0, 20}));
  // Already spanning exactly [lo, hi]: bit for bit unchanged.
  const std::vector<float> exact = {0.1f, 0.3f, 0.7f, 0.2f};
  Kelm<float> b = row(exact);
  // Scaling by a factor of 1 could still change the last bit of a value through rounding, so an
  // image already in range has to be left alone.
  b.normalize(0.7f, 0.1f);
  EXPECT_EQ(values(b), exact);
  Kelm<float> e;
  EXPECT_TRUE(e.normalize(0, 1).is_empty());
}

TEST(Functions, Norms) {
  const Kelm<float> p(1, 1, 1, 3, { 3, 0, -4 });
  // Type 0 counts the nonzero channels, 1 adds the absolute values, 2 is the Euclidean length, -1
  // takes the largest absolute value, and 3 is the cube root of 27 + 0 + 64.
  EXPECT_EQ(p.get_norm(0)[0], 2.0f);
  EXPECT_EQ(p.get_norm(1)[0], 7.0f);
  EXPECT_EQ(p.get_norm(2)[0], 5.0f);
  EXPECT_EQ(p.get_norm(-1)[0], 4.0f);
  EXPECT_EQ(p.get_norm(3)[0], std::pow(27.0f + 0.0f + 64.0f, 1.0f / 3));
  // Per pixel over the channels; the result has one channel.
  const Kelm<float> two(2, 1, 1, 2, { 1, nan_value, -2, 0 });
  // Channels are stored one after the other, so the first pixel is (1, -2) and the second is (NaN,
  // 0).
  const Kelm<float> n0 = two.get_norm(0), nm = two.get_norm(-1);
  EXPECT_EQ(n0.spectrum, 1u);
  EXPECT_EQ(values(n0), (std::vector<float>{2, 1}));  // NaN counts as not 0
  EXPECT_EQ(values(nm), (std::vector<float>{2, 0}));  // NaN passed over
  const Kelm<float> one = row({-3, 0, 2});
  // With one channel, the Euclidean norm is just the absolute value of each pixel.
  EXPECT_EQ(values(one.get_norm(2)), (std::vector<float>{3, 0, 2}));
  EXPECT_EQ(values(one.get_norm(0)), (std::vector<float>{1, 0, 1}));
  EXPECT_TRUE(Kelm<float>().get_norm(2).is_empty());

  const Kelm<float> v = row({3, -4});
  // magnitude gives one number for the whole image, where get_norm gives one per pixel.
  EXPECT_EQ(v.magnitude(1), 7.0);
  EXPECT_EQ(v.magnitude(-1), 4.0);
  EXPECT_EQ(v.magnitude(2), 5.0);
  kelm_test::Message_capture quiet(0);
  // Comparing the text needs a caught exception; FAIL reports the case where nothing is thrown. In
  // the expected text, (nil) is how glibc prints a null pointer.
  try {
    Kelm<float>().magnitude(2);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::magnitude(): Empty instance.");
  }
}
