// Flood fill: the region against a breadth-first search over the same
// neighbours (4 and 8 in a plane, 6 and 26 in a volume), the tolerance
// (signs and values that are not numbers), the opacity rule of the fill, the
// region mask, and the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/draw/draw_test_helpers.h"

using namespace kelm_library;
using kelm_test::expect_message;
using kelm_test::message_of;

namespace {

// The connected set of the seed among pixels within tolerance, by a
// breadth-first search over the neighbours of the connectivity.
std::vector<unsigned char> reference_region(const Kelm<float>& img, int x0, int y0, int z0, float tolerance,
                                            bool is_high) {
  const int W = img.width, H = img.height, D = img.depth;
  std::vector<unsigned char> r(static_cast<std::size_t>(W) * H * D, 0);
  const auto within = [&](int x, int y, int z) {
    float sum = 0;
    for (unsigned int c = 0; c < img.spectrum; ++c) {
      const float d = img(x, y, z, c) - img(x0, y0, z0, c);
      sum += d * d;
    }
    return tolerance * tolerance >= sum;
  };
  if (!within(x0, y0, z0)) return r;
  std::deque<std::array<int, 3>> q{{x0, y0, z0}};
  r[x0 + W * (y0 + H * z0)] = 1;
  while (!q.empty()) {
    const auto p = q.front();
    q.pop_front();
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int n = std::abs(dx) + std::abs(dy) + std::abs(dz);
          if (!n || (!is_high && n > 1)) continue;
          if (D == 1 && dz) continue;
          const int x = p[0] + dx, y = p[1] + dy, z = p[2] + dz;
          if (x < 0 || y < 0 || z < 0 || x >= W || y >= H || z >= D) continue;
          unsigned char& m = r[x + W * (y + H * z)];
          if (!m && within(x, y, z)) {
            m = 1;
            q.push_back({x, y, z});
          }
        }
  }
  return r;
}

}  // namespace

TEST(FloodFill, RegionAgainstBreadthFirstSearch) {
  std::srand(21);
  const float c9[2] = {9, 9};
  for (int n = 0; n < 120; ++n) {
    const bool is_volume = n % 2, is_high = (n / 2) % 2;
    const unsigned int W = 5 + std::rand() % 30, H = 1 + std::rand() % 20, D = is_volume ? 2 + std::rand() % 5 : 1;
    Kelm<float> img(W, H, D, 2);
    for (float& v : img) v = static_cast<float>(std::rand() % 100 < 62 ? 0 : std::rand() % 4);
    const int x0 = std::rand() % W, y0 = std::rand() % H, z0 = std::rand() % D;
    const float tolerance = (std::rand() % 3) * 1.0f;
    const std::vector<unsigned char> expected = reference_region(img, x0, y0, z0, tolerance, is_high);
    Kelm<unsigned char> region;
    Kelm<float> filled(img, false);
    filled.draw_fill(x0, y0, z0, c9, 1, region, tolerance, is_high);
    ASSERT_EQ(region.size(), expected.size());
    ASSERT_EQ(std::vector<unsigned char>(region.begin(), region.end()), expected) << "case " << n;
    for (unsigned long k = 0; k < img.size(); ++k) {
      const unsigned long p = k % (W * H * D);
      EXPECT_EQ(filled[k], expected[p] ? 9 : img[k]);
    }
  }
}

TEST(FloodFill, Connectivity) {
  // A diagonal wall: 4 neighbours do not cross its gaps, 8 do.
  Kelm<float> img(5, 5, 1, 1, 0.0f);
  for (int k = 0; k < 5; ++k) img(k, 4 - k) = 1;
  const float c = 7;
  Kelm<unsigned char> low, high;
  Kelm<float>(img, false).draw_fill(0, 0, 0, &c, 1, low, 0, false);
  Kelm<float>(img, false).draw_fill(0, 0, 0, &c, 1, high, 0, true);
  unsigned int nl = 0, nh = 0;
  for (unsigned char v : low) nl += v;
  for (unsigned char v : high) nh += v;
  EXPECT_EQ(nl, 10U);
  EXPECT_EQ(nh, 20U);
  // Between slices: 6 neighbours straight across only, 26 diagonally too.
  Kelm<float> vol(3, 3, 2, 1, 1.0f);
  vol(0, 0, 0) = 0;
  vol(1, 1, 1) = 0;
  Kelm<unsigned char> r6, r26;
  Kelm<float>(vol, false).draw_fill(0, 0, 0, &c, 1, r6, 0, false);
  Kelm<float>(vol, false).draw_fill(0, 0, 0, &c, 1, r26, 0, true);
  EXPECT_EQ(r6(1, 1, 1), 0);
  EXPECT_EQ(r26(1, 1, 1), 1);
  // A voxel reached only through a diagonal of three axes, next to a seed
  // whose in-plane diagonal below is pushed first: still filled.
  Kelm<float> d3(3, 2, 2, 1, 1.0f);
  d3(1, 0, 1) = 0;  // the seed
  d3(0, 1, 1) = 0;  // its diagonal in its own slice
  d3(2, 1, 0) = 0;  // one row down, one column right, one slice back
  Kelm<unsigned char> rd;
  Kelm<float>(d3, false).draw_fill(1, 0, 1, &c, 1, rd, 0, true);
  EXPECT_EQ(rd(1, 0, 1) + rd(0, 1, 1) + rd(2, 1, 0), 3);
  // One row: a single run, stopped by the border.
  Kelm<float> row(6, 1, 1, 1, 2.0f);
  Kelm<unsigned char> rr;
  row.draw_fill(3, 0, 0, &c, 1, rr);
  EXPECT_TRUE(kelm_test::all_equal(row, 7));
}

