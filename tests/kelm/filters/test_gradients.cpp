// Gradients: every scheme on a hand-worked image (border rules included),
// against plainly written clamped stencils in 2D and 3D, on ramps, the
// axis selections and their order, the errors and empty inputs, and the
// recursive schemes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// The derivatives by the tables of the schemes, one pixel at a time.
std::vector<Kelm<float>> reference(const Kelm<float>& img, int scheme, bool is_3d) {
  // Diagonal and axial weights of scheme 3. Since 2a + b = 0.5 and the columns compared are two
  // pixels apart, a ramp of slope 1 gives 1.
  const float a = 0.14644662f, b = 0.20710677f;
  std::vector<Kelm<float>> g(is_3d ? 3 : 2, Kelm<float>(img.width, img.height, img.depth, img.spectrum));
  for (int c = 0; c < static_cast<int>(img.spectrum); ++c)
    for (int z = 0; z < static_cast<int>(img.depth); ++z)
      for (int y = 0; y < static_cast<int>(img.height); ++y)
        for (int x = 0; x < static_cast<int>(img.width); ++x) {
          // Neighbours outside the image are clamped to the nearest pixel. A one-sided difference
          // across the border therefore becomes 0, and a centred one keeps half of the difference
          // on the inner side.
          auto I = [&](int dx, int dy, int dz = 0) { return clamped_at(img, x + dx, y + dy, z + dz, c); };
          // The two 2D-only branches leave gz alone, and it is stored only in 3D, where those
          // branches are not taken.
          float gx, gy, gz = 0;
          if (scheme == -1) {
            gx = I(0, 0) - I(-1, 0); gy = I(0, 0) - I(0, -1); gz = I(0, 0) - I(0, 0, -1);
          } else if (scheme == 1) {
            gx = I(1, 0) - I(0, 0); gy = I(0, 1) - I(0, 0); gz = I(0, 0, 1) - I(0, 0);
          } else if (scheme == 2 && !is_3d) {
            gx = I(1, -1) + 2 * I(1, 0) + I(1, 1) - I(-1, -1) - 2 * I(-1, 0) - I(-1, 1);
            gy = I(-1, 1) + 2 * I(0, 1) + I(1, 1) - I(-1, -1) - 2 * I(0, -1) - I(1, -1);
          } else if (scheme == 3 && !is_3d) {
            gx = a * (I(1, -1) + I(1, 1) - I(-1, -1) - I(-1, 1)) + b * (I(1, 0) - I(-1, 0));
            gy = a * (I(-1, 1) + I(1, 1) - I(-1, -1) - I(1, -1)) + b * (I(0, 1) - I(0, -1));
          } else {
            // Everything else ends here: scheme 0, unknown numbers, and schemes 2 and 3 in 3D.
            // Schemes 4 and 5 would land here too, although they are recursive filters, so this
            // reference must not be used for them.
            gx = (I(1, 0) - I(-1, 0)) * 0.5f; gy = (I(0, 1) - I(0, -1)) * 0.5f; gz = (I(0, 0, 1) - I(0, 0, -1)) * 0.5f;
          }
          g[0](x, y, z, c) = gx;
          g[1](x, y, z, c) = gy;
          if (is_3d) g[2](x, y, z, c) = gz;
        }
  return g;
}

// Values are given row by row. Nothing checks the count, so v must hold exactly w * h values: more
// would write past the buffer, fewer would leave pixels unset.
Kelm<float> image_of(unsigned int w, unsigned int h, const std::vector<float>& v) {
  Kelm<float> img(w, h, 1, 1);
  std::copy(v.begin(), v.end(), img.data);
  return img;
}

