// Histogram, equalization, quantization and the labelling of connected
// components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

const float nan_value = std::numeric_limits<float>::quiet_NaN();

Kelm<float> row(std::vector<float> v) { return Kelm<float>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false); }
template<typename T> std::vector<T> values(const Kelm<T>& img) { return std::vector<T>(img.begin(), img.end()); }
typedef std::vector<uint64> counts;

}  // namespace

TEST(Histogram, BinEdges) {
  const Kelm<float> img = row({0, 1, 2, 3});
  EXPECT_EQ(values(img.get_histogram(2, 0, 3)), (counts{2, 2}));
  EXPECT_EQ(values(img.get_histogram(2, 3, 0)), (counts{2, 2}));
  EXPECT_EQ(values(img.get_histogram(4, 0, 4)), (counts{1, 1, 1, 1}));
  EXPECT_EQ(values(row({0, 1, 2, 4}).get_histogram(4, 0, 4)), (counts{1, 1, 1, 1}));
  // Outside the range and NaN are ignored; both bounds are inclusive.
  EXPECT_EQ(values(row({-0.5f, 0, 3, 3.5f, nan_value}).get_histogram(3, 0, 3)), (counts{1, 0, 1}));
  // lo = hi: only that value, in the last level.
  EXPECT_EQ(values(row({5, 4, 5, 6}).get_histogram(3, 5, 5)), (counts{0, 0, 2}));
  EXPECT_TRUE(img.get_histogram(0, 0, 3).is_empty());
  EXPECT_TRUE(Kelm<float>().get_histogram(4, 0, 3).is_empty());
  // A value below hi whose level rounds up to nb_levels stays in the top level.
  EXPECT_EQ(values(row({1e-10f, 1e-9f}).get_histogram(4, -1e30f, 1e-9f)), (counts{0, 0, 0, 2}));
}

TEST(Histogram, MatchesADoublePrecisionReference) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-20, 120);
  Kelm<float> img(1000, 3, 1, 1);
  for (float& v : img) v = dist(gen);
  for (float& v : img.get_shared_points(0, 99, 1)) v = std::floor(v);  // values on level edges
  for (const unsigned int nb : { 1u, 7u, 100u, 256u }) {
    counts expected(nb, 0);
    for (const float v : img) {
      if (v < 0 || v > 100) continue;
      const double q = (static_cast<double>(v) * nb) / 100.0;
      expected[v == 100 ? nb - 1 : static_cast<unsigned int>(q)]++;
    }
    EXPECT_EQ(values(img.get_histogram(nb, 0, 100)), expected) << nb;
  }
}

TEST(Histogram, Equalize) {
  Kelm<float> a = row({0, 255});
  a.equalize(256, 0, 255);
  EXPECT_EQ(values(a), (std::vector<float>{127.5f, 255}));
  // lo = hi and 0 levels leave the image unchanged.
  Kelm<float> b = row({1, 2, 3});
  b.equalize(16, 2, 2);
  b.equalize(0, 0, 10);
  EXPECT_EQ(values(b), (std::vector<float>{1, 2, 3}));
  // One level: every finite value becomes hi when a value lies in [lo, hi],
  // lo when none does; NaN stays.
  Kelm<float> c = row({-50, 3, 500, nan_value});
  c.equalize(1, 10, 0);
  EXPECT_EQ(c[0], 10.0f);
  EXPECT_EQ(c[1], 10.0f);
  EXPECT_EQ(c[2], 10.0f);
  EXPECT_TRUE(std::isnan(c[3]));
  Kelm<float> d = row({-50, 500});
  d.equalize(1, 0, 10);
  EXPECT_EQ(values(d), (std::vector<float>{0, 0}));
  // Four levels on [0, 8]: counts 1, 2, 0, 1, running sums 1, 3, 3, 4; the
  // lookup index scales by 3: 0 -> 0, 2 and 3 -> 0 and 1, 8 -> 3, 9 -> 3
  // (less than one step above hi), 13 unchanged.
  Kelm<float> e = row({0, 2, 3, 8, 9, 13});
  e.equalize(4, 0, 8);
  EXPECT_EQ(values(e), (std::vector<float>{2, 2, 6, 8, 8, 13}));
}

