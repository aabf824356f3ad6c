// Warping: backward reads with every interpolation and boundary condition,
// forward placement and splatting, sizes, errors and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/geometry/bilinear_reference.h"

using namespace kelm_library;

namespace {

std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

Kelm<float> row(std::initializer_list<double> v) {
  return Kelm<float>(static_cast<unsigned int>(v.size()), 1, 1, 1, v);
}

}  // namespace

TEST(Warp, BackwardTable) {
  const Kelm<float> img = row({ 10, 20, 30, 40 });
  const Kelm<float> half(4, 1, 1, 1, 0.5f);
  const struct {
    unsigned int interpolation, bc;
    std::vector<float> expected;
  } cases[] = {
    { 1, 0, { 5, 15, 25, 35 } },  { 1, 1, { 10, 15, 25, 35 } }, { 1, 2, { 40, 15, 25, 35 } },
    { 1, 3, { 10, 15, 25, 35 } }, { 1, 9, { 5, 15, 25, 35 } },  { 0, 0, { 10, 20, 30, 40 } },
    { 0, 2, { 40, 10, 20, 30 } }, { 5, 2, { 40, 10, 20, 30 } }, { 2, 1, { 10, 14.375f, 25, 35.625f } },  // worked by hand
  };
  for (const auto& c : cases)
    EXPECT_EQ(values(img.get_warp(half, 1, c.interpolation, c.bc)), c.expected) << c.interpolation << " " << c.bc;
  // Relative nearest: truncated displacements at code 0, rounded at code 2.
  const Kelm<float> five = row({ 1, 2, 3, 4, 5 });
  const Kelm<float> disp = row({ 0, 0.7, -0.7, 1.5, 0 });
  EXPECT_EQ(values(five.get_warp(disp, 1, 0, 0)), (std::vector<float>{ 1, 2, 3, 3, 5 }));
  EXPECT_EQ(values(five.get_warp(disp, 1, 0, 2)), (std::vector<float>{ 1, 1, 4, 2, 5 }));
  // Absolute nearest: -0.5 reads pixel 0, -1 reads outside.
  EXPECT_EQ(values(five.get_warp(row({ -0.5, -1, 4.9, 2 }), 0, 0, 0)), (std::vector<float>{ 1, 0, 5, 3 }));
  // NaN field values lie outside.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Kelm<float> bad(4, 1, 1, 1, nan);
  EXPECT_EQ(values(img.get_warp(bad, 1, 0, 0)), (std::vector<float>{ 0, 0, 0, 0 }));
  EXPECT_EQ(img.get_warp(bad, 0, 0, 1).size(), 4u);
  // Mode 0 with a two-channel 2 x 2 field: a 2 x 2 x 1 x 3 result.
  Kelm<float> big(100, 100, 1, 3);
  for (uint64 i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
  const Kelm<float> field(2, 2, 1, 2, { 3, 7, 0, 99, 5, 5, 99, 0 });
  const Kelm<float> r = big.get_warp(field, 0, 0, 0);
  ASSERT_EQ(r.width, 2u);
  ASSERT_EQ(r.height, 2u);
  ASSERT_EQ(r.spectrum, 3u);
  EXPECT_EQ(r(0, 0, 0, 0), big(3, 5, 0, 0));
  EXPECT_EQ(r(1, 0, 0, 2), big(7, 5, 0, 2));
  EXPECT_EQ(r(1, 1, 0, 1), big(99, 0, 0, 1));
  // Cubic through a two-channel relative field of zeros: the image itself.
  const Kelm<float> zeros(100, 100, 1, 2, 0.0f);
  EXPECT_EQ(values(big.get_warp(zeros, 1, 2, 0)), values(big));
}

// Nearest reads of a two-channel picture through a relative two-channel
// field: each result pixel takes both channels of one source pixel, or
// zeros outside (worked by hand: displacements truncated at codes 0 and 1,
// rounded at 3; -3 mirrored on three columns is column 2).
TEST(Warp, NearestReadsEveryChannelOfOnePixel) {
  const Kelm<float> img(3, 2, 1, 2, { 1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60 });
  const Kelm<float> field(3, 2, 1, 2, { 0, 1, -1, 2.6, 0, 0, 0, -1, 0, 1, 1, 0.4 });
  const struct {
    unsigned int bc;
    std::vector<float> expected;
  } cases[] = {
    { 0, { 1, 4, 0, 0, 2, 6, 10, 40, 0, 0, 20, 60 } },
    { 1, { 1, 4, 3, 1, 2, 6, 10, 40, 30, 10, 20, 60 } },
    { 3, { 1, 4, 3, 3, 2, 6, 10, 40, 30, 30, 20, 60 } },
  };
  for (const auto& c : cases) EXPECT_EQ(values(img.get_warp(field, 1, 0, c.bc)), c.expected) << c.bc;
}

// Linear backward reads through two-channel fields (relative and absolute)
// of a two-slice, three-channel image, against bilinear interpolation worked
// in double precision, for each clamping boundary condition, in both forms
// of the vector layer (rows that are no multiple of the lanes, positions
// inside and outside).
TEST(Warp, BilinearPlaneAgainstReference) {
  const unsigned int W = 19, H = 13;
  Kelm<float> img(W, H, 2, 3), field(W, H, 2, 2);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int z = 0; z < 2; ++z)
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) {
          img(x, y, z, c) = static_cast<float>((x * 29 + y * 53 + z * 7 + c * 80) % 255);
          if (c < 2) field(x, y, z, c) = std::sin(x * 0.7f + y * 1.3f + z + c * 2.0f) * (3.0f + 20 * c);
        }
  struct form_scope {
    explicit form_scope(bool base) { kelm::simd::base_form_only() = base; }
    ~form_scope() { kelm::simd::base_form_only() = false; }
  };
  for (const bool base : {false, true})
  for (unsigned int mode = 0; mode <= 1; ++mode)
    for (unsigned int bc = 1; bc <= 3; ++bc) {
      const form_scope scope(base);
      const Kelm<float> r = img.get_warp(field, mode, 1, bc);
      for (unsigned int c = 0; c < 3; ++c)
        for (unsigned int z = 0; z < 2; ++z)
          for (unsigned int y = 0; y < H; ++y)
            for (unsigned int x = 0; x < W; ++x) {
              const double X = field(x, y, z, 0), Y = field(x, y, z, 1);
              const double expected = mode ? bilinear_reference::at(img, x - X, y - Y, z, c, bc)
                                           : bilinear_reference::at(img, X, Y, 0, c, bc);
              ASSERT_NEAR(r(x, y, z, c), expected, 1e-3) << mode << " " << bc << " at " << x << "," << y << "," << z;
            }
    }
}

