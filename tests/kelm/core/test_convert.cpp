// The value conversion between pixel types and the named conversion
// policies, at the values where a plain cast would be undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture.h"
#include "kelm/core/image.h"

using namespace kelm_library;

namespace {
// NaN and the infinities have no integer value, so the tests state an expected result for each
// policy.
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const double inf_ = std::numeric_limits<double>::infinity();
// Powers of two are exact in a double. Each of these is the first value above a range: int ends at
// p31 - 1, int64 at p63 - 1 and uint64 at p64 - 1.
const double p31 = 2147483648.0, p63 = 9223372036854775808.0, p64 = 18446744073709551616.0;

// Converts one float value through the converting image constructor, the
// path the library uses.
template<typename T> T via_image(float v) {
  // The parameter is a float, so a literal is rounded to float before the conversion under test
  // sees it.
  const Kelm<float> src(1, 1, 1, 1, v);
  const Kelm<T> dst(src);
  return dst[0];
}
}  // namespace

TEST(Convert, FloatingToIntegerTable) {
  const double m31 = -p31;
  const struct {
    // Each row gives one input and the result for each target type. In range, the value is
    // truncated and then wrapped: -2.9 becomes -2, which is 4294967294 as unsigned int and 254 as
    // unsigned char. Out of range, int and int64 give their minimum. The unsigned int results are
    // the low 32 bits of the int64 column, hence 0 for p63, and the two narrow columns are the low
    // bits of the int one.
    double v;
    long long to_int;             // int
    unsigned int to_uint;         // unsigned int
    long long to_int64;           // int64
    unsigned long long to_uint64; // uint64
    int to_uchar, to_short;
  } cases[] = {
    {2.9, 2, 2u, 2, 2ull, 2, 2},
    {-2.9, -2, 4294967294u, -2, 18446744073709551614ull, 254, -2},
    {p31, -2147483648LL, 2147483648u, 2147483648LL, 2147483648ull, 0, 0},
    {m31, -2147483648LL, 2147483648u, -2147483648LL, 18446744071562067968ull, 0, 0},
    {p63, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 9223372036854775808ull, 0, 0},
    {-p63, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 9223372036854775808ull, 0, 0},
    {p64, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 0ull, 0, 0},
    {inf_, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 0ull, 0, 0},
    {-inf_, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 9223372036854775808ull, 0, 0},
    {nan_, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 0ull, 0, 0},
    {1e19, -2147483648LL, 0u, std::numeric_limits<long long>::min(), 10000000000000000000ull, 0, 0},
    {-1.0, -1, 4294967295u, -1, 18446744073709551615ull, 255, -1},
  };
  // The value is streamed into each message because it tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(kelm::cast<int>(c.v), c.to_int) << c.v;
    EXPECT_EQ(kelm::cast<unsigned int>(c.v), c.to_uint) << c.v;
    EXPECT_EQ(kelm::cast<int64>(c.v), c.to_int64) << c.v;
    EXPECT_EQ(kelm::cast<uint64>(c.v), c.to_uint64) << c.v;
    EXPECT_EQ(kelm::cast<unsigned char>(c.v), c.to_uchar) << c.v;
    EXPECT_EQ(kelm::cast<short>(c.v), c.to_short) << c.v;
  }
}

TEST(Convert, ImageConversionsOfTheTable) {
  // 300.7 truncates to 300, and 300 - 256 = 44. In the same way 70000 - 65536 = 4464, and 40000 as
  // a short is 40000 - 65536 = -25536.
  EXPECT_EQ(via_image<unsigned char>(300.7f), 44);
  EXPECT_EQ(via_image<unsigned char>(-1.0f), 255);
  // Truncation goes toward zero before any wrapping, so -0.9 gives 0 and not 255.
  EXPECT_EQ(via_image<unsigned char>(-0.9f), 0);
  EXPECT_EQ(via_image<unsigned char>(3e9f), 0);
  EXPECT_EQ(via_image<unsigned char>(std::nanf("")), 0);
  EXPECT_EQ(via_image<unsigned short>(70000.0f), 4464);
  EXPECT_EQ(via_image<unsigned short>(-1.5f), 65535);
  EXPECT_EQ(via_image<short>(40000.0f), -25536);
  EXPECT_EQ(via_image<int>(1e10f), std::numeric_limits<int>::min());
  EXPECT_EQ(via_image<unsigned int>(5e9f), static_cast<unsigned int>(5000000000ULL - 4294967296ULL));
  EXPECT_EQ(via_image<unsigned int>(1e20f), 0u);
  // 1e19 isn't exact in a float, so the expected value is taken from the rounded float and not
  // written as a decimal.
  EXPECT_EQ(via_image<uint64>(1e19f), static_cast<uint64>(1e19f));
  EXPECT_EQ(via_image<char>(300.7f), 44);
  EXPECT_EQ(via_image<char>(-1.5f), -1);
  // Conversion to bool tests against zero; truncating first would turn 0.5 into false.
  EXPECT_TRUE(via_image<bool>(0.5f));

  // With a double source, -1 wraps to the largest uint64, while 2e19 lies above p64 and gives 0.
  const Kelm<double> d(3, 1, 1, 1, {-1.0, 2e19, 0.1});
  const Kelm<uint64> du(d);
  EXPECT_EQ(du[0], 18446744073709551615ull);
  EXPECT_EQ(du[1], 0ull);
  const Kelm<float> df(d);
  EXPECT_EQ(df[2], 0.1f);
  // 1e39 is beyond the largest float, about 3.4e38, and becomes infinity.
  const Kelm<double> big(1, 1, 1, 1, 1e39);
  EXPECT_TRUE(std::isinf(Kelm<float>(big)[0]));
}

