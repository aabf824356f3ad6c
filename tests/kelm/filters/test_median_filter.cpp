// The median filter against a clipped-window reference (with and without
// threshold, 2D and 3D, images narrower than the window), its documented
// values on small images, and the selection networks of 25 and 49 values:
// exhaustively by the 0-1 principle for 25, on the hardest 0-1 inputs and
// random values for 49.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/filters/median_filter.h"
#include "kelm/filters/median_selection.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;
namespace sel = kelm_library::kelm::median_selection;

namespace {

// Applies the steps of net to 64 0-1 inputs at once (bit k of each word is
// input vector k): lower is AND, upper is OR.
void run_bits(const sel::network& net, std::uint64_t* const p) {
  for (std::size_t q = 0; q < net.count; ++q) {
    const sel::step s = net.steps[q];
    const std::uint64_t lo = p[s.i] & p[s.j], hi = p[s.i] | p[s.j];
    if (s.kind != sel::high_only) p[s.i] = lo;
    if (s.kind != sel::low_only) p[s.j] = hi;
  }
}

// Word w of all 2^n 0-1 inputs of n values: lanes give the low six
// variables, w the others.
void all_inputs(const unsigned int n, const std::uint64_t w, std::uint64_t* const p) {
  static const std::uint64_t lane_patterns[6] = { 0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                                  0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull };
  for (unsigned int v = 0; v < n; ++v) p[v] = v < 6 ? lane_patterns[v] : ((w >> (v - 6)) & 1 ? ~0ull : 0);
}

TEST(MedianSelection, SortingNetworksSortEveryZeroOneInput) {
  for (unsigned int n = 1; n <= 20; ++n) {
    const sel::network net = sel::sorting_network(n);
    std::uint64_t p[64];
    const std::uint64_t words = n <= 6 ? 1 : std::uint64_t(1) << (n - 6);
    for (std::uint64_t w = 0; w < words; ++w) {
      all_inputs(n, w, p);
      run_bits(net, p);
      // Sorted: every position is at most the next one, lane by lane.
      for (unsigned int v = 0; v + 1 < n; ++v) ASSERT_EQ(p[v] & ~p[v + 1], 0u) << "n " << n << " word " << w;
    }
  }
}

TEST(MedianSelection, NetworkOf25SelectsTheMedianOfEveryZeroOneInput) {
  const sel::network& net = sel::median_net<25>;
  EXPECT_EQ(net.middle, 12u);
  EXPECT_LT(net.count, sel::sorting_network(25).count);
  std::uint64_t p[64];
  for (std::uint64_t w = 0; w < (std::uint64_t(1) << 19); ++w) {
    all_inputs(25, w, p);
    run_bits(net, p);
    std::uint64_t expected = 0;
    for (unsigned int lane = 0; lane < 64; ++lane)
      if (__builtin_popcountll(w) + __builtin_popcount(lane) >= 13) expected |= std::uint64_t(1) << lane;
    ASSERT_EQ(p[12], expected) << "word " << w;
  }
}

TEST(MedianSelection, NetworkOf49SelectsTheMedianOfBalancedZeroOneInputs) {
  // 0-1 inputs with 24 or 25 ones: those where the median flips.
  const sel::network& net = sel::median_net<49>;
  EXPECT_EQ(net.middle, 24u);
  std::mt19937_64 rng(49);
  for (int round = 0; round < 5000; ++round) {
    std::uint64_t p[64] = {};
    std::uint64_t expected = 0;
    for (unsigned int lane = 0; lane < 64; ++lane) {
      unsigned int order[49];
      for (unsigned int v = 0; v < 49; ++v) order[v] = v;
      std::shuffle(order, order + 49, rng);
      const unsigned int ones = 24 + lane % 2;
      for (unsigned int k = 0; k < ones; ++k) p[order[k]] |= std::uint64_t(1) << lane;
      if (ones >= 25) expected |= std::uint64_t(1) << lane;
    }
    run_bits(net, p);
    ASSERT_EQ(p[24], expected) << "round " << round;
  }
}

TEST(MedianSelection, NetworksAgreeWithNthElementOnRandomValues) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> small(-5, 5);  // many ties
  std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
  for (int round = 0; round < 3000; ++round) {
    float v[49];
    double d[49];
    for (int k = 0; k < 49; ++k) {
      v[k] = round % 2 ? wide(rng) : static_cast<float>(small(rng));
      d[k] = v[k];
    }
    std::vector<float> a(v, v + 25), b(v, v + 49);
    std::nth_element(a.begin(), a.begin() + 12, a.end());
    std::nth_element(b.begin(), b.begin() + 24, b.end());
    ASSERT_EQ(kelm::median_of_25(v), a[12]);
    ASSERT_EQ(kelm::median_of_49(v), b[24]);
    ASSERT_EQ(kelm::median_of_25(d), static_cast<double>(a[12]));
    ASSERT_EQ(kelm::median_of_49(d), static_cast<double>(b[24]));
  }
  // NaN values order after all others.
  float v[49];
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int k = 0; k < 49; ++k) v[k] = k % 3 ? nan : static_cast<float>(k);
  EXPECT_TRUE(std::isnan(kelm::median_of_49(v)));  // 17 numbers, 32 NaN
  for (int k = 0; k < 49; ++k) v[k] = k < 30 ? static_cast<float>(48 - k) : nan;
  EXPECT_EQ(kelm::median_of_49(v), 43.0f);  // numbers 19..48: the 25th is 43
  EXPECT_EQ(kelm::median_of_25(v), 36.0f);  // numbers 24..48: the 13th is 36
}

