// Rotation: exact quarter turns, canvas sizes, rotation about a centre with
// the boundary conditions, the rotation matrix and the 3D forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

}  // namespace

TEST(Rotate, QuarterTurnsOfThreeByTwo) {
  const Kelm<float> img(3, 2, 1, 1, { 1, 2, 3, 4, 5, 6 });
  const struct {
    float angle;
    unsigned int w, h;
    std::vector<float> expected;
  } cases[] = { { 90, 2, 3, { 4, 1, 5, 2, 6, 3 } },   { -90, 2, 3, { 3, 6, 2, 5, 1, 4 } },
                { 180, 3, 2, { 6, 5, 4, 3, 2, 1 } },  { 450, 2, 3, { 4, 1, 5, 2, 6, 3 } },
                { 0, 3, 2, { 1, 2, 3, 4, 5, 6 } },    { 360, 3, 2, { 1, 2, 3, 4, 5, 6 } } };
  for (const auto& c : cases)
    for (unsigned int interpolation : { 0u, 1u, 2u }) {
      const Kelm<float> r = img.get_rotate(c.angle, interpolation, 0);
      EXPECT_EQ(r.width, c.w) << c.angle;
      EXPECT_EQ(r.height, c.h) << c.angle;
      EXPECT_EQ(values(r), c.expected) << c.angle;
    }
  // Nearest edge takes the general path, on the same canvas.
  const Kelm<float> g = img.get_rotate(90, 1, 1);
  ASSERT_EQ(g.width, 2u);
  ASSERT_EQ(g.height, 3u);
  const float expected[6] = { 4, 1, 5, 2, 6, 3 };
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], expected[i], 1e-4) << i;
  // In place: 0 leaves the buffer, a quarter turn replaces it.
  Kelm<float> inplace(img, false);
  const float* const before = inplace.data;
  inplace.rotate(720.0f);
  EXPECT_EQ(inplace.data, before);
  inplace.rotate(-90.0f, 0, 0);
  EXPECT_EQ(values(inplace), (std::vector<float>{ 3, 6, 2, 5, 1, 4 }));
}

TEST(Rotate, CanvasSizesAndCentres) {
  const struct {
    unsigned int w, h;
    float angle;
    unsigned int nw, nh;
  } sizes[] = { { 100, 100, 45, 141, 141 }, { 100, 50, 30, 111, 93 }, { 640, 480, 30, 794, 735 } };
  for (const auto& s : sizes) {
    const Kelm<float> r = Kelm<float>(s.w, s.h, 1, 1, 1.0f).get_rotate(s.angle, 0, 0);
    EXPECT_EQ(r.width, s.nw);
    EXPECT_EQ(r.height, s.nh);
  }
  // About a corner: samples falling outside are 0, or the nearest edge.
  Kelm<float> img(3, 3, 1, 1);
  for (int i = 0; i < 9; ++i) img[i] = static_cast<float>(i + 1);
  const Kelm<float> zero = img.get_rotate(90, 0, 0, 0, 0), edge = img.get_rotate(90, 0, 0, 0, 1);
  ASSERT_EQ(zero.width, 3u);
  // Result (x, y) samples (y, -x): row 0 reads column 0 upwards.
  EXPECT_EQ(zero(0, 0), 1.0f);
  EXPECT_EQ(zero(1, 0), 0.0f);
  EXPECT_EQ(zero(0, 2), 3.0f);
  EXPECT_EQ(edge(1, 0), 1.0f);
  EXPECT_EQ(edge(2, 1), 2.0f);
  // The in-place form about a centre recomputes even at 0.
  Kelm<float> same(img, false);
  const float* const before = same.data;
  same.rotate(0, 1, 1, 1, 0);
  EXPECT_NE(same.data, before);
  EXPECT_EQ(values(same), values(img));
}

