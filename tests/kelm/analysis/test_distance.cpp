// The distance transform against the minimum over all sites of each
// metric on random 1D, 2D and 3D images, the documented values of a single
// site, and the images without sites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

// The minimum over the sites of channel c of the metric's distance.
double brute_force(const Kelm<float>& img, float value, unsigned int metric, int x, int y, int z, int c) {
  double best = std::numeric_limits<double>::infinity();
  for (int zz = 0; zz < int(img.depth); ++zz)
    for (int yy = 0; yy < int(img.height); ++yy)
      for (int xx = 0; xx < int(img.width); ++xx) {
        if (!(img(xx, yy, zz, c) == value)) continue;
        const double dx = std::abs(xx - x), dy = std::abs(yy - y), dz = std::abs(zz - z);
        const double d = metric == 0   ? std::max(dx, std::max(dy, dz))
                         : metric == 1 ? dx + dy + dz
                                       : dx * dx + dy * dy + dz * dz;
        best = std::min(best, d);
      }
  return best;
}

TEST(Distance, MatchesTheMinimumOverAllSites) {
  struct Case {
    unsigned int w, h, d, s;
  };
  const Case cases[] = { { 17, 1, 1, 1 }, { 1, 13, 1, 1 }, { 19, 14, 1, 2 }, { 9, 7, 6, 1 }, { 1, 1, 9, 1 } };
  std::srand(3);
  for (const Case& t : cases)
    for (unsigned int metric : { 0u, 1u, 2u, 3u }) {
      Kelm<float> img(t.w, t.h, t.d, t.s);
      for (float& v : img) v = static_cast<float>(std::rand() % 9 == 0 ? 5 : std::rand() % 4);
      img(0, 0, 0, 0) = 1;  // at least one value that is no site in every image
      const Kelm<float> source(img);
      const bool has_site = std::find(source.begin(), source.end(), 5.0f) != source.end();
      img.distance(5, metric);
      for (int c = 0; c < int(t.s); ++c)
        for (int z = 0; z < int(t.d); ++z)
          for (int y = 0; y < int(t.h); ++y)
            for (int x = 0; x < int(t.w); ++x) {
              const double expected = brute_force(source, 5, metric, x, y, z, c);
              const double far = metric == 2 ? 1e4 : 1e8,
                           want = !has_site              ? FLT_MAX
                                  : std::isinf(expected) ? far
                                  : metric == 2          ? std::sqrt(expected)
                                                         : expected;
              ASSERT_NEAR(img(x, y, z, c), want, metric == 2 ? 1e-5 * want + 1e-6 : 0)
                  << t.w << "x" << t.h << "x" << t.d << " metric " << metric << " at " << x << "," << y << "," << z;
            }
    }
}

TEST(Distance, SingleSiteAndSpecialImages) {
  Kelm<float> one(5, 5, 1, 1, 1.0f);
  one(2, 2) = 0;
  const float corners[4] = { 2, 4, 2.8284271f, 8 };
  for (unsigned int metric = 0; metric < 4; ++metric) {
    Kelm<float> img(one);
    img.distance(0, metric);
    EXPECT_FLOAT_EQ(img(0, 0), corners[metric]) << metric;
    EXPECT_EQ(img(2, 2), 0.0f);
    EXPECT_EQ(img(2, 0), metric == 3 ? 4.0f : 2.0f) << metric;  // straight up
  }
  // Code 7 is the Euclidean metric.
  Kelm<float> a(one), b(one);
  a.distance(0, 7);
  b.distance(0, 2);
  for (std::uint64_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]);

  // No site anywhere, NaN as the value or among the values: FLT_MAX.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float value : { 3.0f, nan }) {
    Kelm<float> img(4, 3, 1, 2, nan);
    img(1, 1) = 1;
    img.distance(value, 1);
    for (float v : img) EXPECT_EQ(v, FLT_MAX);
  }
  // A channel without a site next to one with a site keeps the cost of no site.
  Kelm<float> two(4, 3, 1, 2, 1.0f);
  two(1, 1, 0, 0) = 0;
  Kelm<float> e(two);
  two.distance(0, 3);
  e.distance(0, 2);
  EXPECT_EQ(two(3, 2, 0, 1), 1e8f);
  EXPECT_EQ(e(3, 2, 0, 1), 1e4f);
  EXPECT_EQ(two(3, 2, 0, 0), 4.0f + 1.0f);
  // An empty image stays empty.
  Kelm<float> empty;
  EXPECT_TRUE(empty.distance(0, 2).is_empty());
}

TEST(Distance, CallbacksOnKnownLines) {
  const int64 g[4] = { 0, 3, 1, 0 };
  EXPECT_EQ(Kelm<float>::_distance_dist_cdt(3, 1, g), 3);
  EXPECT_EQ(Kelm<float>::_distance_dist_mdt(0, 2, g), 3);
  EXPECT_EQ(Kelm<float>::_distance_dist_edt(0, 2, g), 5);
  EXPECT_EQ(Kelm<float>::_distance_sep_edt(0, 3, g), 1);       // (9 - 0 + 0 - 0) / 6
  EXPECT_EQ(Kelm<float>::_distance_sep_mdt(0, 1, g), 999999999);  // 3 - 0 >= 1 - 0
  EXPECT_EQ(Kelm<float>::_distance_sep_mdt(1, 3, g), 0);       // (1 + 3 + 0 - 3) / 2
  EXPECT_EQ(Kelm<float>::_distance_sep_cdt(1, 3, g), 0);       // g[1] > g[3]: min(3 - 3, (1 + 3) / 2)
  EXPECT_EQ(Kelm<float>::_distance_sep_cdt(0, 3, g), 1);       // g[0] <= g[3]: max(0 + 0, 3 / 2)
}

}  // namespace