// The median of a list as Kelm<float>::median gives it: NaN last, the
// mean of the two middle values for an even count.
float reference_median(std::vector<float> v) {
  std::sort(v.begin(), v.end(), [](float a, float b) { return a < b || (a == a && b != b); });
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : n == 2 ? (v[0] + v[1]) * 0.5f : (v[n / 2] + v[n / 2 - 1]) * 0.5f;
}

Kelm<float> reference_filter(const Kelm<float>& img, const unsigned int n, const float threshold) {
  Kelm<float> res(img.width, img.height, img.depth, img.spectrum);
  const int before = static_cast<int>(n - 1 - n / 2), after = static_cast<int>(n / 2);
  const bool is_3d = img.depth > 1;
  for (int c = 0; c < int(img.spectrum); ++c)
    for (int z = 0; z < int(img.depth); ++z)
      for (int y = 0; y < int(img.height); ++y)
        for (int x = 0; x < int(img.width); ++x) {
          const float centre = img(x, y, z, c);
          std::vector<float> window;
          const int z0 = is_3d ? std::max(0, z - before) : z, z1 = is_3d ? std::min(int(img.depth) - 1, z + after) : z;
          for (int zz = z0; zz <= z1; ++zz)
            for (int yy = std::max(0, y - before); yy <= std::min(int(img.height) - 1, y + after); ++yy)
              for (int xx = std::max(0, x - before); xx <= std::min(int(img.width) - 1, x + after); ++xx) {
                const float v = img(xx, yy, zz, c);
                if (!(threshold > 0) || std::abs(v - centre) <= threshold) window.push_back(v);
              }
          res(x, y, z, c) = window.empty() ? centre : reference_median(window);
        }
  return res;
}

void expect_same(const Kelm<float>& a, const Kelm<float>& b, const char* what) {
  ASSERT_TRUE(a.width == b.width && a.height == b.height && a.depth == b.depth && a.spectrum == b.spectrum) << what;
  for (std::uint64_t k = 0; k < a.size(); ++k) {
    if (std::isnan(a[k]) && std::isnan(b[k])) continue;
    ASSERT_EQ(a[k], b[k]) << what << " at " << k;
  }
}

TEST(MedianFilter, MatchesTheClippedWindowReference) {
  struct Case {
    unsigned int w, h, d, s, n;
    float threshold;
  };
  const Case cases[] = {
    { 23, 17, 1, 2, 3, 0 },  { 23, 17, 1, 1, 5, 0 },   { 23, 17, 1, 1, 7, 0 },   { 19, 13, 1, 1, 2, 0 },
    { 19, 13, 1, 1, 4, 0 },  { 19, 13, 1, 1, 6, 0 },   { 19, 13, 1, 1, 9, 0 },   { 9, 8, 3, 2, 3, 0 },
    { 9, 8, 2, 1, 4, 0 },    { 17, 11, 1, 2, 3, 0.4f }, { 17, 11, 1, 1, 5, 0.2f }, { 9, 8, 3, 1, 3, 0.5f },
    { 23, 1, 1, 1, 5, 0 },   { 1, 23, 1, 1, 7, 0 },     { 17, 11, 1, 1, 3, -1 },   { 7, 7, 1, 1, 7, 0 },
  };
  for (const Case& t : cases) {
    const Kelm<float> img = random_image(t.w, t.h, t.d, t.s, t.w * 31 + t.n);
    expect_same(img.get_blur_median(t.n, t.threshold), reference_filter(img, t.n, t.threshold),
                ("case " + std::to_string(t.w) + "x" + std::to_string(t.h) + "x" + std::to_string(t.d) + " n " +
                 std::to_string(t.n))
                    .c_str());
  }
  // Integer values: ties everywhere, and the networks still give the exact median.
  Kelm<float> ties(31, 29, 1, 1);
  for (std::uint64_t k = 0; k < ties.size(); ++k) ties[k] = static_cast<float>((k * 7919) % 5);
  for (unsigned int n : { 3u, 5u, 7u }) expect_same(ties.get_blur_median(n), reference_filter(ties, n, 0), "ties");
  // NaN values (ordered last) in one channel: that channel takes the
  // networks' NaN-aware order, the other the plain one.
  Kelm<float> holes = random_image(21, 18, 1, 2, 5);
  for (std::uint64_t k = 0; k < holes.size() / 2; k += 3) holes[k] = std::numeric_limits<float>::quiet_NaN();
  for (unsigned int n : { 3u, 5u, 7u }) expect_same(holes.get_blur_median(n), reference_filter(holes, n, 0), "NaN");
}

