// The watershed: hand-worked floods of small label images (ties decided by
// the distance to the seed and then the neighbour order, two basins
// parted by a ridge of low priority, a label that only high connectivity
// passes across a diagonal, a volume), channels flooded one by one with the
// priority channels taken cyclically, NaN labels, images without seeds,
// and the refusal of a priority map of other sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using filters_test::identical;

namespace {

Kelm<float> row(const std::vector<float>& values) {
  Kelm<float> img(static_cast<unsigned int>(values.size()), 1, 1, 1);
  for (unsigned int x = 0; x < img.width; ++x) img[x] = values[x];
  return img;
}

std::vector<float> values_of(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

TEST(Watershed, EqualDistancesGoToTheFirstNeighbourInOrder) {
  // The middle pixel is popped last, at squared distance 4 from both seeds;
  // its left neighbour (x - 1) comes first in the order.
  for (const bool high : { false, true }) {
    Kelm<float> img = row({ 5, 0, 0, 0, 7 });
    img.watershed(Kelm<float>(5, 1, 1, 1, 1.0f), high);
    EXPECT_EQ(values_of(img), (std::vector<float>{ 5, 5, 5, 7, 7 })) << high;
  }
  // The same along z, where z - 1 comes before z + 1.
  Kelm<float> column(1, 1, 5, 1, 0.0f);
  column[0] = 5;
  column[4] = 7;
  column.watershed(Kelm<float>(1, 1, 5, 1, 1.0f), false);
  EXPECT_EQ(values_of(column), (std::vector<float>{ 5, 5, 5, 7, 7 }));
  // A nearer seed wins over the neighbour order: x = 2 is 2 from seed 9, 1
  // from seed 4.
  Kelm<float> near = row({ 9, 0, 0, 4 });
  near.watershed(Kelm<float>(4, 1, 1, 1, 1.0f), true);
  EXPECT_EQ(values_of(near), (std::vector<float>{ 9, 9, 4, 4 }));
}

TEST(Watershed, RidgeOfLowPriorityPartsTwoBasins) {
  // Seeds 1 at (0, 2) and 2 at (6, 2); column x = 1 is a ridge. The right
  // basin is flooded from seed 2 before the ridge, even where seed 1 is
  // nearer ((2, 2) is 2 from seed 1, 4 from seed 2); the ridge pixels then
  // take the nearer seed 1.
  for (const bool high : { false, true }) {
    Kelm<float> img(7, 5, 1, 1, 0.0f), priority(7, 5, 1, 1, 10.0f);
    img(0, 2) = 1;
    img(6, 2) = 2;
    for (unsigned int y = 0; y < 5; ++y) priority(1, y) = -3;
    img.watershed(priority, high);
    for (unsigned int y = 0; y < 5; ++y)
      for (unsigned int x = 0; x < 7; ++x) EXPECT_EQ(img(x, y), x <= 1 ? 1.0f : 2.0f) << x << "," << y << high;
  }
  // With a constant map the same pixel goes to the nearer seed.
  Kelm<float> img(7, 5, 1, 1, 0.0f);
  img(0, 2) = 1;
  img(6, 2) = 2;
  img.watershed(Kelm<float>(7, 5, 1, 1, 10.0f), false);
  EXPECT_EQ(img(2, 2), 1.0f);
}

TEST(Watershed, HighConnectivityPassesADiagonal) {
  // Seeds 1 at (0, 0) and 2 at (2, 2); (1, 1) has the highest priority and
  // (2, 1) the next. With high connectivity (1, 1) is queued by seed 1
  // across the diagonal and flooded first: its labelled neighbours are the
  // two seeds, both at squared distance 2, and (-1, -1) comes first. With
  // low connectivity it waits for (2, 1), which took seed 2, and inherits
  // it.
  const float expected[2] = { 2, 1 };
  for (const bool high : { false, true }) {
    Kelm<float> img(3, 3, 1, 1, 0.0f), priority(3, 3, 1, 1, 0.0f);
    img(0, 0) = 1;
    img(2, 2) = 2;
    priority(1, 1) = 10;
    priority(2, 1) = 5;
    img.watershed(priority, high);
    EXPECT_EQ(img(1, 1), expected[high]) << high;
    EXPECT_EQ(img(2, 1), 2.0f) << high;
    EXPECT_EQ(img(1, 0), 1.0f) << high;
    EXPECT_EQ(img(0, 1), 1.0f) << high;
    EXPECT_EQ(img(1, 2), 2.0f) << high;
    EXPECT_EQ(img(0, 0), 1.0f);
    EXPECT_EQ(img(2, 2), 2.0f);
  }
}

TEST(Watershed, VolumeWithARidgePlane) {
  // 2 x 2 x 5: seed 3 at (0, 0, 0), seed 8 at (1, 1, 4), plane z = 1 of low
  // priority. Plane z = 0 is flooded from seed 3 and z = 2 .. 4 from seed
  // 8; the ridge plane is nearer seed 3 everywhere.
  for (const bool high : { false, true }) {
    Kelm<float> img(2, 2, 5, 1, 0.0f), priority(2, 2, 5, 1, 4.0f);
    img(0, 0, 0) = 3;
    img(1, 1, 4) = 8;
    for (unsigned int y = 0; y < 2; ++y)
      for (unsigned int x = 0; x < 2; ++x) priority(x, y, 1) = 0;
    img.watershed(priority, high);
    for (unsigned int z = 0; z < 5; ++z)
      for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 2; ++x)
          EXPECT_EQ(img(x, y, z), z <= 1 ? 3.0f : 8.0f) << x << "," << y << "," << z << high;
  }
  // Seeds 1 at (0, 0, 0) and 2 at (2, 2, 2) of a 3 x 3 x 3 cube, the
  // centre of top priority, then (2, 2, 1) and (2, 1, 1). With high
  // connectivity seed 1 queues the centre across a corner and it is flooded
  // first, between the two seeds at squared distance 3: (-1, -1, -1) comes
  // first. With low connectivity it is reached through (2, 2, 1) and
  // (2, 1, 1), which took seed 2, and inherits it.
  const float expected[2] = { 2, 1 };
  for (const bool high : { false, true }) {
    Kelm<float> img(3, 3, 3, 1, 0.0f), priority(3, 3, 3, 1, 0.0f);
    img(0, 0, 0) = 1;
    img(2, 2, 2) = 2;
    priority(1, 1, 1) = 10;
    priority(2, 2, 1) = 6;
    priority(2, 1, 1) = 5;
    img.watershed(priority, high);
    EXPECT_EQ(img(1, 1, 1), expected[high]) << high;
    EXPECT_EQ(img(2, 2, 1), 2.0f) << high;
    for (const float v : img) EXPECT_TRUE(v == 1 || v == 2) << high;
  }
}

TEST(Watershed, ChannelsAreFloodedOneByOne) {
  // Three channels, each with its own seeds (the last without any), and a
  // priority map of two channels: channel c uses channel c % 2.
  Kelm<float> img(6, 4, 1, 3, 0.0f);
  img(0, 0, 0, 0) = 1;
  img(5, 3, 0, 0) = 2;
  img(2, 1, 0, 1) = 7;
  img(3, 3, 0, 1) = -4;
  img(0, 3, 0, 1) = 5;
  const Kelm<float> priority = filters_test::random_image(6, 4, 1, 2, 11, 0, 10);
  const Kelm<float> before(img);
  img.watershed(priority, true);
  for (unsigned int c = 0; c < 3; ++c) {
    Kelm<float> expected = before.get_shared_channels(c, c);
    expected.watershed(priority.get_shared_channels(c % 2, c % 2), true);
    EXPECT_TRUE(identical(img.get_shared_channels(c, c), expected)) << c;
  }
  // A channel without seeds stays 0; the others are filled with their own
  // labels only.
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 6; ++x) {
      EXPECT_TRUE(img(x, y, 0, 0) == 1 || img(x, y, 0, 0) == 2);
      EXPECT_TRUE(img(x, y, 0, 1) == 7 || img(x, y, 0, 1) == -4 || img(x, y, 0, 1) == 5);
      EXPECT_EQ(img(x, y, 0, 2), 0.0f);
    }
}