TEST(Rotate, CopiesAreNeverShared) {
  float buf[6] = { 1, 2, 3, 4, 5, 6 };
  const Kelm<float> view(buf, 3, 2, 1, 1, true);
  for (const Kelm<float>& r : { view.get_rotate(0, 1, 0), view.get_rotate(360, 1, 0),
                                view.get_rotate(0, 0, 1, 0, 0, 0) }) {
    EXPECT_FALSE(r.is_shared);
    EXPECT_NE(r.data, buf);
    EXPECT_EQ(r[5], 6.0f);
  }
  // Non-finite angles: nothing read outside, an empty canvas.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(view.get_rotate(nan, 1, 0).is_empty());
  EXPECT_TRUE(view.get_rotate(std::numeric_limits<float>::infinity(), 2, 3).is_empty());
  const Kelm<float> centred = view.get_rotate(nan, 1, 1, 0, 0);
  EXPECT_EQ(centred.size(), 6u);
  EXPECT_EQ(centred[0], 0.0f);
  // Interpolated samples at non-finite positions lie outside too (far on
  // the negative side): zeros, or the corner (0,0) with the nearest edge.
  const float inf = std::numeric_limits<float>::infinity();
  const Kelm<float> sampled[] = { view.get_rotate(nan, 1, 1, 1, 0), view.get_rotate(inf, 1, 1, 2, 0),
                                  view.get_rotate(30, inf, 1, 1, 0), view.get_rotate(0, 0, 1, nan, 1, 1, 0, 1, 0),
                                  view.get_rotate(nan, 1, 1, 2, 1), view.get_rotate(1, 0, 0, inf, 1, 1, 0, 1, 1) };
  const float expected[] = { 0, 0, 0, 0, 1, 1 };
  for (unsigned int l = 0; l < 6; ++l) {
    ASSERT_EQ(sampled[l].size(), 6u) << l;
    for (unsigned int k = 0; k < 6; ++k) EXPECT_EQ(sampled[l][k], expected[l]) << l << " at " << k;
  }
  for (unsigned int bc = 2; bc <= 3; ++bc)
    for (const float v : view.get_rotate(nan, 1, 1, 1, bc)) EXPECT_TRUE(v >= 1 && v <= 6) << bc;
}

TEST(Rotate, MatrixAndThreeDimensions) {
  const Kelm<float> m = Kelm<float>::rotation_matrix(0, 0, 0, 90);
  const float c = static_cast<float>(std::cos(90 * 3.141592653589793 / 180));
  const float expected[9] = { c, -1, 0, 1, c, 0, 0, 0, 1 };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]) << i;
  const Kelm<float> q = Kelm<float>::rotation_matrix(1, 0, 0, 0, true);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(q[i], i % 4 == 0 ? 1.0f : 0.0f);

  Kelm<float> vol(4, 3, 2, 2);
  for (uint64 i = 0; i < vol.size(); ++i) vol[i] = static_cast<float>(i);
  const Kelm<float> same = vol.get_rotate(1, 2, 3, 0, 1, 0);
  ASSERT_EQ(same.width, 4u);
  ASSERT_EQ(same.height, 3u);
  ASSERT_EQ(same.depth, 2u);
  EXPECT_EQ(values(same), values(vol));
  Kelm<float> inplace(vol, false);
  const float* const before = inplace.data;
  inplace.rotate(0, 0, 1, 360, 1, 2, 0.5f, 1, 0);
  EXPECT_EQ(inplace.data, before);
  // About the z axis, as the 2D rotation by the same angle.
  Kelm<float> sq(5, 5, 1, 1);
  for (int i = 0; i < 25; ++i) sq[i] = static_cast<float>(i);
  EXPECT_EQ(values(sq.get_rotate(0, 0, 1, 90, 2, 2, 0, 0, 0)), values(sq.get_rotate(90, 2, 2, 0, 0)));
  EXPECT_EQ(values(sq.get_rotate(0, 0, 1, 90, 0, 0)), values(sq.get_rotate(90, 0, 0)));
}
