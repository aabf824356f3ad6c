// Gaussian blur front ends: which recursive pass runs along which axis with
// which standard deviation, percentages of each form, skipped axes and the
// copying twin.
#include <gtest/gtest.h>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

TEST(GaussianBlur, AxesAndPercentages) {
  const Kelm<float> img = random_image(200, 100, 1, 3, 151);
  for (bool gaussian : { false, true }) {
    auto pass = [&](Kelm<float>& r, float s, char axis) -> Kelm<float>& {
      return gaussian ? r.vanvliet(s, 0, axis, true) : r.deriche(s, 0, axis, true);
    };
    // One sigma: 10% of max(w, h, d) on x and y; z and c untouched.
    Kelm<float> e1(img);
    pass(pass(e1, 20, 'x'), 20, 'y');
    EXPECT_TRUE(identical(img.get_blur(-10, true, gaussian), e1)) << gaussian;
    Kelm<float> in_place(img);
    EXPECT_TRUE(identical(in_place.blur(-10, true, gaussian), e1)) << gaussian;
    // Per-axis sigmas: each a percentage of its own axis.
    Kelm<float> e2(img), r2(img);
    pass(pass(e2, 20, 'x'), 10, 'y');
    EXPECT_TRUE(identical(r2.blur(-10, -10, -10, true, gaussian), e2)) << gaussian;
    // Four sigmas: c too.
    Kelm<float> e3(img), r3(img);
    pass(pass(pass(e3, 2, 'x'), 3, 'y'), 1.5f, 'c');
    EXPECT_TRUE(identical(r3.blur(2, 3, 4, 1.5f, true, gaussian), e3)) << gaussian;
    Kelm<float> zero(img);
    EXPECT_TRUE(identical(zero.blur(0, 0, 0, 0, true, gaussian), img));
    // Zero borders reach the passes.
    Kelm<float> e4(img), r4(img);
    if (gaussian) e4.vanvliet(2, 0, 'x', false).vanvliet(2, 0, 'y', false);
    else e4.deriche(2, 0, 'x', false).deriche(2, 0, 'y', false);
    EXPECT_TRUE(identical(r4.blur(2, false, gaussian), e4));
  }
  // Deriche leaves c alone below 0.1; one channel is never blurred along c.
  Kelm<float> c1(img);
  EXPECT_TRUE(identical(c1.blur(0, 0, 0, 0.05f, true, false), img));
  const Kelm<float> mono = random_image(10, 10, 1, 1, 152);
  Kelm<float> c2(mono);
  EXPECT_TRUE(identical(c2.blur(0, 0, 0, 5, false, false), mono));
  // An axis of size 1 is skipped even with zero borders.
  const Kelm<float> rowimg = random_image(30, 1, 1, 1, 153);
  Kelm<float> r5(rowimg), e5(rowimg);
  EXPECT_TRUE(identical(r5.blur(3, false, false), e5.deriche(3, 0, 'x', false)));
  Kelm<float> empty;
  EXPECT_TRUE(empty.blur(3).is_empty());
  EXPECT_TRUE(empty.get_blur(3).is_empty());
}

TEST(GaussianBlur, ConstantImageKeptAndMeanPreserved) {
  Kelm<float> flat(60, 40, 5, 2, 4.0f);
  flat.blur(6, true, false);
  for (unsigned int k = 0; k < flat.size(); ++k) ASSERT_NEAR(flat[k], 4.0f, 1e-4) << k;
  Kelm<float> g(60, 40, 5, 2, 4.0f);
  g.blur(6, true, true);
  for (unsigned int k = 0; k < g.size(); ++k) ASSERT_NEAR(g[k], 4.0f, 1e-4) << k;
}