TEST(Histogram, EqualizeMatchesTheFormula) {
  // The formula worked value by value: counts and their running sums in
  // double-precision levels, the lookup index scaled by nb_levels - 1.
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> dist(-30, 290);
  for (const unsigned int nb : { 2u, 7u, 256u }) {
    std::vector<float> v(1001);
    for (float& x : v) x = dist(gen);
    v[3] = nan_value;
    v[10] = std::numeric_limits<float>::infinity();
    v[11] = 0;
    v[12] = 255;
    const float lo = 0, hi = 255;
    std::vector<uint64> cum(nb, 0);
    for (const float x : v)
      if (x >= lo && x <= hi) cum[x == hi ? nb - 1 : static_cast<unsigned int>((double(x) * nb) / 255.0)]++;
    for (unsigned int k = 1; k < nb; ++k) cum[k] += cum[k - 1];
    std::vector<float> expected = v;
    for (float& x : expected) {
      const double q = (static_cast<double>(x - lo) * (nb - 1)) / static_cast<double>(hi - lo);
      if (!(q > -1 && q < nb)) continue;
      const unsigned int k = static_cast<unsigned int>(std::trunc(q));
      x = lo + ((hi - lo) * static_cast<float>(cum[k])) / static_cast<float>(cum[nb - 1]);
    }
    Kelm<float> img = row(v);
    img.equalize(nb, hi, lo);
    for (unsigned int k = 0; k < v.size(); ++k)
      ASSERT_TRUE(img[k] == expected[k] || (std::isnan(img[k]) && std::isnan(expected[k]))) << nb << " at " << k;
  }
}

// Level edges, their float neighbours and the special values, mixed with
// random values around [lo, hi] into an odd number of values, so that the
// blocks of eight (in groups of four and alone), those of four and the
// remaining values see every kind.
std::vector<float> edge_values(unsigned int nb, float lo, float hi, std::uint32_t seed) {
  std::vector<float> v;
  const double a = std::min(lo, hi), b = std::max(lo, hi), range = b - a;
  const float inf = std::numeric_limits<float>::infinity();
  for (const unsigned int steps : { nb, nb > 1 ? nb - 1 : 1u })
    for (unsigned int k = 0; k <= steps; k += 1 + steps / 150) {
      const float e = static_cast<float>(a + (range * k) / steps);
      v.insert(v.end(), { e, std::nextafter(e, inf), std::nextafter(e, -inf) });
    }
  v.insert(v.end(), { nan_value, inf, -inf, -0.0f, 0.0f, std::numeric_limits<float>::max(),
                      -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), lo, hi });
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(a - range, b + range);
  while (v.size() < 1013) v.push_back(static_cast<float>(dist(gen)));
  v.resize(1013);
  std::shuffle(v.begin(), v.end(), gen);
  return v;
}

