// Shifting: the worked rows of the whole-pixel and sub-pixel paths, the
// choice between them, sharing and the failure of the periodic temporary.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/geometry/bilinear_reference.h"

using namespace kelm_library;

namespace {

template<typename T> std::vector<T> values(const Kelm<T>& img) { return std::vector<T>(img.begin(), img.end()); }

}  // namespace

TEST(Shift, WholePixelRows) {
  const Kelm<float> row(5, 1, 1, 1, { 1, 2, 3, 4, 5 });  // a b c d e
  const struct {
    int dx;
    unsigned int bc;
    std::vector<float> expected;
  } cases[] = {
    { -2, 0, { 3, 4, 5, 0, 0 } }, { 2, 0, { 0, 0, 1, 2, 3 } }, { 7, 0, { 0, 0, 0, 0, 0 } },
    { -2, 1, { 3, 4, 5, 5, 5 } }, { 2, 1, { 1, 1, 1, 2, 3 } }, { 7, 1, { 1, 1, 1, 1, 1 } },
    { -2, 2, { 3, 4, 5, 1, 2 } }, { 2, 2, { 4, 5, 1, 2, 3 } }, { 7, 2, { 4, 5, 1, 2, 3 } },
    { -2, 3, { 3, 4, 5, 5, 4 } }, { 2, 3, { 2, 1, 1, 2, 3 } }, { 7, 3, { 4, 5, 5, 4, 3 } },
    { 2, 7, { 0, 0, 1, 2, 3 } },
  };
  for (const auto& c : cases) {
    EXPECT_EQ(values(row.get_shift(static_cast<float>(c.dx), 0, 0, 0, c.bc, false)), c.expected) << c.dx << " " << c.bc;
    Kelm<float> img(row, false);
    img.shift(c.dx, 0, 0, 0, c.bc);
    EXPECT_EQ(values(img), c.expected) << c.dx << " " << c.bc;
  }
  const Kelm<double> d(4, 1, 1, 1, 0.0);
  for (unsigned int bc = 0; bc < 4; ++bc) {
    Kelm<double> r(4, 1, 1, 1);
    for (int i = 0; i < 4; ++i) r[i] = i + 1;
    r.shift(1, 0, 0, 0, bc);
    const std::vector<double> expected[4] = { { 0, 1, 2, 3 }, { 1, 1, 2, 3 }, { 4, 1, 2, 3 }, { 1, 1, 2, 3 } };
    EXPECT_EQ(values(r), expected[bc]) << bc;
  }
  // Offsets whose negation leaves 32 bits (mirror reference worked by hand).
  Kelm<float> far(row, false);
  far.shift(-2147483647 - 1, 0, 0, 0, 3);
  EXPECT_EQ(values(far), (std::vector<float>{ 2, 1, 1, 2, 3 }));
  Kelm<float> far1(row, false);
  far1.shift(2147483647, 0, 0, 0, 1);
  EXPECT_EQ(values(far1), (std::vector<float>{ 1, 1, 1, 1, 1 }));
}