TEST(FloodFill, ToleranceAndOpacity) {
  Kelm<float> img(4, 1, 1, 2);
  const float v[8] = {5, 6, 5, 8, 0, 0, 0, 0};  // channel 0 then channel 1
  for (int k = 0; k < 8; ++k) img[k] = v[k];
  const float c[2] = {100, 100};
  const auto filled = [&](float tolerance, float opacity) {
    Kelm<float> r(img, false);
    Kelm<unsigned char> region;
    r.draw_fill(0, 0, 0, c, opacity, region, tolerance);
    return std::vector<float>(r.begin(), r.begin() + 4);
  };
  EXPECT_EQ(filled(0, 1), (std::vector<float>{100, 6, 5, 8}));
  EXPECT_EQ(filled(1, 1), (std::vector<float>{100, 100, 100, 8}));
  EXPECT_EQ(filled(-1, 1), (std::vector<float>{100, 100, 100, 8}));  // the tolerance's sign does not matter
  EXPECT_EQ(filled(0.99f, 1), (std::vector<float>{100, 6, 5, 8}));
  // Exactly 1 replaces; 2 gives 2*colour - old; others mix or add.
  EXPECT_EQ(filled(0, 0.5f), (std::vector<float>{52.5f, 6, 5, 8}));
  EXPECT_EQ(filled(0, 2), (std::vector<float>{195, 6, 5, 8}));
  EXPECT_EQ(filled(0, -0.5f), (std::vector<float>{55, 6, 5, 8}));
  EXPECT_EQ(filled(0, 0), (std::vector<float>{5, 6, 5, 8}));
  // Opacity 0 still hands back the region.
  Kelm<unsigned char> region;
  Kelm<float>(img, false).draw_fill(0, 0, 0, c, 0, region, 1);
  EXPECT_EQ(std::vector<unsigned char>(region.begin(), region.end()), (std::vector<unsigned char>{1, 1, 1, 0}));
  // A tolerance or a seed value that is not a number fills nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Kelm<unsigned char> none(1, 1, 1, 1, static_cast<unsigned char>(5));
  Kelm<float> a(img, false);
  a.draw_fill(0, 0, 0, c, 1, none, nan);
  EXPECT_EQ(std::vector<unsigned char>(none.begin(), none.end()), (std::vector<unsigned char>{0, 0, 0, 0}));
  a[4] = nan;
  a.draw_fill(0, 0, 0, c, 1, none, 100);
  EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + 4), (std::vector<float>{5, 6, 5, 8}));
}

TEST(FloodFill, ChecksAndCopy) {
  Kelm<float> img(4, 4, 1, 1, 3.0f);
  const float c = 1;
  // Seed outside, or an empty image: nothing, the region left as it was.
  Kelm<unsigned char> region(2, 2, 1, 1, static_cast<unsigned char>(9));
  for (const int p : {-1, 4, 2147483647}) {
    img.draw_fill(p, 0, 0, &c, 1, region);
    img.draw_fill(0, p, 0, &c, 1, region);
    img.draw_fill(0, 0, p == 4 ? 1 : p, &c, 1, region);
  }
  Kelm<float>().draw_fill(0, 0, 0, nullptr, 1, region);
  EXPECT_EQ(region.width, 2U);
  EXPECT_TRUE(kelm_test::all_equal(img, 3));
  // A null colour is refused.
  expect_message([&] { img.draw_fill(0, 0, 0, nullptr, 1, region); },
                 message_of(img, "draw_fill(): Specified color is (null)."));
  // The copying form leaves the image alone.
  const Kelm<float> r = img.get_draw_fill(1, 1, 0, &c, 1, 0, false);
  EXPECT_TRUE(kelm_test::all_equal(img, 3));
  EXPECT_TRUE(kelm_test::all_equal(r, 1));
}