TEST(Histogram, EqualizeMatchesTheFormulaOnLevelEdges) {
  // The formulas value by value in double precision, against the histogram
  // and the lookup of whole blocks; the cases cover small and large level
  // counts, reversed bounds, a range that is not a float (or has no
  // reciprocal one), lookup scales that are powers of two (1, 1/2, 2: the
  // single-precision product is exact, overflowing for the largest values)
  // and lo = hi.
  const float big = std::numeric_limits<float>::max() / 2;
  const struct {
    unsigned int nb;
    float lo, hi;
  } cases[] = { { 1, 0, 10 },     { 2, -1, 1 },         { 3, 0, 1 },      { 256, 0, 255 },    { 256, 255, 0 },
                { 1024, 0, 1 },   { 1000, -5.5f, 7.25f }, { 1025, 0, 1 },  { 70000, 0, 1 },    { 16, 0, 1e-38f },
                { 8, -big, big }, { 2, -big, big },     { 300, 5, 5 },    { 256, 1e-3f, 0 },  { 7, -1e6f, 3e6f } };
  // Both the AVX2 form of the blocks (where the processor has it) and the
  // base form; the guard turns the base form off again on every exit.
  struct base_form_guard {
    ~base_form_guard() { kelm::simd::base_form_only() = false; }
  } guard;
  for (const bool base : { false, true }) {
    kelm::simd::base_form_only() = base;
    std::uint32_t seed = 40;
    for (const auto& c : cases) {
      const std::vector<float> v = edge_values(c.nb, c.lo, c.hi, ++seed);
      const float lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
      std::vector<uint64> cum(c.nb, 0);
      for (const float x : v) {
        if (!(x >= lo && x <= hi)) continue;
        const double q = ((static_cast<double>(x) - lo) * c.nb) / (static_cast<double>(hi) - lo);
        cum[x == hi || q >= c.nb ? c.nb - 1 : static_cast<unsigned int>(q)]++;
      }
      EXPECT_EQ(values(row(v).get_histogram(c.nb, c.lo, c.hi)), cum) << c.nb << " levels in " << c.lo << ", " << c.hi;
      for (unsigned int k = 1; k < c.nb; ++k) cum[k] += cum[k - 1];
      const float total = cum[c.nb - 1] ? static_cast<float>(cum[c.nb - 1]) : 1.0f;
      std::vector<float> expected = v;
      if (lo != hi)
        for (float& x : expected) {
          const double q = (static_cast<double>(x - lo) * (c.nb - 1)) / static_cast<double>(hi - lo);
          if (!(q > -1 && q < c.nb)) continue;
          x = lo + ((hi - lo) * static_cast<float>(cum[static_cast<unsigned int>(std::trunc(q))])) / total;
        }
      // The values start at each float of a 32-byte span: the blocks of
      // the lookup begin at the first 32-byte boundary.
      alignas(32) float buffer[1013 + 8];
      for (unsigned int offset = 0; offset < 8; ++offset) {
        std::copy(v.begin(), v.end(), buffer + offset);
        Kelm<float> img(buffer + offset, static_cast<unsigned>(v.size()), 1, 1, 1, true);
        img.equalize(c.nb, c.lo, c.hi);
        for (unsigned int k = 0; k < v.size(); ++k)
          ASSERT_TRUE(img[k] == expected[k] || (std::isnan(img[k]) && std::isnan(expected[k])))
              << c.nb << " levels in " << c.lo << ", " << c.hi << ": " << v[k] << " at " << k << " base " << base
              << " offset " << offset;
      }
    }
  }
}

TEST(Histogram, Quantize) {
  Kelm<float> a = row({0, 1, 2, 3});
  a.quantize(2, false);
  EXPECT_EQ(values(a), (std::vector<float>{0, 0, 1, 1}));
  a = row({0, 1, 2, 3});
  a.quantize(2, true);
  EXPECT_EQ(values(a), (std::vector<float>{0, 0, 1.5f, 1.5f}));
  a = row({10, 13, 11.5f, 16});
  a.quantize(3, true);
  EXPECT_EQ(values(a), (std::vector<float>{10, 12, 10, 14}));
  Kelm<float> c(3, 1, 1, 1, 4.0f);
  c.quantize(5, false);
  EXPECT_EQ(values(c), (std::vector<float>{4, 4, 4}));
  kelm_test::Message_capture quiet(0);
  try {
    Kelm<float>().quantize(0, false);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(),
                 "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::quantize(): Invalid quantization request with 0 "
                 "values.");
  }
}

