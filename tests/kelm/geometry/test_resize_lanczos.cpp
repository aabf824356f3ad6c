// Lanczos resize: the radius-2 window with single-precision weights, the
// normalised mean in double, taps limited to the line, and the clamp to the
// range of each pixel type.
#include "resize_test_helpers.h"

using namespace kelm_library;
using namespace resize_test;

namespace {
// Resizes a one-line image along the chosen axis in mode 6 and leaves the other three sizes at 1.
// The centering factors differ per axis, so identical expectations on all four axes also show that
// they have no effect here.
template<typename T> std::vector<double> grown(const std::vector<double>& v, unsigned int n, unsigned int bc,
                                               char axis = 'x') {
  const Kelm<T> src = line<T>(v, axis);
  const unsigned int s[4] = { axis == 'x' ? n : 1, axis == 'y' ? n : 1, axis == 'z' ? n : 1, axis == 'c' ? n : 1 };
  return values(src.get_resize(s[0], s[1], s[2], s[3], 6, bc, 0.5f, 1, 0.25f, 0));
}
const double F = 3.4028234663852886e38, D = 1.7976931348623157e308;
}  // namespace

TEST(ResizeLanczos, SmallTypes) {
  for (const char axis : {'x', 'y', 'z', 'c'}) {
    // The step is (3-1)/(5-1) = 0.5. At whole positions the single-precision pi leaves the weight
    // at distance 1 near -1.77e-8 instead of 0, so the normalised mean can land just under 65 and
    // truncate to 64.
    EXPECT_EQ(grown<unsigned char>({65, 65, 65}, 5, 0, axis), (std::vector<double>{64, 65, 64, 65, 64}));
    // At position 0 the neighbour 20 pulls the mean just below 10, hence 9; at position 2 the
    // neighbour 20 pushes it just above 30, hence 30.
    EXPECT_EQ(grown<unsigned char>({10, 20, 30}, 5, 0, axis), (std::vector<double>{9, 14, 20, 25, 30}));
  }
  EXPECT_EQ(grown<char>({-65, -65, -65}, 5, 0), (std::vector<double>{-64, -65, -64, -65, -64}));
  const std::vector<double> f = grown<float>({10, 20, 30}, 5, 0);
  const double want[5] = { 10, 14.375, 20, 25.625, 30 };
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(f[k], want[k], 1e-4);
  const std::vector<double> ramp = grown<float>({0, 100}, 4, 0);
  EXPECT_NEAR(ramp[0], -1.77e-6, 1e-8);
  EXPECT_EQ(ramp[3], 100);
  EXPECT_EQ(grown<unsigned char>({0, 100}, 4, 0)[0], 0);
  EXPECT_EQ(grown<unsigned char>({0, 255}, 8, 0), (std::vector<double>{0, 28, 64, 105, 149, 190, 226, 255}));
  // Any nonzero code steps by old/new = 0.5, and the position stops at the last index, 3. The
  // undershoot and overshoot beside the edge, -15.94 and 270.94, are cut to 0 and 255.
  for (const unsigned int bc : {1u, 2u, 3u, 4294967295u})
    EXPECT_EQ(grown<unsigned char>({0, 0, 255, 255}, 8, bc), (std::vector<double>{0, 0, 0, 127, 255, 255, 255, 255}));
  EXPECT_EQ(grown<unsigned char>({0, 0, 255, 255}, 8, 0), (std::vector<double>{0, 0, 0, 64, 190, 255, 255, 255}));
  const std::vector<double> step = grown<float>({0, 0, 255, 255}, 8, 1);
  const double sw[8] = { 0, -15.94, -4.5e-6, 127.5, 255, 270.94, 255, 255 };
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(step[k], sw[k], 0.01);
  // The middle value is the mean of -32768 and 32767, -0.5, which truncates toward zero.
  EXPECT_EQ(grown<short>({-32768, -32768, 32767, 32767}, 8, 1),
            (std::vector<double>{-32768, -32768, -32768, 0, 32767, 32767, 32767, 32767}));
  EXPECT_EQ(grown<unsigned short>({65535, 65535, 0, 0}, 8, 1),
            (std::vector<double>{65535, 65535, 65535, 32767, 0, 0, 0, 0}));
  EXPECT_EQ(grown<float>({F, F, -F, -F}, 8, 1), (std::vector<double>{F, F, F, 0, -F, -F, -F, -F}));
}

