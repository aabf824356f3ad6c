// Box dilation and erosion against the extrema over clipped windows, for
// every box size from 1 to 12 along each axis, with the placement of even
// windows and the rules on sizes and channels.
#include <gtest/gtest.h>

#include <algorithm>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// Extremum over the window [x - before, x + after] clipped to the line,
// applied along x, then y, then z.
Kelm<float> brute_force(const Kelm<float>& img, const unsigned int sizes[3], bool dilate) {
  Kelm<float> res(img);
  const char axes[3] = { 'x', 'y', 'z' };
  for (int k = 0; k < 3; ++k) {
    const unsigned int s = sizes[k];
    if (s < 2) continue;
    const int before = dilate ? s / 2 : s - s / 2 - 1, after = dilate ? s - s / 2 - 1 : s / 2;
    const Kelm<float> src(res);
    const axis_walk walk(src, axes[k]);
    for (std::uint64_t start : walk.starts)
      for (int m = 0; m < int(walk.n); ++m) {
        float v = src[start + m * walk.stride];
        for (int i = std::max(0, m - before); i <= std::min(int(walk.n) - 1, m + after); ++i) {
          const float u = src[start + i * walk.stride];
          v = dilate ? std::max(v, u) : std::min(v, u);
        }
        res[start + m * walk.stride] = v;
      }
  }
  return res;
}

Kelm<float> row(std::initializer_list<float> values) {
  Kelm<float> r(static_cast<unsigned int>(values.size()), 1, 1, 1);
  unsigned int k = 0;
  for (float v : values) r[k++] = v;
  return r;
}

}  // namespace

TEST(BoxMorphology, EverySizeAgainstClippedWindows) {
  for_each_kernel_form([&] {
    // Short windows are taken directly, long ones (past 16 values) through
    // block scans.
    for (const Kelm<float>& img : { random_image(43, 37, 19, 2, 71), random_image(300, 21, 4, 1, 73) })
    for (unsigned int s : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 17u, 20u, 33u })
      for (int axis = 0; axis < 3; ++axis) {
        unsigned int sizes[3] = { 1, 1, 1 };
        sizes[axis] = s;
        Kelm<float> d(img), e(img);
        d.dilate(sizes[0], sizes[1], sizes[2]);
        e.erode(sizes[0], sizes[1], sizes[2]);
        EXPECT_TRUE(identical(d, brute_force(img, sizes, true))) << "dilate " << s << " axis " << axis;
        EXPECT_TRUE(identical(e, brute_force(img, sizes, false))) << "erode " << s << " axis " << axis;
      }
    // All axes at once, sizes past the lines' lengths.
    const Kelm<float> img = random_image(43, 37, 19, 2, 71);
    const unsigned int sizes[3] = { 7, 40, 10 };
    Kelm<float> d(img);
    EXPECT_TRUE(identical(d.dilate(7, 40, 10), brute_force(img, sizes, true)));
  });
}

TEST(BoxMorphology, RowsAndSizeRules) {
  Kelm<float> a = row({ 0, 5, 0, 0 }), b = row({ 5, 0, 5, 5 }), c = row({ 1, 2, 9 }), d = row({ 3, 1, 7, 2 });
  EXPECT_TRUE(identical(a.dilate(2, 1, 1), row({ 0, 5, 5, 0 })));
  EXPECT_TRUE(identical(b.erode(2, 1, 1), row({ 0, 0, 5, 5 })));
  EXPECT_TRUE(identical(c.dilate(3, 1, 1), row({ 2, 9, 9 })));
  EXPECT_TRUE(identical(d.dilate(10, 1, 1), row({ 7, 7, 7, 7 })));
  const Kelm<float> img = random_image(6, 5, 1, 3, 72);
  for (unsigned int s : { 0u, 1u }) {
    Kelm<float> u(img), v(img);
    EXPECT_TRUE(identical(u.dilate(s, s, s), img));
    EXPECT_TRUE(identical(v.erode(s, s, s), img));
  }
  // A 5 x 5 x 5 box on one slice: the z pass is skipped; channels stay
  // apart.
  const unsigned int sizes[3] = { 5, 5, 1 };
  Kelm<float> w(img);
  EXPECT_TRUE(identical(w.dilate(5, 5, 5), brute_force(img, sizes, true)));
  Kelm<float> empty;
  EXPECT_TRUE(empty.dilate(3, 3, 3).is_empty());
}
