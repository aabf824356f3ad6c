// Cubic resize: the Catmull-Rom kernel over four taps limited to the line,
// the double arithmetic with its fixed grouping, and the clamp to the range
// of each pixel type.
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
template<typename T> std::vector<double> grown(const std::vector<double>& v, unsigned int n, unsigned int bc,
                                               char axis = 'x') {
  const Kelm<T> src = line<T>(v, axis);
  const unsigned int s[4] = { axis == 'x' ? n : 1, axis == 'y' ? n : 1, axis == 'z' ? n : 1, axis == 'c' ? n : 1 };
  return values(src.get_resize(s[0], s[1], s[2], s[3], 5, bc, 1, 0.5f, 0, 0.2f));
}
const double F = 3.4028234663852886e38, D = 1.7976931348623157e308;
}  // namespace

TEST(ResizeCubic, SmallTypes) {
  for (const char axis : {'x', 'y', 'z', 'c'}) {
    EXPECT_EQ(grown<float>({0, 100}, 4, 0, axis), (std::vector<double>{0, 29.629629135131836, 70.37036895751953, 100}));
    EXPECT_EQ(grown<unsigned char>({0, 100}, 4, 0, axis), (std::vector<double>{0, 29, 70, 100}));
  }
  for (const unsigned int bc : {1u, 2u, 3u, 9u}) {
    EXPECT_EQ(grown<float>({0, 0, 255, 255}, 8, bc), (std::vector<double>{0, -15.9375, 0, 127.5, 255, 270.9375, 255, 255}));
    EXPECT_EQ(grown<unsigned char>({0, 0, 255, 255}, 8, bc), (std::vector<double>{0, 0, 0, 127, 255, 255, 255, 255}));
  }
  EXPECT_EQ(grown<unsigned char>({10, 20, 30}, 5, 0), (std::vector<double>{10, 14, 20, 25, 30}));
  EXPECT_EQ(grown<short>({-32768, -32768, 32767, 32767}, 8, 1),
            (std::vector<double>{-32768, -32768, -32768, 0, 32767, 32767, 32767, 32767}));
  EXPECT_EQ(grown<unsigned short>({65535, 65535, 0, 0}, 8, 1),
            (std::vector<double>{65535, 65535, 65535, 32767, 0, 0, 0, 0}));
  EXPECT_EQ(grown<char>({-128, -128, 127, 127}, 8, 1), (std::vector<double>{-128, -128, -128, 0, 127, 127, 127, 127}));
  EXPECT_EQ(grown<float>({F, F, -F, -F}, 8, 1), (std::vector<double>{F, F, F, 0, -F, -F, -F, -F}));
}

TEST(ResizeCubic, WideTypes) {
  EXPECT_EQ(grown<int>({0, 0, 100, 100}, 7, 0), (std::vector<double>{0, -6, 0, 50, 100, 106, 100}));
  EXPECT_EQ(grown<unsigned int>({0, 0, 100, 100}, 7, 0), (std::vector<double>{0, 0, 0, 50, 100, 106, 100}));
  EXPECT_EQ(grown<int>({0, 0, 100, 100}, 7, 1), (std::vector<double>{0, -6, 9, 75, 107, 100, 100}));
  EXPECT_EQ(grown<int>({10, 255}, 8, 0), (std::vector<double>{10, 34, 69, 110, 154, 195, 230, 254}));
  EXPECT_EQ(grown<int>({10, 255}, 8, 1), (std::vector<double>{10, 59, 132, 205, 255, 255, 255, 255}));
  const double lo = -2147483648.0, hi = 2147483647.0;
  EXPECT_EQ(grown<int>({lo, hi, hi, lo}, 7, 0), (std::vector<double>{lo, 0, hi, hi, hi, 0, lo}));
  // Overshoots of the unsigned and 64-bit types are limited, never wrapped.
  EXPECT_EQ(grown<unsigned int>({0, 0, 4294967295.0, 4294967295.0}, 8, 1),
            (std::vector<double>{0, 0, 0, 2147483647, 4294967295.0, 4294967295.0, 4294967295.0, 4294967295.0}));
  Kelm<uint64> u(4, 1, 1, 1);
  u[0] = u[1] = 0; u[2] = u[3] = 18446744073709551615ULL;
  const Kelm<uint64> ur = u.get_resize(8, 1, 1, 1, 5, 1);
  EXPECT_EQ(ur[1], 0ULL);
  EXPECT_EQ(ur[3], 9223372036854775808ULL);  // 2^63 exactly: above the signed range, kept
  EXPECT_EQ(ur[5], 18446744073709551615ULL);
  Kelm<int64> s(4, 1, 1, 1);
  s[0] = s[1] = std::numeric_limits<int64>::min(); s[2] = s[3] = std::numeric_limits<int64>::max();
  const Kelm<int64> sr = s.get_resize(8, 1, 1, 1, 5, 1);
  EXPECT_EQ(sr[1], std::numeric_limits<int64>::min());
  EXPECT_EQ(sr[5], std::numeric_limits<int64>::max());
  // An interpolated 2.75 gives 2 and -2.75 gives -2 (truncation).
  EXPECT_EQ(grown<int>({2, 3.5}, 3, 0)[1], 2);
  EXPECT_EQ(grown<int>({-2, -3.5}, 3, 0)[1], -2);
}

TEST(ResizeCubic, NonFiniteDoubles) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN or infinite sample makes every output whose taps include it NaN.
  // Targets 2 to 9 read index 3 among their taps (read positions 1 to 4).
  EXPECT_TRUE(same_values(grown<double>({0, 0, 0, nan, 0, 0, 0, 0}, 15, 0),
                          {0, 0, nan, nan, nan, nan, nan, nan, nan, nan, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(same_values(grown<float>({0, 0, 0, inf, 0, 0, 0, 0}, 15, 0),
                          {0, 0, nan, nan, nan, nan, nan, nan, nan, nan, 0, 0, 0, 0, 0}));
  // A kernel sum that overflows to infinity is stored as the largest double.
  const std::vector<double> big = grown<double>({0, 0, D / 3.5, D / 3.5}, 7, 0);
  EXPECT_EQ(big[3], D);
  for (const double v : big) EXPECT_FALSE(std::isinf(v));
}

TEST(ResizeCubic, PassFrame) {
  // 4x4 to 8x2: cubic along x, area average along y.
  Kelm<int> sq(4, 4, 1, 1);
  for (int k = 0; k < 16; ++k) sq[k] = k * 7 % 13;
  EXPECT_EQ(values(sq.get_resize(8, 2, 1, 1, 5)), values(sq.get_resize(8, 4, 1, 1, 5).get_resize(8, 2, 1, 1, 2)));
  // Growing x then y interpolates the stored x results.
  EXPECT_EQ(values(sq.get_resize(6, 7, 1, 1, 5, 1)), values(sq.get_resize(6, 4, 1, 1, 5, 1).get_resize(6, 7, 1, 1, 5, 1)));
  EXPECT_EQ(values(Kelm<int>(1, 2, 1, 1, 4).get_resize(3, 2, 1, 1, 5)), std::vector<double>(6, 4));
}