TEST(MedianFilter, ImagesNarrowerThanTheWindow) {
  for (unsigned int n : { 3u, 5u, 7u })
    for (unsigned int w = 1; w <= 6; ++w)
      for (unsigned int h = 1; h <= 6; ++h) {
        const Kelm<float> img = random_image(w, h, 1, 1, w * 10 + h);
        expect_same(img.get_blur_median(n), reference_filter(img, n, 0), "narrow");
      }
}

TEST(MedianFilter, DocumentedValuesOnSmallImages) {
  // n = 3: corner of 1, 2, 3, 10 gives 2.5; edge: mean of the 3rd and 4th
  // of its six values; interior: the 5th of nine.
  Kelm<float> img(3, 3, 1, 1);
  const float values[9] = { 1, 2, 9, 3, 10, 8, 7, 6, 5 };
  for (int k = 0; k < 9; ++k) img[k] = values[k];
  const Kelm<float> r = img.get_blur_median(3);
  EXPECT_EQ(r(0, 0), 2.5f);                      // 1, 2, 3, 10
  EXPECT_EQ(r(1, 0), (3.0f + 8.0f) * 0.5f);      // 1, 2, 9, 3, 10, 8
  EXPECT_EQ(r(1, 1), 6.0f);                      // all nine
  // n = 2: the window (x..x+1, y..y+1), clipped at the last row and column.
  const Kelm<float> r2 = img.get_blur_median(2);
  EXPECT_EQ(r2(0, 0), 2.5f);                // 1, 2, 3, 10
  EXPECT_EQ(r2(2, 0), 8.5f);                // 9, 8
  EXPECT_EQ(r2(2, 2), 5.0f);                // 5 alone
  EXPECT_EQ(r2(0, 2), 6.5f);                // 7, 6

  // An impulse disappears; with threshold 50 it stays, and 40 among zeros
  // becomes 0.
  Kelm<float> impulse(5, 5, 1, 1, 0.0f);
  impulse(2, 2) = 100;
  EXPECT_EQ(impulse.get_blur_median(3)(2, 2), 0.0f);
  EXPECT_EQ(impulse.get_blur_median(3, 50)(2, 2), 100.0f);
  impulse(2, 2) = 40;
  EXPECT_EQ(impulse.get_blur_median(3, 50)(2, 2), 0.0f);

  // A NaN or infinite centre with a threshold keeps its value.
  Kelm<float> odd(3, 3, 1, 1, 1.0f);
  odd(1, 1) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(odd.get_blur_median(3, 1)(1, 1)));
  odd(1, 1) = std::numeric_limits<float>::infinity();
  EXPECT_EQ(odd.get_blur_median(3, 1)(1, 1), std::numeric_limits<float>::infinity());

  // Depth 2 is filtered in 3D: the window spans both slices.
  Kelm<float> vol(1, 1, 2, 1);
  vol[0] = 1;
  vol[1] = 4;
  const Kelm<float> rv = vol.get_blur_median(3);
  EXPECT_EQ(rv[0], 2.5f);
  EXPECT_EQ(rv[1], 2.5f);
}

TEST(MedianFilter, TrivialSizesAndInPlaceForms) {
  const Kelm<float> img = random_image(6, 5, 1, 2, 3);
  Kelm<float> a(img);
  a.blur_median(0);
  expect_same(a, img, "n = 0");
  expect_same(img.get_blur_median(1), img, "n = 1");
  EXPECT_TRUE(Kelm<float>().get_blur_median(3).is_empty());
  a.blur_median(3, 0.5f);
  expect_same(a, img.get_blur_median(3, 0.5f), "in place");
  // A shared image gets the values in its own buffer.
  Kelm<float> b(img);
  Kelm<float> view(b.data, b.width, b.height, b.depth, b.spectrum, true);
  view.blur_median(5);
  EXPECT_EQ(view.data, b.data);
  expect_same(b, img.get_blur_median(5), "shared");
  // Huge windows only hold the image.
  expect_same(img.get_blur_median(4000000000u), reference_filter(img, 50, 0), "huge window");
}

}  // namespace