TEST(Warp, Forward) {
  EXPECT_EQ(values(row({ 10, 20, 30 }).get_warp(Kelm<float>(3, 1, 1, 1, 0.5f), 3, 1, 0)),
            (std::vector<float>{ 5, 12.5, 20 }));
  EXPECT_EQ(values(row({ 10, 20, 30 }).get_warp(Kelm<float>(3, 1, 1, 1, 0.5f), 7, 2, 3)),
            (std::vector<float>{ 5, 12.5, 20 }));
  Kelm<float> vol(3, 2, 2, 2);
  for (uint64 i = 0; i < vol.size(); ++i) vol[i] = static_cast<float>(i) + 0.25f;
  for (unsigned int channels : { 1u, 2u, 3u, 4u })
    for (unsigned int interpolation : { 0u, 1u })
      EXPECT_EQ(values(vol.get_warp(Kelm<float>(3, 2, 2, channels, 0.0f), 3, interpolation, 0)), values(vol))
          << channels << " " << interpolation;
  EXPECT_EQ(values(row({ 10, 20, 30, 40 }).get_warp(row({ -1, 0, 0, 0 }), 3, 0, 0)),
            (std::vector<float>{ 0, 20, 30, 40 }));
  // Collisions keep the later pixel; absolute targets.
  EXPECT_EQ(values(row({ 10, 20, 30 }).get_warp(row({ 0.2, -0.4, 9 }), 2, 0, 0)), (std::vector<float>{ 20, 0, 0 }));
  // Two- and three-channel splats.
  Kelm<float> two(2, 2, 1, 1, 8.0f);
  const Kelm<float> f2(2, 2, 1, 2, { 0.5, 9, 9, 9, 0.5, 9, 9, 9 });
  EXPECT_EQ(values(two.get_warp(f2, 2, 1, 0)), (std::vector<float>{ 2, 2, 2, 2 }));
  // A non-finite target is dropped.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(values(row({ 1, 2 }).get_warp(Kelm<float>(2, 1, 1, 1, nan), 3, 1, 0)), (std::vector<float>{ 0, 0 }));
  EXPECT_EQ(values(row({ 1, 2 }).get_warp(Kelm<float>(2, 1, 1, 1, nan), 3, 0, 0)), (std::vector<float>{ 0, 0 }));
  Kelm<float> s(2, 2, 2, 1, 0.0f);
  s.splat_linear_atXYZ(4.0f, nan, 0, 0, 0).splat_linear_atXY(4.0f, 0, -1e30f, 0, 0).splat_linear_atXY(4.0f, 0, 0, 0, 5);
  for (float v : s) EXPECT_EQ(v, 0.0f);
  s.splat_linear_atXYZ(4.0f, 0.5f, 0, 1, 0);
  EXPECT_EQ(s(0, 0, 1), 2.0f);
  EXPECT_EQ(s(1, 0, 1), 2.0f);
}