TEST(Watershed, NaNLabelsAndImagesWithoutSeeds) {
  // NaN is a label and is copied as such; -0 is a pixel to fill.
  Kelm<float> img = row({ NAN, -0.0f, 0, 0, 0, 0, 3 });
  img.watershed(Kelm<float>(7, 1, 1, 1, 0.0f), false);
  for (unsigned int x = 0; x < 3; ++x) EXPECT_TRUE(std::isnan(img[x])) << x;
  for (unsigned int x = 4; x < 7; ++x) EXPECT_EQ(img[x], 3.0f) << x;
  // No seed: nothing is queued, nothing changes.
  Kelm<float> zeros(4, 3, 2, 1, 0.0f);
  zeros.watershed(filters_test::random_image(4, 3, 2, 1, 3), true);
  for (const float v : zeros) EXPECT_EQ(v, 0.0f);
  // An empty image is returned as it is, whatever the map.
  Kelm<float> empty;
  EXPECT_EQ(&empty.watershed(Kelm<float>(3, 3, 1, 1, 0.0f), true), &empty);
  EXPECT_TRUE(empty.is_empty());
}

TEST(Watershed, ManySeedsGrowTheSeedList) {
  // More than 64 seeds (the first capacity of the seed list): every other
  // pixel of a row is a seed, each gap pixel taking its left neighbour
  // (both at distance 1, x - 1 first).
  std::vector<float> values(301, 0.0f);
  for (unsigned int x = 0; x < 301; x += 2) values[x] = static_cast<float>(x + 1);
  Kelm<float> img = row(values);
  img.watershed(filters_test::random_image(301, 1, 1, 1, 5), false);
  for (unsigned int x = 0; x < 301; ++x) EXPECT_EQ(img[x], static_cast<float>(x - x % 2 + 1)) << x;
}

