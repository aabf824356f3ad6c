// Sorting: the quicksort's permutations (ties included), the slab sorts
// along an axis, the four pixel types and adversarial orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/ops/sort_impl.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

template<typename T> Kelm<T> row(std::vector<T> v) {
  return Kelm<T>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false);
}
template<typename T> std::vector<T> values(const Kelm<T>& img) { return std::vector<T>(img.begin(), img.end()); }

}  // namespace

TEST(Sort, Permutations) {
  const struct { std::vector<float> in; bool increasing; std::vector<unsigned int> perm; } cases[] = {
    {{3, 1, 2, 1}, true, {3, 1, 2, 0}},
    {{5, 4, 3, 2, 1, 0}, true, {5, 4, 3, 2, 1, 0}},
    {{7, 7, 7, 7}, true, {3, 2, 1, 0}},
    {std::vector<float>(8, 2.0f), true, {4, 5, 6, 7, 0, 1, 2, 3}},
    {{2, 1}, true, {1, 0}},
    {{1, 3, 2}, true, {0, 2, 1}},
    {{1, 3, 2}, false, {1, 2, 0}},
    {{4}, true, {0}},
  };
  for (const auto& c : cases) {
    Kelm<float> img = row(c.in);
    Kelm<unsigned int> perm;
    img.sort(perm, c.increasing);
    EXPECT_EQ(values(perm), c.perm);
    // The sorted values are the input's values at the permutation's offsets.
    for (unsigned int k = 0; k < img.size(); ++k) EXPECT_EQ(img[k], c.in[perm[k]]);
    EXPECT_TRUE(std::is_sorted(img.begin(), img.end(), [&](float a, float b) { return c.increasing ? a < b : a > b; }));
  }
  // The permutation image takes the image's sizes; an empty image empties it.
  Kelm<double> block(2, 3, 1, 2, 1.0);
  Kelm<int> perm;
  block.sort(perm, false);
  EXPECT_EQ(perm.width, 2u);
  EXPECT_EQ(perm.spectrum, 2u);
  Kelm<double> empty;
  empty.sort(perm, true);
  EXPECT_TRUE(perm.is_empty());
}

TEST(Sort, RandomAndAdversarialOrdersMatchTheStandardSort) {
  std::mt19937 gen(42);
  std::vector<std::vector<float>> inputs;
  for (unsigned int n : { 5u, 17u, 100u, 1000u }) {
    std::vector<float> v(n);
    for (float& x : v) x = static_cast<float>(gen() % 50);
    inputs.push_back(v);
  }
  std::vector<float> up(100000), organ(100000);
  for (unsigned int k = 0; k < up.size(); ++k) {
    up[k] = static_cast<float>(k);
    organ[k] = static_cast<float>(k < 50000 ? k : 100000 - k);
  }
  inputs.push_back(up);
  inputs.push_back(organ);
  std::vector<float> down(up.rbegin(), up.rend());
  inputs.push_back(down);
  for (const auto& in : inputs)
    for (const bool increasing : { true, false }) {
      Kelm<float> img = row(in);
      Kelm<unsigned int> perm;
      img.sort(perm, increasing);
      std::vector<float> expected = in;
      if (increasing) std::sort(expected.begin(), expected.end());
      else std::sort(expected.begin(), expected.end(), [](float a, float b) { return a > b; });
      EXPECT_EQ(values(img), expected) << in.size();
      std::vector<unsigned int> seen = values(perm);
      std::sort(seen.begin(), seen.end());
      for (unsigned int k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], k);
      for (unsigned int k = 0; k < img.size(); ++k) ASSERT_EQ(img[k], in[perm[k]]);
    }
  // The quicksort over a range leaves the rest alone.
  Kelm<float> part = row<float>({9, 8, 7, 6, 5, 4});
  Kelm<unsigned int> none;
  part.quicksort_range(1, 4, none, true, false);
  EXPECT_EQ(values(part), (std::vector<float>{9, 5, 6, 7, 8, 4}));
}

TEST(Sort, NanValuesStayInBounds) {
  // NaN compares false: the result is not ordered, but every value is kept.
  const float nan_value = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> in = {3, nan_value, 1, nan_value, 2, 0, nan_value, 5, 4};
  Kelm<float> img = row(in);
  Kelm<unsigned int> perm;
  img.sort(perm, true);
  for (unsigned int k = 0; k < img.size(); ++k) {
    const float expected = in[perm[k]];
    EXPECT_TRUE(img[k] == expected || (std::isnan(img[k]) && std::isnan(expected)));
  }
  std::vector<unsigned int> seen = values(perm);
  std::sort(seen.begin(), seen.end());
  for (unsigned int k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], k);
}

