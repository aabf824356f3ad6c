// The eight predefined palettes: shapes, key entries, and one build shared by
// concurrent first callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

// Doubles hold every float exactly, so converting a palette value adds no rounding of its own.
struct Rgb {
  double r, g, b;
};

// The entry number runs along y, and the three channels along the last index.
Rgb entry(const Kelm<float>& p, unsigned int n) { return { p(0, n, 0, 0), p(0, n, 0, 1), p(0, n, 0, 2) }; }

// A tolerance of 0 demands the exact value. The name and entry number identify a failure inside
// the loops.
void expect_entry(const Kelm<float>& p, unsigned int n, Rgb e, double tol, const char* name) {
  const Rgb v = entry(p, n);
  EXPECT_NEAR(v.r, e.r, tol) << name << " " << n;
  EXPECT_NEAR(v.g, e.g, tol) << name << " " << n;
  EXPECT_NEAR(v.b, e.b, tol) << name << " " << n;
}

}  // namespace

// First in this file, so that its threads are the palette's first callers.
TEST(Palettes, ConcurrentFirstCallsShareOneBuild) {
  const unsigned int count = 8;
  // Sized before the threads start, so each one writes only its own element and the vector never
  // reallocates.
  std::vector<const Kelm<float>*> got(count, nullptr);
  std::vector<std::thread> threads;
  for (unsigned int i = 0; i < count; ++i) threads.emplace_back([&got, i] { got[i] = &Kelm<float>::jet_LUT256(); });
  // Joining every thread comes first; only then may the pointers be read here.
  for (std::thread& t : threads) t.join();
  for (unsigned int i = 0; i < count; ++i) {
    ASSERT_EQ(got[i], got[0]);
  }
  const Kelm<float>& jet = *got[0];
  ASSERT_EQ(jet.height, 256u);
  // Entry n: (0, 3n, 255) up to 85, (3n - 255, 255, 510 - 3n) up to 170, then
  // (255, 765 - 3n, 0).
  for (unsigned int n = 0; n < 256; ++n) {
    const double t = 3.0 * n;
    // For example, n = 100 gives t = 300 and (45, 255, 210); n = 200 gives t = 600 and (255, 165,
    // 0).
    const Rgb e = n <= 85 ? Rgb{ 0, t, 255 } : n <= 170 ? Rgb{ t - 255, 255, 510 - t } : Rgb{ 255, 765 - t, 0 };
    expect_entry(jet, n, e, 1e-11, "jet");
  }
}