namespace {

// Labels by a plain flood fill over the same neighbourhood: a reference.
std::vector<uint64> flood_labels(const Kelm<float>& img, bool high, float tolerance) {
  const int W = img.width, H = img.height, D = img.depth;
  std::vector<uint64> res(img.size(), ~0ULL);
  for (unsigned int c = 0; c < img.spectrum; ++c) {
    uint64 next = 0;
    const uint64 base = static_cast<uint64>(c) * W * H * D;
    for (int z0 = 0; z0 < D; ++z0)
      for (int y0 = 0; y0 < H; ++y0)
        for (int x0 = 0; x0 < W; ++x0) {
          const uint64 start = base + x0 + static_cast<uint64>(W) * (y0 + static_cast<uint64>(H) * z0);
          if (res[start] != ~0ULL) continue;
          res[start] = next;
          std::vector<int> stack = { x0, y0, z0 };
          while (!stack.empty()) {
            const int z = stack.back(); stack.pop_back();
            const int y = stack.back(); stack.pop_back();
            const int x = stack.back(); stack.pop_back();
            const float v = img(x, y, z, c);
            for (int dz = -1; dz <= 1; ++dz)
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                  const int manhattan = std::abs(dx) + std::abs(dy) + std::abs(dz);
                  if (!manhattan || (!high && manhattan > 1) || (D == 1 && dz)) continue;
                  const int X = x + dx, Y = y + dy, Z = z + dz;
                  if (X < 0 || Y < 0 || Z < 0 || X >= W || Y >= H || Z >= D) continue;
                  const uint64 off = base + X + static_cast<uint64>(W) * (Y + static_cast<uint64>(H) * Z);
                  if (res[off] != ~0ULL || !(std::fabs(img(X, Y, Z, c) - v) <= tolerance)) continue;
                  res[off] = next;
                  stack.insert(stack.end(), { X, Y, Z });
                }
          }
          ++next;
        }
  }
  return res;
}

}  // namespace

TEST(Label, Examples) {
  EXPECT_EQ(values(row({1, 1, 5}).get_label(false, 0)), (counts{0, 0, 1}));
  EXPECT_EQ(values(row({1, 1, 5}).get_label(false, 4)), (counts{0, 0, 0}));
  // Diagonals of a 2 x 2 image: 4 labels, or 2 with diagonal neighbours.
  const Kelm<float> diag(2, 2, 1, 1, { 1, 0, 0, 1 });
  EXPECT_EQ(values(diag.get_label(false, 0)), (counts{0, 1, 2, 3}));
  EXPECT_EQ(values(diag.get_label(true, 0)), (counts{0, 1, 1, 0}));
  // A negative tolerance: every pixel its own label; NaN never connects.
  EXPECT_EQ(values(row({2, 2, 2}).get_label(true, -1)), (counts{0, 1, 2}));
  EXPECT_EQ(values(row({nan_value, nan_value, 3}).get_label(false, 1e30f)), (counts{0, 1, 2}));
  // Per channel, each channel from 0.
  const Kelm<float> two(3, 1, 1, 2, { 1, 2, 2, 7, 7, 8 });
  EXPECT_EQ(values(two.get_label(false, 0)), (counts{0, 1, 1, 0, 0, 1}));
  // A chain joins values further apart than the tolerance.
  EXPECT_EQ(values(row({0, 1, 2, 3, 10}).get_label(false, 1)), (counts{0, 0, 0, 0, 1}));
  // The corners of a 3 x 3 x 3 cube touch the centre only through its 26
  // neighbours.
  Kelm<float> cube(3, 3, 3, 1, 0.0f);
  for (const int k : { 0, 2, 6, 8, 13, 18, 20, 24, 26 }) cube[k] = 1;
  const std::vector<uint64> low = values(cube.get_label(false, 0)), high = values(cube.get_label(true, 0));
  EXPECT_EQ(*std::max_element(low.begin(), low.end()), 9u);   // background, 8 corners, centre
  EXPECT_EQ(*std::max_element(high.begin(), high.end()), 1u);  // one object, background
  EXPECT_TRUE(Kelm<float>().get_label(true, 0).is_empty());
}

TEST(Label, MatchesAFloodFillReference) {
  std::mt19937 gen(3);
  const struct { unsigned int w, h, d, s; } shapes[] = { { 40, 30, 1, 2 }, { 9, 8, 7, 1 }, { 64, 1, 1, 1 } };
  for (const auto& sh : shapes)
    for (const bool high : { false, true })
      for (const float tolerance : { 0.0f, 1.0f }) {
        Kelm<float> img(sh.w, sh.h, sh.d, sh.s);
        for (float& v : img) v = static_cast<float>(gen() % 4);
        EXPECT_EQ(values(img.get_label(high, tolerance)), flood_labels(img, high, tolerance))
            << sh.w << "x" << sh.h << "x" << sh.d << " high " << high << " tolerance " << tolerance;
      }
}