// Returns the text of the argument error, copied into a string before the exception object goes
// away. If nothing is thrown the fixed text comes back, so a search for the expected message fails
// with a normal test failure.
std::string message_of(const Kelm<float>& img, const char* axes) {
  const kelm::Exception_mode_scope quiet(0);
  try {
    img.get_gradient(axes, 0);
  } catch (const KelmArgumentException& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(Gradient, HandWorkedSchemesOnASmallImage) {
  // 1 2 4
  // 0 5 3
  const Kelm<float> img = image_of(3, 2, { 1, 2, 4, 0, 5, 3 });
  const float a = 0.14644662f, b = 0.20710677f;
  struct hand_case {
    int scheme;
    std::vector<float> gx, gy;
  };
  // Each list holds the top row, then the bottom row. Sobel gx at the top left, with the outside
  // clamped, is (2 + 2 * 2 + 5) - (1 + 2 * 1 + 0) = 8. Scheme 3 there gives a * (2 + 5 - 1 - 0) +
  // b * (2 - 1) = 6a + b.
  const hand_case cases[] = {
    // Backward: 0 in the first column and row.
    { -1, { 0, 1, 2, 0, 5, -2 }, { 0, 0, 0, -1, 3, -1 } },
    // Forward: 0 in the last column and row.
    { 1, { 1, 2, 0, 5, -2, 0 }, { -1, 3, -1, 0, 0, 0 } },
    // Centred: half the one-sided difference at the borders.
    { 0, { 0.5f, 1.5f, 1, 2.5f, 1.5f, -1 }, { -0.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f } },
    { 2, { 8, 12, 4, 16, 12, -4 }, { 0, 4, 0, 0, 4, 0 } },
    { 3, { 6 * a + 1 * b, 6 * a + 3 * b, 0 * a + 2 * b, 6 * a + 5 * b, 6 * a + 3 * b, 0 * a - 2 * b },
      { 2 * a - b, -2 * a + 3 * b, 2 * a - b, 2 * a - b, -2 * a + 3 * b, 2 * a - b } },
    // Schemes outside -1..5 are centred differences.
    { 9, { 0.5f, 1.5f, 1, 2.5f, 1.5f, -1 }, { -0.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f } },
    { -2, { 0.5f, 1.5f, 1, 2.5f, 1.5f, -1 }, { -0.5f, 1.5f, -0.5f, -0.5f, 1.5f, -0.5f } },
  };
  for (const hand_case& hc : cases) {
    SCOPED_TRACE(hc.scheme);
    const KelmList<float> g = img.get_gradient(nullptr, hc.scheme);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(identical(g[0], image_of(3, 2, hc.gx)));
    EXPECT_TRUE(identical(g[1], image_of(3, 2, hc.gy)));
  }
  // The weights of the rotation-invariant kernel, from their definition.
  const float s2 = std::sqrt(2.0f);
  // The comparison is exact, so the literals must round to the very floats these formulas give.
  // The bit-for-bit checks of scheme 3 depend on that.
  EXPECT_EQ(a, 0.25f * (2 - s2));
  EXPECT_EQ(b, 0.5f * (s2 - 1));
}

TEST(Gradient, MatchesClampedStencilsIn2DAnd3D) {
  const Kelm<float> flat = random_image(7, 5, 1, 2, 11), volume = random_image(5, 4, 3, 2, 12);
  const Kelm<float> untouched_flat(flat), untouched_volume(volume);
  // 6 stands for the unknown schemes, which fall back to centred differences. 4 and 5 are left out
  // because the reference has no recursive filter to compare them with.
  for (int scheme : { -1, 0, 1, 2, 3, 6 }) {
    SCOPED_TRACE(scheme);
    // A plane per (z, c) in 2D mode: axes "xy" on the volume.
    const KelmList<float> g2 = flat.get_gradient(nullptr, scheme), g2v = volume.get_gradient("xy", scheme);
    const std::vector<Kelm<float>> r2 = reference(flat, scheme, false), r2v = reference(volume, scheme, false);
    ASSERT_EQ(g2.size(), 2u);
    ASSERT_EQ(g2v.size(), 2u);
    for (unsigned int k = 0; k < 2; ++k) {
      EXPECT_TRUE(identical(g2[k], r2[k])) << k;
      EXPECT_TRUE(identical(g2v[k], r2v[k])) << k;
    }
    // Without an axis string a volume selects the 3D stencils, where schemes 2 and 3 must give
    // centred differences, not their 2D kernels.
    const KelmList<float> g3 = volume.get_gradient(nullptr, scheme);
    const std::vector<Kelm<float>> r3 = reference(volume, scheme, true);
    ASSERT_EQ(g3.size(), 3u);
    for (unsigned int k = 0; k < 3; ++k) EXPECT_TRUE(identical(g3[k], r3[k])) << k;
  }
  // The copies were taken before the first call, so this shows that no scheme wrote to its input.
  EXPECT_TRUE(identical(flat, untouched_flat));
  EXPECT_TRUE(identical(volume, untouched_volume));
}

TEST(Gradient, RampsAndSingleColumns) {
  Kelm<float> ramp(8, 6, 1, 1), column(1, 6, 1, 1);
  for (unsigned int y = 0; y < 6; ++y) {
    for (unsigned int x = 0; x < 8; ++x) ramp(x, y) = static_cast<float>(x);
    // Squares vary along y, so a derivative taken along the wrong axis would not come out as 0 in
    // the width-1 check.
    column(0, y) = static_cast<float>(y * y);
  }
  // Sobel is not scaled: its weights 1 + 2 + 1 = 4 act on a difference of 2, which gives 8. The
  // other schemes return the slope itself.
  const struct { int scheme; float slope; } cases[] = { { -1, 1 }, { 0, 1 }, { 1, 1 }, { 2, 8 }, { 3, 1 } };
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.scheme);
    const KelmList<float> g = ramp.get_gradient(nullptr, rc.scheme);
    for (unsigned int y = 0; y < 6; ++y) {
      // The end columns are left out because clamping changes them: backward gives 0 at x = 0 and
      // forward gives 0 at x = 7. The y derivative below has no such exception, as its terms
      // cancel exactly.
      for (unsigned int x = 1; x < 7; ++x) EXPECT_FLOAT_EQ(g[0](x, y), rc.slope) << x << "," << y;
      for (unsigned int x = 0; x < 8; ++x) EXPECT_EQ(g[1](x, y), 0) << x << "," << y;
    }
    // Width 1: every x neighbour is the pixel itself.
    const KelmList<float> gc = column.get_gradient("x", rc.scheme);
    for (unsigned int y = 0; y < 6; ++y) EXPECT_EQ(gc[0](0, y), 0) << y;
  }
}