TEST(Warp, SizesErrorsAndCopies) {
  kelm_test::Message_capture quiet(0);
  Kelm<float> img(4, 4, 1, 1, 1.0f);
  for (unsigned int mode : { 1u, 2u, 3u }) {
    try {
      img.get_warp(Kelm<float>(4, 5, 1, 1, 0.0f), mode, 1, 0);
      FAIL();
    } catch (const KelmArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find(",non-shared)] Kelm<float>::warp(): Instance and specified relative "
                                           "warping field (4,5,1,1,"),
                std::string::npos);
      EXPECT_NE(std::string(e.what()).find(") have different XYZ dimensions."), std::string::npos);
    }
    EXPECT_EQ(img.get_warp(Kelm<float>(4, 4, 1, 5, 0.0f), mode, 1, 0).size(), 16u);
  }
  const float* const before = img.data;
  EXPECT_THROW(img.warp(Kelm<float>(4, 5, 1, 1, 0.0f), 1, 1, 0), KelmArgumentException);
  EXPECT_EQ(img.data, before);
  // A shared image whose count would change keeps its values.
  float buf[4] = { 1, 2, 3, 4 };
  Kelm<float> view(buf, 4, 1, 1, 1, true);
  EXPECT_THROW(view.warp(Kelm<float>(2, 1, 1, 1, 0.0f), 0, 0, 0), KelmArgumentException);
  EXPECT_EQ(view.width, 4u);
  // Empty image or field: a deep copy, never sharing the source.
  EXPECT_TRUE(Kelm<float>().get_warp(img, 1, 1, 0).is_empty());
  const Kelm<float> copy = view.get_warp(Kelm<float>(), 2, 1, 0);
  EXPECT_FALSE(copy.is_shared);
  EXPECT_NE(copy.data, buf);
  EXPECT_EQ(copy[3], 4.0f);
  view.warp(Kelm<float>(4, 1, 1, 1, 1.0f), 1, 0, 2);
  EXPECT_EQ(buf[0], 4.0f);
  EXPECT_TRUE(view.is_shared);
}