TEST(Palettes, KeyEntries) {
  // The checks below pick palettes by their position here, so a new one belongs at the end.
  const Kelm<float>* const all[] = { &Kelm<float>::default_LUT256(), &Kelm<float>::HSV_LUT256(),
                                     &Kelm<float>::lines_LUT256(),   &Kelm<float>::hot_LUT256(),
                                     &Kelm<float>::cool_LUT256(),    &Kelm<float>::jet_LUT256(),
                                     &Kelm<float>::flag_LUT256(),    &Kelm<float>::cube_LUT256() };
  for (const Kelm<float>* p : all) {
    EXPECT_EQ(p->width, 1u);
    EXPECT_EQ(p->height, 256u);
    EXPECT_EQ(p->depth, 1u);
    EXPECT_EQ(p->spectrum, 3u);
    for (float v : *p) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 255.0f);
    }
  }
  // The same image on every call.
  EXPECT_EQ(&Kelm<float>::hot_LUT256(), all[3]);

  const Kelm<float>& def = *all[0];
  // Blue varies fastest, in 4 steps of 64, then green and red in 8 steps of 32. Entry 255 = 7 * 32
  // + 7 * 4 + 3 gives (16 + 224, 16 + 224, 32 + 192).
  expect_entry(def, 0, { 16, 16, 32 }, 0, "default");
  expect_entry(def, 1, { 16, 16, 96 }, 0, "default");
  expect_entry(def, 4, { 16, 48, 32 }, 0, "default");
  expect_entry(def, 32, { 48, 16, 32 }, 0, "default");
  expect_entry(def, 255, { 240, 240, 224 }, 0, "default");

  const Kelm<float>& hsv = *all[1];
  expect_entry(hsv, 0, { 255, 0, 0 }, 0, "HSV");
  // The values fit a hue of n * 359 / 255 degrees, at 4.25 per degree: entry 1 is at 1.408
  // degrees, so green is 5.98. Entry 255 stops at 359, one degree short of red, which leaves blue
  // at 4.25.
  expect_entry(hsv, 1, { 255, 5.98, 0 }, 0.005, "HSV");
  expect_entry(hsv, 85, { 1.42, 255, 0 }, 0.005, "HSV");
  expect_entry(hsv, 128, { 0, 254.13, 255 }, 0.005, "HSV");
  expect_entry(hsv, 255, { 255, 0, 4.25 }, 0.005, "HSV");

  const Kelm<float>& lines = *all[2];
  expect_entry(lines, 0, { 217, 233, 13 }, 0, "lines");
  expect_entry(lines, 1, { 62, 1, 151 }, 0, "lines");
  expect_entry(lines, 2, { 88, 165, 0 }, 0, "lines");
  expect_entry(lines, 3, { 75, 3, 203 }, 0, "lines");
  expect_entry(lines, 255, { 32, 180, 13 }, 0, "lines");
  std::set<std::tuple<float, float, float>> distinct;
  for (unsigned int n = 0; n < 256; ++n) {
    distinct.insert(std::make_tuple(lines(0, n, 0, 0), lines(0, n, 0, 1), lines(0, n, 0, 2)));
    EXPECT_EQ(lines(0, n, 0, 0), std::floor(lines(0, n, 0, 0)));
  }
  // The set drops duplicates, so 256 means that no colour repeats.
  EXPECT_EQ(distinct.size(), 256u);

  // hot: (min(3n, 255), min(max(3n - 255, 0), 255), max(3n - 510, 0)).
  // cool: (n, 255 - n, 255).
  for (unsigned int n = 0; n < 256; ++n) {
    const double t = 3.0 * n;
    expect_entry(*all[3], n, { std::min(t, 255.0), std::min(std::max(t - 255, 0.0), 255.0), std::max(t - 510, 0.0) },
                 1e-11, "hot");
    // The cast is needed because braces reject the narrowing from unsigned int to double.
    expect_entry(*all[4], n, { static_cast<double>(n), 255.0 - n, 255 }, 1e-11, "cool");
  }
  expect_entry(*all[3], 85, { 255, 0, 0 }, 0, "hot");
  expect_entry(*all[3], 170, { 255, 255, 0 }, 0, "hot");

  const Rgb flag[4] = { { 255, 0, 0 }, { 255, 255, 255 }, { 0, 0, 255 }, { 0, 0, 0 } };
  for (unsigned int n = 0; n < 256; ++n) expect_entry(*all[6], n, flag[n % 4], 0, "flag");

  const Kelm<float>& cube = *all[7];
  expect_entry(cube, 0, { 0, 0, 0 }, 0, "cube");
  expect_entry(cube, 1, { 7, 0, 0 }, 1e-11, "cube");
  expect_entry(cube, 36, { 252, 0, 0 }, 1e-11, "cube");
  // Each entry advances 7 along the path: 37 * 7 = 259 is 4 past the red key, so red has dropped
  // to 251 and green risen to 4.
  expect_entry(cube, 37, { 251, 4, 0 }, 1e-11, "cube");
  expect_entry(cube, 255, { 255, 0, 255 }, 0, "cube");
  // Every 255/7 entries the next key: entry 73 lies near green (0, 255, 0).
  const Rgb mid = entry(cube, 73);
  EXPECT_LT(mid.r, 10);
  EXPECT_GT(mid.g, 245);
}