TEST(Gradient, AxisSelectionsAndTheirOrder) {
  const Kelm<float> img = random_image(6, 5, 1, 2, 21), volume = random_image(4, 5, 3, 1, 22);
  const KelmList<float> all = img.get_gradient(nullptr, 3);
  ASSERT_EQ(all.size(), 2u);
  // Letters are accepted in either case and may repeat, and the result follows the order of the
  // string. Despite its name, X holds the y derivative.
  const KelmList<float> yx = img.get_gradient("yx", 3), xx = img.get_gradient("xX", 3), X = img.get_gradient("Y", 3);
  ASSERT_EQ(yx.size(), 2u);
  EXPECT_TRUE(identical(yx[0], all[1]));
  EXPECT_TRUE(identical(yx[1], all[0]));
  ASSERT_EQ(xx.size(), 2u);
  EXPECT_TRUE(identical(xx[0], all[0]));
  EXPECT_TRUE(identical(xx[1], all[0]));
  // A repeated axis gives two images with buffers of their own, so changing one leaves the other
  // as it was.
  EXPECT_NE(xx[0].data, xx[1].data);
  ASSERT_EQ(X.size(), 1u);
  EXPECT_TRUE(identical(X[0], all[1]));

  // A 'z' on a flat image selects the 3D stencils: the Sobel scheme becomes
  // centred and the z derivative is 0.
  const KelmList<float> xyz = img.get_gradient("xyz", 2);
  const std::vector<Kelm<float>> centred = reference(img, 0, false);
  ASSERT_EQ(xyz.size(), 3u);
  EXPECT_TRUE(identical(xyz[0], centred[0]));
  EXPECT_TRUE(identical(xyz[1], centred[1]));
  EXPECT_TRUE(identical(xyz[2], Kelm<float>(6, 5, 1, 2, 0.0f)));

  // A volume gives three images by default, "zy" picks two of them; with
  // "xy" the Sobel derivatives are those of each slice alone.
  const KelmList<float> v3 = volume.get_gradient(nullptr, 0), zy = volume.get_gradient("zy", 0);
  ASSERT_EQ(v3.size(), 3u);
  ASSERT_EQ(zy.size(), 2u);
  EXPECT_TRUE(identical(zy[0], v3[2]));
  EXPECT_TRUE(identical(zy[1], v3[1]));
  const KelmList<float> sobel = volume.get_gradient("xy", 2);
  for (unsigned int z = 0; z < 3; ++z) {
    // The slice is copied into an image of depth 1, so that a null axis string selects the 2D
    // Sobel kernel for it.
    Kelm<float> slice(4, 5, 1, 1);
    for (unsigned int y = 0; y < 5; ++y)
      for (unsigned int x = 0; x < 4; ++x) slice(x, y) = volume(x, y, z);
    const KelmList<float> gs = slice.get_gradient(nullptr, 2);
    for (unsigned int y = 0; y < 5; ++y)
      for (unsigned int x = 0; x < 4; ++x) {
        EXPECT_EQ(sobel[0](x, y, z), gs[0](x, y)) << x << "," << y << "," << z;
        EXPECT_EQ(sobel[1](x, y, z), gs[1](x, y)) << x << "," << y << "," << z;
      }
  }
}