TEST(Shift, AxesTogether) {
  // Nearest edge, width 1: x changes nothing, the rows still move down.
  Kelm<float> col(1, 3, 1, 1, { 1, 2, 3 });
  col.shift(3, 1, 0, 0, 1);
  EXPECT_EQ(values(col), (std::vector<float>{ 1, 1, 2 }));
  // Periodic by the width and two rows.
  Kelm<float> img(2, 3, 1, 1, { 1, 2, 3, 4, 5, 6 });
  img.shift(2, 2, 0, 0, 2);
  EXPECT_EQ(values(img), (std::vector<float>{ 3, 4, 5, 6, 1, 2 }));
  // Zero with |dx| >= width: all zero whatever the others.
  Kelm<float> z(2, 3, 2, 2, 5.0f);
  z.shift(-2, 1, 0, 1, 0);
  for (float v : z) EXPECT_EQ(v, 0.0f);
  // Slices and channels, periodic.
  Kelm<int> sc(1, 1, 3, 2);
  for (int i = 0; i < 6; ++i) sc[i] = i;
  Kelm<double> sd(1, 1, 3, 2);
  for (int i = 0; i < 6; ++i) sd[i] = i;
  sd.shift(0, 0, 1, 1, 2);
  EXPECT_EQ(values(sd), (std::vector<double>{ 5, 3, 4, 2, 0, 1 }));
  // A shared image shifts inside its buffer and stays shared.
  float buf[4] = { 1, 2, 3, 4 };
  Kelm<float> view(buf, 4, 1, 1, 1, true);
  view.shift(1.0f, 0, 0, 0, 2, false);
  EXPECT_TRUE(view.is_shared);
  EXPECT_EQ(buf[0], 4.0f);
  view.shift(0.5f, 0, 0, 0, 1, true);
  EXPECT_EQ(view.data, buf);
  EXPECT_EQ(buf[1], 2.5f);
  const Kelm<float> got = view.get_shift(0, 0, 0, 0, 0, false);
  EXPECT_FALSE(got.is_shared);
  EXPECT_NE(got.data, buf);
  // The mirror code replaces the buffer even for zero offsets.
  Kelm<float> own(3, 1, 1, 1, { 1, 2, 3 });
  const float* const before = own.data;
  own.shift(0, 0, 0, 0, 3);
  EXPECT_NE(own.data, before);
  EXPECT_EQ(values(own), (std::vector<float>{ 1, 2, 3 }));
  // Empty images.
  EXPECT_TRUE(Kelm<float>().get_shift(1, 2, 3, 4, 1, true).is_empty());
  Kelm<float> none;
  none.shift(1.5f, 0, 0, 0, 0, true);
  EXPECT_TRUE(none.is_empty());
}

TEST(Shift, RoundingAndSubPixel) {
  const Kelm<float> row(6, 1, 1, 1, { 1, 2, 3, 4, 5, 6 });
  EXPECT_EQ(values(row.get_shift(2.5f, 0, 0, 0, 0, false)), (std::vector<float>{ 0, 0, 0, 1, 2, 3 }));
  EXPECT_EQ(values(row.get_shift(-2.5f, 0, 0, 0, 0, false)), (std::vector<float>{ 3, 4, 5, 6, 0, 0 }));
  Kelm<float> plane(3, 3, 1, 1);
  for (int i = 0; i < 9; ++i) plane[i] = static_cast<float>(i * i);
  EXPECT_EQ(values(plane.get_shift(3, -1, 0, 0, 1, true)), values(plane.get_shift(3, -1, 0, 0, 1, false)));

  const Kelm<float> abcd(4, 1, 1, 1, { 2, 4, 6, 8 });
  const struct {
    float dx;
    unsigned int bc;
    std::vector<float> expected;
  } cases[] = {
    { 0.5f, 0, { 1, 3, 5, 7 } },  { 0.5f, 1, { 2, 3, 5, 7 } },  { 0.5f, 2, { 8, 3, 5, 7 } },
    { 0.5f, 3, { 2, 3, 5, 7 } },  { 0.5f, 7, { 1, 3, 5, 7 } },  { -0.5f, 0, { 3, 5, 7, 4 } },
    { -0.5f, 1, { 3, 5, 7, 8 } }, { -0.5f, 2, { 3, 5, 7, 8 } }, { -0.5f, 3, { 3, 5, 7, 8 } },
  };
  for (const auto& c : cases)
    EXPECT_EQ(values(abcd.get_shift(c.dx, 0, 0, 0, c.bc, true)), c.expected) << c.dx << " " << c.bc;
  // Half a channel, zero outside.
  const Kelm<float> rgb(1, 1, 1, 3, { 2, 4, 8 });
  EXPECT_EQ(values(rgb.get_shift(0, 0, 0, 0.5f, 0, true)), (std::vector<float>{ 1, 3, 6 }));
  // Half a row and a slice, clamped and periodic.
  const Kelm<float> col(1, 2, 2, 1, { 1, 3, 5, 7 });
  EXPECT_EQ(values(col.get_shift(0, 0.5f, 0, 0, 1, true)), (std::vector<float>{ 1, 2, 5, 6 }));
  EXPECT_EQ(values(col.get_shift(0, 0, 0.5f, 0, 2, true)), (std::vector<float>{ 5, 7, 3, 5 }));
}