TEST(Convert, IntegerConversions) {
  const uint64 umax = 18446744073709551615ull;
  const Kelm<uint64> u(&umax, 1, 1, 1, 1, false);
  EXPECT_EQ(Kelm<float>(u)[0], 18446744073709551616.0f);
  // 2^32 - 1 fits the 53-bit significand of a double, but a float has 24 bits and rounds it up to
  // 2^32.
  const unsigned int u32 = 4294967295u;
  EXPECT_EQ(Kelm<double>(Kelm<unsigned int>(&u32, 1, 1, 1, 1, false))[0], 4294967295.0);
  EXPECT_EQ(Kelm<float>(Kelm<unsigned int>(&u32, 1, 1, 1, 1, false))[0], 4294967296.0f);
  // Both values lie halfway between two floats, and ties go to the even significand: 16777217 goes
  // down to 16777216 and 16777219 up to 16777220.
  const int ints[] = {16777217, 16777219};
  const Kelm<float> fi(Kelm<int>(ints, 2, 1, 1, 1, false));
  EXPECT_EQ(fi[0], 16777216.0f);
  EXPECT_EQ(fi[1], 16777220.0f);
  // char is treated as signed: -1 is widened with its sign, which gives all bits set in each
  // unsigned type and -1.0 in a double.
  const char c[] = {-1, 2, 0};
  const Kelm<char> ci(c, 3, 1, 1, 1, false);
  EXPECT_EQ(Kelm<unsigned int>(ci)[0], 4294967295u);
  EXPECT_EQ(Kelm<unsigned short>(ci)[0], 65535);
  EXPECT_EQ(Kelm<uint64>(ci)[0], umax);
  EXPECT_EQ(Kelm<double>(ci)[0], -1.0);
  // A nonzero value, negative ones included, becomes true, and true converts back to exactly 1.
  const Kelm<bool> bi(ci);
  EXPECT_TRUE(bi[0] && bi[1] && !bi[2]);
  const Kelm<float> fb(bi);
  EXPECT_EQ(fb[0], 1.0f);
  EXPECT_EQ(fb[2], 0.0f);
  // 200 - 256 = -56.
  const unsigned char uc = 200;
  EXPECT_EQ(Kelm<char>(Kelm<unsigned char>(&uc, 1, 1, 1, 1, false))[0], -56);
  const int minus1 = -1;
  EXPECT_EQ(Kelm<unsigned int>(Kelm<int>(&minus1, 1, 1, 1, 1, false))[0], 4294967295u);
  const unsigned short us = 65535;
  EXPECT_EQ(Kelm<char>(Kelm<unsigned short>(&us, 1, 1, 1, 1, false))[0], -1);
}

TEST(Convert, SaturatingAndWrappingPolicies) {
  // Saturation clamps to the ends of the target range, the infinities included, and sends NaN to
  // 0.
  EXPECT_EQ(kelm::cast_saturate<unsigned char>(300.7), 255);
  EXPECT_EQ(kelm::cast_saturate<unsigned char>(-3.0), 0);
  EXPECT_EQ(kelm::cast_saturate<unsigned char>(nan_), 0);
  EXPECT_EQ(kelm::cast_saturate<int>(inf_), std::numeric_limits<int>::max());
  EXPECT_EQ(kelm::cast_saturate<int>(-inf_), std::numeric_limits<int>::min());
  // p63 is just one above the int64 maximum, so this catches a bound test that is off by one.
  EXPECT_EQ(kelm::cast_saturate<int64>(p63), std::numeric_limits<int64>::max());
  EXPECT_EQ(kelm::cast_saturate<uint64>(p64), std::numeric_limits<uint64>::max());
  EXPECT_EQ(kelm::cast_saturate<uint64>(-1.0), 0u);
  EXPECT_EQ(kelm::cast_saturate<short>(-2.9), -2);
  // Integer sources are clamped too. The uint64 maximum below must be compared as a large positive
  // number; read as signed it would be -1.
  EXPECT_EQ(kelm::cast_saturate<unsigned char>(-1), 0);
  EXPECT_EQ(kelm::cast_saturate<unsigned char>(1000), 255);
  EXPECT_EQ(kelm::cast_saturate<int>(18446744073709551615ull), std::numeric_limits<int>::max());

  EXPECT_EQ(kelm::cast_wrap<unsigned char>(300.7), 44);
  EXPECT_EQ(kelm::cast_wrap<unsigned char>(-1.0), 255);
  EXPECT_EQ(kelm::cast_wrap<int>(p31), std::numeric_limits<int>::min());
  // p31 * 2 + 5 is 2^32 + 5, which leaves 5 modulo 2^32.
  EXPECT_EQ(kelm::cast_wrap<unsigned int>(p31 * 2 + 5), 5u);
  // Doubles just above 2^64 are 4096 apart, so this is the smallest excess that can be written.
  // The negative case below gives 2^64 - 4096.
  EXPECT_EQ(kelm::cast_wrap<uint64>(p64 + 4096.0), 4096u);
  EXPECT_EQ(kelm::cast_wrap<int64>(-p63), std::numeric_limits<int64>::min());
  EXPECT_EQ(kelm::cast_wrap<uint64>(-p64 - 4096.0), 18446744073709547520ull);
  // NaN and infinity have no remainder and give 0 here, where kelm::cast<int> gives the minimum.
  EXPECT_EQ(kelm::cast_wrap<int>(nan_), 0);
  EXPECT_EQ(kelm::cast_wrap<int>(inf_), 0);
}