TEST(Gradient, InvalidAxesAndEmptyInputs) {
  const Kelm<float> img = random_image(3, 3, 1, 1, 31), untouched(img);
  // The offending letter, lowered, even after valid ones.
  EXPECT_NE(message_of(img, "xq").find("get_gradient(): Invalid specified axis 'q'."), std::string::npos);
  EXPECT_NE(message_of(img, "yQ").find("get_gradient(): Invalid specified axis 'q'."), std::string::npos);
  EXPECT_NE(message_of(img, "x-").find("get_gradient(): Invalid specified axis '-'."), std::string::npos);
  EXPECT_TRUE(identical(img, untouched));
  // An empty string selects no axis and gives an empty list, unlike a null pointer, which selects
  // the default axes.
  EXPECT_EQ(img.get_gradient("", 3).size(), 0u);

  const Kelm<float> empty;
  for (int scheme : { 0, 2, 4, 5 }) {
    // The list length still follows the axes when there are no pixels: two for the default at this
    // depth, four for "xzyx" with its repeated x. Callers can index the result without testing for
    // an empty image first.
    const KelmList<float> g2 = empty.get_gradient(nullptr, scheme), g3 = empty.get_gradient("xzyx", scheme);
    EXPECT_EQ(g2.size(), 2u);
    EXPECT_EQ(g3.size(), 4u);
    for (const Kelm<float>& g : g2) EXPECT_TRUE(g.is_empty());
    for (const Kelm<float>& g : g3) EXPECT_TRUE(g.is_empty());
  }
}

TEST(Gradient, RecursiveSchemes) {
  const Kelm<float> volume = random_image(6, 5, 4, 2, 41);
  for (int scheme : { 4, 5 }) {
    SCOPED_TRACE(scheme);
    const KelmList<float> g = volume.get_gradient(nullptr, scheme), gx = volume.get_gradient("yX", scheme);
    ASSERT_EQ(g.size(), 3u);
    const char axes[3] = { 'x', 'y', 'z' };
    for (unsigned int k = 0; k < 3; ++k) {
      // Order 1 at the smallest scale, nearest-edge continuation.
      Kelm<float> e(volume);
      // The comparison is bit for bit, so scale, order and border mode here must be exactly those
      // the gradient uses: 0.1 for scheme 4 and 0.5 for scheme 5.
      if (scheme == 4) e.deriche(0.1f, 1, axes[k], true);
      else e.vanvliet(0.5f, 1, axes[k], true);
      EXPECT_TRUE(identical(g[k], e)) << axes[k];
    }
    ASSERT_EQ(gx.size(), 2u);
    EXPECT_TRUE(identical(gx[0], g[1]));
    EXPECT_TRUE(identical(gx[1], g[0]));
  }
  // Both filters take a slope of about 1 from a long ramp, away from its ends.
  Kelm<float> ramp(64, 3, 1, 1);
  for (unsigned int y = 0; y < 3; ++y)
    for (unsigned int x = 0; x < 64; ++x) ramp(x, y) = static_cast<float>(x);
  for (int scheme : { 4, 5 }) {
    const KelmList<float> g = ramp.get_gradient(nullptr, scheme);
    // Sixteen columns are skipped at each end. Edge continuation makes the ramp flat outside the
    // image, which pulls the slope below 1 near the ends. Along y the image is constant, so the
    // next check can cover the full width.
    for (unsigned int x = 16; x < 48; ++x) EXPECT_NEAR(g[0](x, 1), 1, 1e-3) << scheme << " " << x;
    for (unsigned int x = 0; x < 64; ++x) EXPECT_NEAR(g[1](x, 1), 0, 1e-4) << scheme << " " << x;
  }
}