TEST(ResizeLanczos, NonFiniteFloats) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // An infinite tap gives NaN where its weight is exactly 0 (positions 0, 4 and 4.5); elsewhere
  // the sign of the weight decides between F and -F after the clamp. At position 5 the infinity is
  // out of the window.
  EXPECT_TRUE(same_values(grown<float>({0, 0, inf, 0, 0, 0}, 11, 0), {nan, -F, -F, F, F, F, -F, -F, nan, nan, 0}));
  // NaN passes through the clamp, and it spreads to each position whose five taps include index 1,
  // even at weight 0.
  EXPECT_TRUE(same_values(grown<float>({0, nan, 0, 0, 0, 0}, 11, 0), {nan, nan, nan, nan, nan, nan, nan, nan, 0, 0, 0}));
  // A double line at the largest value: sums beyond it are stored as it.
  for (const double v : grown<double>({D, D, D}, 5, 0)) EXPECT_EQ(v, D);
  EXPECT_TRUE(std::isnan(grown<double>({0, nan}, 3, 0)[2]));
}

TEST(ResizeLanczos, WideTypes) {
  EXPECT_EQ(grown<int>({100, 200}, 4, 0), (std::vector<double>{99, 130, 169, 200}));
  const std::vector<double> d = grown<double>({100, 200}, 4, 0);
  EXPECT_NEAR(d[0], 99.9999982, 1e-6);
  EXPECT_NEAR(d[3], 200.0000018, 1e-6);
  EXPECT_LT(d[0], 100);
  EXPECT_GT(d[3], 200);
  // The wider range keeps the overshoot 270; int also keeps -15, which unsigned int cuts to 0.
  EXPECT_EQ(grown<int>({0, 0, 255, 255}, 7, 0), (std::vector<double>{0, -15, 0, 127, 255, 270, 255}));
  EXPECT_EQ(grown<unsigned int>({0, 0, 255, 255}, 7, 0), (std::vector<double>{0, 0, 0, 127, 255, 270, 255}));
  EXPECT_EQ(grown<int>({0, 0, 255, 255}, 7, 1), (std::vector<double>{0, -18, 28, 190, 276, 256, 255}));
  EXPECT_EQ(grown<unsigned int>({0, 0, 255, 255}, 7, 1), (std::vector<double>{0, 0, 28, 190, 276, 256, 255}));
  EXPECT_EQ(grown<int>({10, 255}, 8, 0), (std::vector<double>{9, 37, 72, 111, 153, 192, 227, 255}));
  EXPECT_EQ(grown<int>({10, 255}, 8, 1), (std::vector<double>{9, 62, 132, 202, 255, 255, 255, 255}));
  // The tiny weight becomes visible at this scale: 2147483647 * -1.77e-8 is about -38. At the peak
  // the divisor is slightly below 1, so the quotient exceeds the maximum and must saturate.
  const std::vector<double> top = grown<int>({0, 2147483647, 0}, 5, 0);
  EXPECT_EQ(top[0], -38);
  EXPECT_EQ(top[2], 2147483647);
  EXPECT_EQ(top[4], -38);
  const std::vector<double> utop = grown<unsigned int>({0, 4294967295.0, 0}, 5, 0);
  EXPECT_EQ(utop[0], 0);
  EXPECT_EQ(utop[2], 4294967295.0);
  EXPECT_EQ(utop[4], 0);
  Kelm<uint64> u(3, 1, 1, 1);
  u[0] = u[2] = 0; u[1] = 18446744073709551615ULL;
  const Kelm<uint64> ur = u.get_resize(5, 1, 1, 1, 6);
  EXPECT_EQ(ur[0], 0ULL);
  EXPECT_EQ(ur[2], 18446744073709551615ULL);
  // 4x4 to 8x2: lanczos along x, area average along y.
  Kelm<int> sq(4, 4, 1, 1);
  for (int k = 0; k < 16; ++k) sq[k] = k * 7 % 13;
  // The x pass must come first, with its results already stored as int before averaging, or
  // truncation could give other values.
  EXPECT_EQ(values(sq.get_resize(8, 2, 1, 1, 6)), values(sq.get_resize(8, 4, 1, 1, 6).get_resize(8, 2, 1, 1, 2)));
}