// The flood step by step as described (seeds in scan order pushing their
// unlabelled neighbours, then each popped pixel taking the label of the
// nearest seed among its labelled neighbours and pushing the others), on
// the priority queue's own methods heap_push and heap_pop.
Kelm<float> flooded_through_the_queue(Kelm<float> img, const Kelm<float>& pri, const bool is_high) {
  const int W = static_cast<int>(img.width), H = static_cast<int>(img.height), D = static_cast<int>(img.depth);
  std::vector<std::vector<int>> order = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  if (D > 1) order.insert(order.end(), {{0, 0, -1}, {0, 0, 1}});
  if (is_high) {
    order.insert(order.end(), {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
    if (D > 1)
      order.insert(order.end(), {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {0, -1, -1}, {0, 1, -1},
                                 {0, -1, 1}, {0, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                 {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}});
  }
  Kelm<unsigned int> numbers(img.width, img.height, img.depth, 1, 0u);
  std::vector<std::vector<int>> seeds;
  Kelm<float> queue;
  unsigned int size = 0;
  const auto at = [&](int x, int y, int z) { return x + W * (y + H * z); };
  const auto neighbours = [&](int x, int y, int z, const std::function<void(int, int, int)>& f) {
    for (const std::vector<int>& s : order) {
      const int nx = x + s[0], ny = y + s[1], nz = z + s[2];
      if (nx >= 0 && ny >= 0 && nz >= 0 && nx < W && ny < H && nz < D) f(nx, ny, nz);
    }
  };
  for (int z = 0; z < D; ++z)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (img[at(x, y, z)] == 0) continue;
        seeds.push_back({x, y, z});
        const unsigned int count = static_cast<unsigned int>(seeds.size());
        neighbours(x, y, z, [&](int nx, int ny, int nz) {
          if (img[at(nx, ny, nz)] == 0) queue.heap_push(numbers, size, pri[at(nx, ny, nz)], nx, ny, nz, count);
        });
        numbers[at(x, y, z)] = count;
      }
  while (size) {
    const unsigned int M = queue.width;
    const int x = static_cast<int>(queue[M]), y = static_cast<int>(queue[2 * M]), z = static_cast<int>(queue[3 * M]);
    queue.heap_pop(size);
    const unsigned int n = numbers[at(x, y, z)];
    float label = 0, dmin = INFINITY;
    unsigned int best = 0;
    neighbours(x, y, z, [&](int nx, int ny, int nz) {
      if (img[at(nx, ny, nz)] != 0) {
        const unsigned int k = numbers[at(nx, ny, nz)] - 1;
        const float dx = static_cast<float>(x - seeds[k][0]), dy = static_cast<float>(y - seeds[k][1]),
                    dz = static_cast<float>(z - seeds[k][2]);
        const float d = dz * dz + (dy * dy + dx * dx);
        if (d < dmin) {
          dmin = d;
          best = k;
          label = img[at(seeds[k][0], seeds[k][1], seeds[k][2])];
        }
      } else {
        queue.heap_push(numbers, size, pri[at(nx, ny, nz)], nx, ny, nz, n);
      }
    });
    img[at(x, y, z)] = label;
    numbers[at(x, y, z)] = best + 1;
  }
  return img;
}

// Random seeds on priorities of a few levels only (many equal priorities,
// so that the order of the queue's ties shows), in a plane and in a volume,
// with both connectivities: the same labels as the flood through the
// queue's methods.
TEST(Watershed, FloodsAsThroughTheQueueMethods) {
  const struct {
    unsigned int w, h, d;
  } sizes[] = {{97, 61, 1}, {23, 17, 9}};
  for (const auto& t : sizes)
    for (const bool is_high : {false, true}) {
      SCOPED_TRACE(testing::Message() << t.w << "x" << t.h << "x" << t.d << (is_high ? " high" : " low"));
      Kelm<float> pri = filters_test::random_image(t.w, t.h, t.d, 1, 3, 0, 4);
      for (float& v : pri) v = std::floor(v);
      Kelm<float> labels = filters_test::random_image(t.w, t.h, t.d, 1, 8, 0, 1);
      unsigned int label = 0;
      for (float& v : labels) v = v < 0.02f ? static_cast<float>(++label) : 0.0f;
      ASSERT_GT(label, 10u);
      const Kelm<float> expected = flooded_through_the_queue(labels, pri, is_high);
      labels.watershed(pri, is_high);
      EXPECT_TRUE(identical(labels, expected));
    }
}

TEST(Watershed, RefusesAPriorityMapOfOtherSizes) {
  Kelm<float> img(4, 3, 2, 2, 0.0f);
  img[0] = 1;
  const Kelm<float> before(img);
  const Kelm<float> maps[] = { Kelm<float>(3, 3, 2, 1, 1.0f), Kelm<float>(4, 2, 2, 2, 1.0f),
                               Kelm<float>(4, 3, 1, 1, 1.0f), Kelm<float>() };
  for (const Kelm<float>& map : maps) {
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "[instance(4,3,2,2,%p,non-shared)] Kelm<float>::watershed(): image instance and specified "
                  "priority (%u,%u,%u,%u,%p) have different dimensions.",
                  static_cast<const void*>(img.data), map.width, map.height, map.depth, map.spectrum,
                  static_cast<const void*>(map.data));
    try {
      img.watershed(map, true);
      ADD_FAILURE() << "no exception";
    } catch (const KelmArgumentException& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_TRUE(identical(img, before));
  }
  // Any number of channels is accepted.
  img.watershed(Kelm<float>(4, 3, 2, 5, 1.0f), false);
  for (const float v : img.get_shared_channels(0, 0)) EXPECT_EQ(v, 1.0f);
}

}  // namespace