TEST(Sort, AllValuesAndAxes) {
  Kelm<float> all(2, 2, 1, 1, { 4, 3, 2, 1 });
  all.sort(true, 0);
  EXPECT_EQ(values(all), (std::vector<float>{1, 2, 3, 4}));
  // Along c: the channels of every pixel follow the order of the first
  // pixel's channels (3, 1, 2 -> channels 1, 2, 0).
  Kelm<float> c(2, 1, 1, 3, { 3, 10, 1, 20, 2, 30 });
  c.sort(true, 'c');
  EXPECT_EQ(values(c), (std::vector<float>{1, 20, 2, 30, 3, 10}));
  // Along y: rows move whole, ordered by their first value.
  Kelm<int> records(2, 3, 1, 1, { 5, 50, -1, 10, 3, 30 });
  records.sort(true, 'Y');
  EXPECT_EQ(values(records), (std::vector<int>{-1, 10, 3, 30, 5, 50}));
  // Along x, decreasing: columns move whole.
  Kelm<double> cols(3, 2, 1, 1, { 1, 3, 2, 10, 30, 20 });
  cols.sort(false, 'x');
  EXPECT_EQ(values(cols), (std::vector<double>{3, 2, 1, 30, 20, 10}));
  // Along z: slices move whole.
  Kelm<float> z(1, 1, 3, 2, { 2, 0, 1, 20, 0, 10 });
  z.sort(true, 'z');
  EXPECT_EQ(values(z), (std::vector<float>{0, 1, 2, 0, 10, 20}));
  // An axis of size 1 changes nothing.
  Kelm<float> one(3, 1, 1, 1, { 3, 1, 2 });
  one.sort(true, 'y');
  EXPECT_EQ(values(one), (std::vector<float>{3, 1, 2}));
  // Unsigned and signed 32-bit orders.
  Kelm<unsigned int> u = row<unsigned int>({1, 4294967295u, 0});
  u.sort(false, 0);
  EXPECT_EQ(values(u), (std::vector<unsigned int>{4294967295u, 1, 0}));
  Kelm<int> s = row<int>({0, -1, 2});
  s.sort(true, 0);
  EXPECT_EQ(values(s), (std::vector<int>{-1, 0, 2}));
}

TEST(Sort, InvalidAxis) {
  kelm_test::Message_capture quiet(0);
  Kelm<float> empty;
  EXPECT_NO_THROW(empty.sort(true, 'w'));
  Kelm<float> img = row<float>({2, 1});
  for (const char axis : { 'w', 'W' }) {
    try {
      img.sort(true, axis);
      FAIL();
    } catch (const KelmArgumentException& e) {
      char expected[256];
      std::snprintf(expected, sizeof(expected),
                    "[instance(2,1,1,1,%p,non-shared)] Kelm<float>::sort(): Invalid specified axis '%c' (should be "
                    "{ x | y | z | c }).",
                    static_cast<void*>(img.data), axis);
      EXPECT_STREQ(e.what(), expected);
    }
  }
  EXPECT_EQ(values(img), (std::vector<float>{2, 1}));
}

namespace {

// An input that drives the quicksort to its worst case: McIlroy's adversary
// decides the values lazily during a first run, so that every pivot is
// nearly the smallest value of its range.
std::vector<int> killer_input(int n) {
  const int gas = n;
  std::vector<int> val(n, gas), ids(n);
  for (int k = 0; k < n; ++k) ids[k] = k;
  int solid = 0, candidate = 0;
  const auto less = [&](const int& x, const int& y) {
    if (val[x] == gas && val[y] == gas) val[x == candidate ? x : y] = solid++;
    if (val[x] == gas) candidate = x;
    else if (val[y] == gas) candidate = y;
    return val[x] < val[y];
  };
  kelm::sort_detail::quicksort<false>(ids.data(), static_cast<unsigned int*>(nullptr), 0, n - 1, less);
  for (int& v : val)
    if (v == gas) v = solid++;
  return val;
}

}  // namespace

TEST(Sort, NestingDepthStaysLogarithmicOnAdversarialInput) {
  const int n = 10000;
  const std::vector<int> input = killer_input(n);
  // The stack depth reached by the comparisons, through the address of a
  // local of the comparator.
  std::vector<int> v = input;
  const char* top = nullptr;
  const char* deepest = nullptr;
  const auto less = [&](const int& a, const int& b) {
    const char mark = 0;
    if (!top) top = deepest = &mark;
    if (&mark < deepest) deepest = &mark;
    return a < b;
  };
  kelm::sort_detail::quicksort<false>(v.data(), static_cast<unsigned int*>(nullptr), 0, n - 1, less);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  // A nested call per element of the larger part would need megabytes.
  EXPECT_LT(top - deepest, 64 * 1024);
  // The public form sorts it too.
  Kelm<int> img = row(input);
  img.sort(true, 0);
  EXPECT_TRUE(std::is_sorted(img.begin(), img.end()));
}
