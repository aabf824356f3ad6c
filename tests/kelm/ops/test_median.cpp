// Median and k-th smallest value: the networks checked exhaustively by the
// 0-1 principle, the selection against std::nth_element (NaN included),
// and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/ops/median.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

// Medians and ranked values of one-row images are compared with results known in advance or taken
// from std::nth_element. The helper row turns a vector into such an image; its vector is gone when
// it returns, so the image must hold its own values. The tests go from exhaustive inputs for the
// fixed sizes, through small examples and seeded random images, to the calls that must throw. NaN
// counts as larger than every number throughout, which nan_last states for the reference.
template<typename T> Kelm<T> row(std::vector<T> v) {
  return Kelm<T>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false);
}
// NaN after every number.
bool nan_last(float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

// A network of minimum and maximum steps that is right for all inputs of zeros and ones is right
// for all numbers, so 2^13 = 8192 inputs are enough for the largest size.
TEST(Median, NetworksByTheZeroOnePrinciple) {
  // Every 0/1 input of each network size: the median is 1 exactly when
  // ones are the majority.
  for (const unsigned int m : { 3u, 5u, 7u, 9u, 13u })
    for (unsigned int bits = 0; bits < (1u << m); ++bits) {
      std::vector<float> v(m);
      unsigned int ones = 0;
      // Stores bit k in v[k] and counts it in one step: for m = 3 and bits = 5, v is 1, 0, 1 and
      // ones is 2, which is more than 3 / 2 = 1, so the median is 1.
      for (unsigned int k = 0; k < m; ++k) ones += (v[k] = static_cast<float>((bits >> k) & 1)) != 0;
      const float expected = ones > m / 2 ? 1.0f : 0.0f;
      ASSERT_EQ(row(v).median(), expected) << m << " " << bits;
      ASSERT_EQ(row(std::vector<double>(v.begin(), v.end())).median(), expected) << m << " " << bits;
      if (m == 9) {
        ASSERT_EQ(kelm::median_of_9(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]), expected);
        const std::vector<double> d(v.begin(), v.end());
        ASSERT_EQ(kelm::median_of_9(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]), expected);
      }
      if (m == 13) {
        ASSERT_EQ(kelm::median_of_13(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]),
                  expected);
        const std::vector<double> d(v.begin(), v.end());
        ASSERT_EQ(kelm::median_of_13(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12]),
                  expected);
      }
    }
  // Every permutation of 1..9 gives 5.
  std::vector<float> p = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
  // next_permutation stops at the last order, so p must start sorted for the loop to visit all 9!
  // orders.
  do {
    ASSERT_EQ(kelm::median_of_9(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]), 5.0f);
  } while (std::next_permutation(p.begin(), p.end()));
}

TEST(Median, Examples) {
  EXPECT_EQ(row<float>({7}).median(), 7.0f);
  EXPECT_EQ(row<float>({1, 4}).median(), 2.5f);
  // An even count gives the mean of the two middle values, here (2 + 3) / 2.
  EXPECT_EQ(row<float>({4, 1, 3, 2}).median(), 2.5f);
  EXPECT_EQ(row<float>({5, 5, 5, 1, 9}).median(), 5.0f);
  EXPECT_EQ(row<double>({9, 8, 7, 6, 5, 4, 3, 2, 1}).median(), 5.0);
  std::mt19937 gen(1);
  std::vector<float> thirteen(13), fourteen(14);
  for (unsigned int k = 0; k < 13; ++k) thirteen[k] = static_cast<float>(k);
  for (unsigned int k = 0; k < 14; ++k) fourteen[k] = static_cast<float>(k + 1);
  for (unsigned int t = 0; t < 20; ++t) {
    std::shuffle(thirteen.begin(), thirteen.end(), gen);
    std::shuffle(fourteen.begin(), fourteen.end(), gen);
    EXPECT_EQ(row(thirteen).median(), 6.0f);
    EXPECT_EQ(row(fourteen).median(), 7.5f);
  }
  const Kelm<float> twos = row<float>({2, 2, 2, 2});
  for (unsigned long k = 0; k < 4; ++k) EXPECT_EQ(twos.kth_smallest(k), 2.0f);
  // NaN orders last, in the networks and in the selection alike.
  const float nan_value = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(row<float>({1, nan_value, 3}).median(), 3.0f);
  EXPECT_EQ(row<float>({nan_value, 4, nan_value, 1, 2}).median(), 4.0f);
  // In order this is 0, 1, 2, 4, NaN, NaN, so the middle pair is 2 and 4, and no NaN enters the
  // mean.
  EXPECT_EQ(row<float>({nan_value, 4, nan_value, 1, 2, 0}).median(), 3.0f);
}

TEST(Median, SelectionMatchesNthElement) {
  std::mt19937 gen(9);
  const float nan_value = std::numeric_limits<float>::quiet_NaN();
  for (unsigned int t = 0; t < 300; ++t) {
    const unsigned int n = 1 + gen() % 200;
    std::vector<float> v(n);
    const unsigned int range = 1 + gen() % 40;  // small ranges give many ties
    for (float& x : v) x = gen() % 16 == 0 ? nan_value : static_cast<float>(gen() % range);
    const Kelm<float> img = row(v);
    // The two ends and one rank between them; every rank stays below n, and for n = 1 all three
    // are 0.
    for (const unsigned long k : { 0ul, static_cast<unsigned long>(n - 1), static_cast<unsigned long>(gen() % n) }) {
      std::vector<float> s = v;
      // nth_element reorders s, so each rank starts from a new copy of v. A plain < is no valid
      // ordering once NaN is present, which is why nan_last is passed.
      std::nth_element(s.begin(), s.begin() + k, s.end(), nan_last);
      const float got = img.kth_smallest(k);
      // NaN equals nothing, itself included, so a NaN result needs its own test.
      ASSERT_TRUE(got == s[k] || (std::isnan(got) && std::isnan(s[k]))) << n << " " << k;
    }
    // The image itself is left unchanged.
    for (unsigned int k = 0; k < n; ++k) ASSERT_TRUE(img[k] == v[k] || (std::isnan(img[k]) && std::isnan(v[k])));
  }
  // Adversarial orders terminate and select correctly.
  std::vector<double> up(5000);
  for (unsigned int k = 0; k < up.size(); ++k) up[k] = k;
  // Each value equals its rank, so the k-th smallest is k itself.
  EXPECT_EQ(row(up).kth_smallest(1234), 1234.0);
  std::reverse(up.begin(), up.end());
  EXPECT_EQ(row(up).kth_smallest(4999), 4999.0);
  EXPECT_EQ(row(up).median(), 2499.5);
}

TEST(Median, Failures) {
  kelm_test::Message_capture quiet(0);
  try {
    Kelm<float>().median();
    // Reached only if the call returns without throwing; an exception of another type is not
    // caught here and fails the test as well.
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::median(): Empty instance.");
  }
  try {
    Kelm<double>().kth_smallest(0);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,0,0,(nil),non-shared)] Kelm<double>::kth_smallest(): Empty instance.");
  }
  // An index out of range is refused, never read.
  const Kelm<float> img = row<float>({3, 1, 2});
  EXPECT_THROW(img.kth_smallest(3), KelmArgumentException);
  // The largest index catches a range check that adds 1 to k, since that sum would wrap to 0.
  EXPECT_THROW(img.kth_smallest(~0ul), KelmArgumentException);
  EXPECT_EQ(img.kth_smallest(2), 3.0f);
}
