// Multi-scale blending of inpainted patches: the window sizes of the
// scales, a row blended by hand (one record, its window clipped by the
// image's edges, with and without outer blending), the threshold's range,
// and known pixels untouched without outer blending.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kelm/analysis/inpaint_patch.h"
#include "kelm/core/image.h"

using namespace kelm_library;
using kelm::inpaint_patch_detail::blend_patches;
using kelm::inpaint_patch_detail::blend_window_size;

namespace {

TEST(PatchBlend, WindowSizesOfTheScales) {
  // floor(s * size / scales), made odd; 0 skips the scale.
  const struct {
    unsigned int size, scales;
    std::vector<std::uint64_t> sides;  // s = 1 .. scales
  } cases[] = {
      { 5, 10, { 0, 1, 1, 3, 3, 3, 3, 5, 5, 5 } },
      { 3, 1, { 3 } },
      { 4, 1, { 5 } },
      { 4, 2, { 3, 5 } },
      { 1, 4, { 0, 0, 0, 1 } },
      { 4294967295U, 2, { 2147483647, 4294967295U } },
  };
  for (const auto& t : cases)
    for (unsigned int s = 1; s <= t.scales; ++s)
      EXPECT_EQ(blend_window_size(s, t.size, t.scales), t.sides[s - 1]) << t.size << "/" << t.scales << " s " << s;
}

// The row 0 1 2 v 4 5 6 (v at x = 3 was filled from the source x = sx by a
// patch of size 1); work box 1 .. 5.
struct Row {
  Kelm<float> img;
  std::vector<unsigned char> masked;
  Kelm<unsigned int> records;
  explicit Row(unsigned int sx) : img(7, 1, 1, 1), masked(7, 0), records(4, 1, 1, 1) {
    for (unsigned int x = 0; x < 7; ++x) img(x) = static_cast<float>(x);
    img(3) = static_cast<float>(sx);
    masked[3] = 1;
    records(0, 0) = sx;
    records(1, 0) = 0;
    records(2, 0) = 3;
    records(3, 0) = 0;
  }
  void blend(bool is_outer, float threshold = 0) {
    blend_patches(img, masked.data(), 1, 0, 5, 1, 1, records, 1, 3, threshold, 0.05f, 1, is_outer);
  }
};

TEST(PatchBlend, RowBlendedByHand) {
  // Threshold 0: every pixel is a seam, one level, one scale of window 3
  // (b1 = 1): W = exp(-(i - 1)^2 / (2 r^2)) with r = 3/4, whose centre row
  // alone lies in the image: w = exp(-1 / 1.125) = 0.41111229 beside 1.
  // The record draws the source's window at x = 2 .. 4 (weight w, 1, w);
  // every known pixel holds its own value with weight 1, the masked one
  // none.
  const double w = std::exp(-1 / 1.125);
  // Source x = 1: the window reads 0, 1, 2.
  Row a(1);
  a.blend(false);
  EXPECT_EQ(a.img(3), 1.0f);  // 1 x 1 / 1
  for (unsigned int x : { 0U, 1U, 2U, 4U, 5U, 6U }) EXPECT_EQ(a.img(x), static_cast<float>(x));
  Row b(1);
  b.blend(true);  // the box grows to 0 .. 6; known pixels blend too
  EXPECT_NEAR(b.img(2), (2 + w * 0) / (1 + w), 1e-6);
  EXPECT_EQ(b.img(3), 1.0f);
  EXPECT_NEAR(b.img(4), (4 + w * 2) / (1 + w), 1e-6);
  for (unsigned int x : { 0U, 1U, 5U, 6U }) EXPECT_EQ(b.img(x), static_cast<float>(x));
  // Source x = 0: its window loses its left column to the image's edge and
  // lands one pixel further right: x = 3 gets 1 x I(0), x = 4 gets w x I(1).
  Row c(0);
  c.blend(true);
  EXPECT_EQ(c.img(2), 2.0f);
  EXPECT_EQ(c.img(3), 0.0f);
  EXPECT_NEAR(c.img(4), (4 + w * 1) / (1 + w), 1e-6);
}

// A random image with random records of patch size 3 inside a box, and its
// masked pixels.
struct Scene {
  Kelm<float> img;
  std::vector<unsigned char> masked;
  Kelm<unsigned int> records;
  Scene() : img(24, 20, 1, 2), masked(24 * 20, 0), records(4, 30, 1, 1) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0, 1);
    for (std::uint64_t k = 0; k < img.size(); ++k) img[k] = u(gen);
    for (unsigned int y = 8; y < 13; ++y)
      for (unsigned int x = 9; x < 15; ++x) masked[x + 24 * y] = 1;
    for (unsigned int r = 0; r < 30; ++r) {
      records(0, r) = 1 + gen() % 22;
      records(1, r) = 1 + gen() % 18;
      records(2, r) = 9 + gen() % 6;
      records(3, r) = 8 + gen() % 5;
    }
  }
  Kelm<float> blended(float threshold, bool is_outer) const {
    Kelm<float> res(img, false);
    blend_patches(res, masked.data(), 7, 6, 10, 9, 3, records, 30, 5, threshold, 0.2f, 4, is_outer);
    return res;
  }
};

bool identical(const Kelm<float>& a, const Kelm<float>& b) {
  for (std::uint64_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return a.size() == b.size();
}

TEST(PatchBlend, ThresholdRangeAndKnownPixels) {
  const Scene s;
  EXPECT_TRUE(identical(s.blended(5, false), s.blended(1, false)));
  EXPECT_TRUE(identical(s.blended(-3, true), s.blended(0, true)));
  EXPECT_FALSE(identical(s.blended(0.5f, true), s.blended(0, true)));
  for (const float t : { 0.0f, 0.3f, 1.0f }) {
    const Kelm<float> inner = s.blended(t, false), outer = s.blended(t, true);
    bool is_changed = false, is_outer_changed = false;
    for (unsigned int c = 0; c < 2; ++c)
      for (unsigned int y = 0; y < 20; ++y)
        for (unsigned int x = 0; x < 24; ++x) {
          const bool is_masked = s.masked[x + 24 * y] != 0;
          if (!is_masked) {
            ASSERT_EQ(inner(x, y, 0, c), s.img(x, y, 0, c)) << t;  // known pixels stay without outer blending
            is_outer_changed |= outer(x, y, 0, c) != s.img(x, y, 0, c);
          } else {
            is_changed |= inner(x, y, 0, c) != s.img(x, y, 0, c);
          }
        }
    EXPECT_TRUE(is_changed) << t;
    EXPECT_TRUE(is_outer_changed) << t;
  }
}

}  // namespace