TEST(Shift, NonFiniteOffsetsAndFailures) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Kelm<float> row(3, 1, 1, 1, { 1, 2, 3 });
  EXPECT_EQ(values(row.get_shift(nan, 0, 0, 0, 0, false)), (std::vector<float>{ 0, 0, 0 }));
  EXPECT_EQ(values(row.get_shift(inf, 0, 0, 0, 1, false)), (std::vector<float>{ 1, 1, 1 }));
  EXPECT_EQ(values(row.get_shift(-inf, 0, 0, 0, 1, false)), (std::vector<float>{ 3, 3, 3 }));
  EXPECT_EQ(row.get_shift(0, inf, 0, 0, 3, false).size(), 3u);
  // Interpolated: an infinite offset lies outside on its side, never NaN.
  EXPECT_EQ(values(row.get_shift(inf, 0.5f, 0, 0, 0, true)), (std::vector<float>{ 0, 0, 0 }));
  EXPECT_EQ(values(row.get_shift(inf, 0.5f, 0, 0, 1, true)), (std::vector<float>{ 1, 1, 1 }));
  EXPECT_EQ(values(row.get_shift(-inf, 0.5f, 0, 0, 1, true)), (std::vector<float>{ 3, 3, 3 }));
  for (unsigned int bc = 2; bc <= 3; ++bc)
    for (const float v : values(row.get_shift(0.5f, -inf, 0, 0, bc, true))) EXPECT_TRUE(v >= 1 && v <= 3) << bc;
  // The periodic temporary of the channel axis cannot be allocated: no axis
  // moves (the view's sizes are never backed by memory).
  kelm_test::Message_capture quiet(0);
  float buf[4] = { 1, 2, 3, 4 };
  Kelm<float> huge(buf, 1u << 30, 1u << 30, 1, 4, true);
  EXPECT_THROW(huge.shift(1, 0, 0, 2, 2), KelmInstanceException);
  EXPECT_EQ(buf[0], 1.0f);
  EXPECT_EQ(buf[3], 4.0f);
}

// Fractional shifts in the plane against bilinear interpolation worked in
// double precision at the shifted positions, for each boundary condition
// (zero outside: the taps outside the plane read 0; clamped, periodic,
// mirror), with one axis or two.
TEST(Shift, SubPixelPlaneAgainstBilinear) {
  const unsigned int W = 37, H = 23;
  Kelm<float> img(W, H, 1, 2);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x) img(x, y, 0, c) = static_cast<float>((x * 37 + y * 91 + c * 50) % 256) * 0.5f;
  const auto zero_outside = [&](double X, double Y, unsigned int c) {
    const long x0 = long(std::floor(X)), y0 = long(std::floor(Y));
    const double fx = X - x0, fy = Y - y0;
    const auto tap = [&](long x, long y) {
      return x >= 0 && y >= 0 && x < long(W) && y < long(H) ? double(img(x, y, 0, c)) : 0.0;
    };
    return (1 - fy) * ((1 - fx) * tap(x0, y0) + fx * tap(x0 + 1, y0)) +
           fy * ((1 - fx) * tap(x0, y0 + 1) + fx * tap(x0 + 1, y0 + 1));
  };
  const float offsets[][2] = {{0.3f, 0}, {-2.75f, 0}, {1.25f, -0.5f}, {-13.6f, 30.2f}, {40.5f, 0.125f}, {-0.5f, 22.5f}};
  for (unsigned int bc = 0; bc <= 3; ++bc)
    for (const auto& d : offsets) {
      const Kelm<float> a = img.get_shift(d[0], d[1], 0, 0, bc, true);
      for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int y = 0; y < H; ++y)
          for (unsigned int x = 0; x < W; ++x) {
            const double X = x - double(d[0]), Y = y - double(d[1]);
            const double expected = bc ? bilinear_reference::at(img, X, Y, 0, c, bc) : zero_outside(X, Y, c);
            ASSERT_NEAR(a(x, y, 0, c), expected, 1e-3) << bc << " " << d[0] << "," << d[1] << " at " << x << "," << y;
          }
    }
}
