// The interpolating readers: exact values at whole coordinates (the last
// pixel included), the worked fractions, borders and non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelm/core/image.h"

using namespace kelm_library;

// Reads small images through the linear and cubic readers in one to four dimensions. Whole
// coordinates must return the stored pixel exactly, and fractions must match values worked out by
// hand. The plain readers take a value to use outside the image, while the clamped ones hold
// coordinates to the edge, so both kinds are tried at borders and with NaN, infinite and huge
// coordinates.
TEST(Interpolate, WholeCoordinatesGiveThePixel) {
  Kelm<float> img(4, 3, 3, 2);
  // 101 is prime and there are only 72 pixels, so all values differ and a read of a wrong
  // neighbour shows.
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<float>((i * 37) % 101) - 50.0f;
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int z = 0; z < 3; ++z)
      for (unsigned int y = 0; y < 3; ++y)
        for (unsigned int x = 0; x < 4; ++x) {
          const float v = img(x, y, z, c), X = static_cast<float>(x), Y = static_cast<float>(y),
                      Z = static_cast<float>(z), C = static_cast<float>(c);
          // Even entries use an outside value of 0, odd ones are clamped, which tells from the
          // reported index which kind failed.
          const float got[14] = {
            img.linear_atX(X, y, z, c, 0),         img.linear_atX_clamped(X, y, z, c),
            img.linear_atXY(X, Y, z, c, 0),        img.linear_atXY_clamped(X, Y, z, c),
            img.linear_atXYZ(X, Y, Z, c, 0),       img.linear_atXYZ_clamped(X, Y, Z, c),
            img.linear_atXYZC(X, Y, Z, C, 0),      img.linear_atXYZC_clamped(X, Y, Z, C),
            img.cubic_atX(X, y, z, c, 0),          img.cubic_atX_clamped(X, y, z, c),
            img.cubic_atXY(X, Y, z, c, 0),         img.cubic_atXY_clamped(X, Y, z, c),
            img.cubic_atXYZ(X, Y, Z, c, 0),        img.cubic_atXYZ_clamped(X, Y, Z, c) };
          for (int k = 0; k < 14; ++k) ASSERT_EQ(got[k], v) << "reader " << k << " at " << x << y << z << c;
        }
}

TEST(Interpolate, FractionsBordersAndNonFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Kelm<float> row(4, 1, 1, 1, 0.0f);
  row[0] = 10;
  // Halfway between the outside value 0 and the first pixel 10.
  EXPECT_EQ(row.linear_atX(-0.5f, 0, 0, 0, 0), 5.0f);
  EXPECT_EQ(row.linear_atX(-1.0f, 0, 0, 0, 7), 7.0f);  // cell -2, fraction 1
  EXPECT_EQ(row.linear_atX_clamped(-5, 0, 0, 0), 10.0f);
  row[3] = 3;
  EXPECT_EQ(row.linear_atX_clamped(7, 0, 0, 0), 3.0f);
  EXPECT_EQ(row.cubic_atXY_clamped(-2, 9, 0, 0), 10.0f);
  const Kelm<float> sq(2, 2, 1, 1, { 0, 1, 2, 3 });
  EXPECT_EQ(sq.linear_atXY(0.5f, 0.5f, 0, 0, 0), 1.5f);
  // With a depth of 1 the z fraction changes nothing, so the mean of 0, 1, 2, 3 remains.
  EXPECT_EQ(sq.linear_atXYZ_clamped(0.5f, 0.5f, 0.25f, 0), 1.5f);
  const Kelm<float> step(4, 1, 1, 1, { 0, 0, 0, 1 });
  // Cubic weights at the middle of a cell are -1/16 for the outer pixels, so the result falls
  // below the range of the data.
  EXPECT_EQ(step.cubic_atX_clamped(1.5f, 0, 0, 0), -0.0625f);
  EXPECT_EQ(step.cubic_atX(1.5f, 0, 0, 0, 0), -0.0625f);
  // Quadrilinear between two channels.
  const Kelm<float> two(1, 1, 1, 2, { 2, 4 });
  EXPECT_EQ(two.linear_atXYZC_clamped(0, 0, 0, 0.5f), 3.0f);
  // Half of channel 1, which is 4, and half of the outside value 0.
  EXPECT_EQ(two.linear_atXYZC(0, 0, 0, 1.5f, 0), 2.0f);
  // A one-pixel axis always gives that pixel to the clamped readers.
  const Kelm<float> dot(1, 1, 1, 1, 8.0f);
  EXPECT_EQ(dot.linear_atXYZ_clamped(-3, 0.5f, 9, 0), 8.0f);
  EXPECT_EQ(dot.cubic_atXYZ_clamped(0.7f, -1, 2, 0), 8.0f);
  // Non-finite outside values still enter with weight 0 on the last column.
  EXPECT_TRUE(std::isnan(row.linear_atX(3, 0, 0, 0, nan)));
  // Zero times infinity is NaN, so the weight does not cancel the outside value.
  EXPECT_TRUE(std::isnan(row.cubic_atX(3, 0, 0, 0, inf)));
  // NaN and huge coordinates: NaN results or the outside value, never a read outside.
  EXPECT_TRUE(std::isnan(row.linear_atX_clamped(nan, 0, 0, 0)));
  EXPECT_TRUE(std::isnan(row.linear_atXY(nan, 0, 0, 0, 0)));
  EXPECT_TRUE(std::isnan(row.cubic_atXY_clamped(nan, nan, 0, 0)));
  // 3e9 is beyond the range of a 32-bit int, so the coordinate cannot simply be converted to an
  // index.
  EXPECT_EQ(row.linear_atXY(3e9f, 0, 0, 0, 4), 4.0f);
  EXPECT_EQ(row.cubic_atXYZ(-inf, 0, 0, 0, 6), 6.0f);
  EXPECT_EQ(row.linear_atX_clamped(inf, 0, 0, 0), 3.0f);
}
