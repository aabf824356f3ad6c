// Patch-based denoising against a reference written pixel by pixel from the
// weighting rules (2D and 3D, both modes, blurred guides, every precision
// path), hand-worked values that fix the placement of patches and windows,
// the settings that leave the image as it is, percentages, constant images
// and the in-place form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

struct Params {
  float ss, sp;
  unsigned int n, L;
  float smooth;
  bool fast;
};

// The specialised sizes sum the squares in single precision, the others in
// double precision.
bool single_precision(const Kelm<float>& img, unsigned int n) {
  return img.depth == 1 ? n >= 2 && n <= 9 : n == 2 || n == 3;
}

// Straight from the rules: every patch value read with clamped coordinates,
// every candidate of the clipped window visited.
Kelm<float> reference(const Kelm<float>& img, const Params& a) {
  if (img.is_empty() || !a.n || !a.L) return Kelm<float>(img, false);
  const Kelm<float> guide = a.smooth > 0 ? img.get_blur(a.smooth, true, false) : Kelm<float>(img, false);
  const long W = img.width, H = img.height, D = img.depth;
  const unsigned int S = img.spectrum;
  const bool is_3d = D > 1, single = single_precision(img, a.n);
  const float sigma = a.ss >= 0 ? a.ss : -a.ss * static_cast<float>(std::max(W, std::max(H, D))) / 100;
  const float Ns = sigma * sigma;
  const float Np = a.sp * a.sp * static_cast<float>(S) * static_cast<float>(a.n) * static_cast<float>(a.n);
  const float T = 3 * a.sp;
  const long after_w = a.L / 2, before_w = a.L - after_w - 1;
  const long after_p = a.n / 2, before_p = a.n - after_p - 1;
  auto g = [&](long x, long y, long z, unsigned int c) {
    x = std::min(std::max(x, 0L), W - 1);
    y = std::min(std::max(y, 0L), H - 1);
    z = std::min(std::max(z, 0L), D - 1);
    return guide(static_cast<unsigned int>(x), static_cast<unsigned int>(y), static_cast<unsigned int>(z), c);
  };
  auto distance = [&](long x, long y, long z, long p, long q, long r) {
    float ssd_f = 0;
    double ssd_d = 0;
    const long k0 = is_3d ? -before_p : 0, k1 = is_3d ? after_p : 0;
    for (unsigned int c = 0; c < S; ++c)
      for (long k = k0; k <= k1; ++k)
        for (long j = -before_p; j <= after_p; ++j)
          for (long i = -before_p; i <= after_p; ++i) {
            const float d = g(p + i, q + j, r + k, c) - g(x + i, y + j, z + k, c);
            ssd_f += d * d;
            ssd_d += d * d;
          }
    const float dx = static_cast<float>(x - p), dy = static_cast<float>(y - q), dz = static_cast<float>(z - r);
    float squares = dx * dx + dy * dy;
    if (is_3d) squares += dz * dz;
    const float spatial = squares / Ns;
    return single ? spatial + ssd_f / Np : static_cast<float>(static_cast<double>(spatial) + ssd_d / Np);
  };
  Kelm<float> res(img.width, img.height, img.depth, S, 0.0f);
  std::vector<float> sums(S);
  for (long z = 0; z < D; ++z)
    for (long y = 0; y < H; ++y)
      for (long x = 0; x < W; ++x) {
        float total = 0, wmax = 0;
        for (unsigned int c = 0; c < S; ++c) sums[c] = 0;
        for (long r = std::max(0L, z - before_w); r <= std::min(D - 1, z + after_w); ++r)
          for (long q = std::max(0L, y - before_w); q <= std::min(H - 1, y + after_w); ++q)
            for (long p = std::max(0L, x - before_w); p <= std::min(W - 1, x + after_w); ++p) {
              const bool is_centre = p == x && q == y && r == z;
              float w;
              if (a.fast) {
                if (!(std::fabs(g(x, y, z, 0) - g(p, q, r, 0)) < T)) continue;
                w = distance(x, y, z, p, q, r) > 3 ? 0.0f : 1.0f;
              } else {
                if (is_centre) continue;
                w = std::exp(-distance(x, y, z, p, q, r));
                if (w > wmax) wmax = w;
              }
              total += w;
              for (unsigned int c = 0; c < S; ++c) sums[c] += w * img(p, q, r, c);
            }
        if (!a.fast) {
          total += wmax;
          for (unsigned int c = 0; c < S; ++c) sums[c] += wmax * img(x, y, z, c);
        }
        for (unsigned int c = 0; c < S; ++c) res(x, y, z, c) = total > 0 ? sums[c] / total : img(x, y, z, c);
      }
  return res;
}

// Equal values (any NaN equal to any NaN), equal sizes.
::testing::AssertionResult same_values(const Kelm<float>& a, const Kelm<float>& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum)
    return ::testing::AssertionFailure() << "sizes differ";
  for (std::uint64_t k = 0; k < a.size(); ++k)
    if (!(std::isnan(a[k]) && std::isnan(b[k])) && !same_bits(a[k], b[k]))
      return ::testing::AssertionFailure() << "value " << k << ": " << a[k] << " vs " << b[k];
  return ::testing::AssertionSuccess();
}

// The normal mode's weights come from a polynomial of e^x (within 1e-7
// of it relatively) where the reference calls std::exp: on values of 0 to
// 1 the means are the same to within tol; NaN and infinities where the
// reference has them.
::testing::AssertionResult close_values(const Kelm<float>& a, const Kelm<float>& b, const double tol) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum)
    return ::testing::AssertionFailure() << "sizes differ";
  for (std::uint64_t k = 0; k < a.size(); ++k) {
    const bool is_finite = std::isfinite(a[k]) && std::isfinite(b[k]);
    if (is_finite ? !(std::fabs(static_cast<double>(a[k]) - b[k]) <= tol)
                  : !(std::isnan(a[k]) && std::isnan(b[k])) && a[k] != b[k])
      return ::testing::AssertionFailure() << "value " << k << ": " << a[k] << " vs " << b[k];
  }
  return ::testing::AssertionSuccess();
}

// Patch averaging against the reference: the same values in the fast mode,
// close ones in the normal mode; in both, the same values in every kernel
// form (the lanes compute what the one-pixel code computes).
void expect_reference_values(const Kelm<float>& img, const Params& a, const std::string& what) {
  const Kelm<float> expected = reference(img, a);
  std::vector<Kelm<float>> results;
  for_each_kernel_form([&] {
    results.push_back(img.get_blur_patch(a.ss, a.sp, a.n, a.L, a.smooth, a.fast));
    EXPECT_TRUE(a.fast ? same_values(results.back(), expected) : close_values(results.back(), expected, 1e-6))
        << what;
  });
  for (const Kelm<float>& r : results) EXPECT_TRUE(same_values(r, results[0])) << what;
}

Kelm<float> run(const Kelm<float>& img, const Params& a) {
  return img.get_blur_patch(a.ss, a.sp, a.n, a.L, a.smooth, a.fast);
}

std::string describe(const Kelm<float>& img, const Params& a) {
  return std::to_string(img.width) + "x" + std::to_string(img.height) + "x" + std::to_string(img.depth) + "x" +
         std::to_string(img.spectrum) + " patch " + std::to_string(a.n) + " lookup " + std::to_string(a.L) +
         " ss " + std::to_string(a.ss) + " sp " + std::to_string(a.sp) + " smooth " + std::to_string(a.smooth) +
         (a.fast ? " fast" : " normal");
}

}  // namespace

TEST(PatchDenoise, MatchesThePixelByPixelReference) {
  struct Case {
    unsigned int w, h, d, s, n, L;
    float ss, sp, smooth;
  };
  // Rows wide enough for the pixels side by side in vector lanes and those
  // near the borders, and images too small for any.
  const Case cases[] = {
    // 2D: every specialised size, the general path on both sides of it.
    { 37, 6, 1, 1, 1, 3, 2, 0.3f, 0 },    { 41, 5, 1, 3, 2, 4, 3, 0.3f, 0 },     { 43, 6, 1, 2, 3, 5, -20, 0.25f, 1.5 },
    { 39, 6, 1, 1, 4, 6, 2.5f, 0.3f, 0 }, { 45, 7, 1, 1, 5, 7, 4, 0.3f, 0.8f },  { 38, 5, 1, 2, 6, 3, 2, 0.2f, 0 },
    { 44, 5, 1, 1, 7, 4, 2, 0.3f, 0 },    { 40, 5, 1, 1, 8, 5, 2, 0.3f, 0 },     { 42, 6, 1, 1, 9, 3, 2, 0.4f, 0 },
    { 40, 5, 1, 2, 10, 4, 2, 0.4f, 0 },   { 36, 4, 1, 1, 13, 2, 2, 0.3f, 0 },
    // Smaller than the patch and the window; a single row and column.
    { 3, 2, 1, 1, 5, 5, 2, 0.3f, 0 },     { 29, 1, 1, 1, 3, 5, 2, 0.3f, 0 },     { 1, 9, 1, 2, 4, 4, 2, 0.3f, 0 },
    { 9, 7, 1, 1, 3, 4, 2, 0.3f, 0 },
    // Patches so unlike (small sp) that many weights are 0.
    { 40, 6, 1, 1, 3, 5, 2, 0.04f, 0 },
    // Inner rows taken by bands: a full band and a short one, two tiles of
    // columns, the last with a part of a vector left to the one-pixel code.
    { 600, 21, 1, 2, 5, 6, 2.5f, 0.3f, 1 }, { 530, 14, 1, 1, 3, 4, 2, 0.3f, 0 },
    // 3D: the specialised sizes 2 and 3 and the general path.
    { 27, 4, 3, 1, 1, 3, 2, 0.3f, 0 },    { 26, 4, 3, 2, 2, 4, 2, 0.4f, 0 },     { 25, 4, 4, 1, 3, 3, 2, 0.5f, 1 },
    { 24, 4, 2, 1, 4, 3, 2, 0.6f, 0 },    { 3, 3, 2, 2, 5, 2, -50, 0.6f, 0 },    { 24, 3, 3, 1, 3, 5, 2, 0.07f, 0 },
  };
  unsigned int seed = 1;
  for (const Case& t : cases)
    for (bool fast : { false, true }) {
      const Kelm<float> img = random_image(t.w, t.h, t.d, t.s, seed++, 0, 1);
      const Params a{ t.ss, t.sp, t.n, t.L, t.smooth, fast };
      expect_reference_values(img, a, describe(img, a));
      if (t.L > 1 && t.w * t.h * t.d > 1 && (t.sp >= 0.1f || !fast)) {
        EXPECT_GT(max_difference(run(img, a), img), 0) << describe(img, a);
      }
    }
}

TEST(PatchDenoise, NonFiniteValues) {
  // A NaN in the guide turns its weights to NaN (normal) or fails the
  // pretest (fast); an infinite value poisons the sums it enters.
  for (unsigned int d : { 1u, 3u })
    for (unsigned int n : { 3u, d == 1 ? 10u : 4u })
      for (bool fast : { false, true }) {
        Kelm<float> img = random_image(36, 4, d, 2, 40 + d + n, 0, 1);
        img(20, 2, 0, 0) = std::numeric_limits<float>::quiet_NaN();
        img(17, 1, 0, 1) = std::numeric_limits<float>::infinity();
        const Params a{ 2, 0.4f, n, 3, 0, fast };
        expect_reference_values(img, a, describe(img, a));
      }
}

TEST(PatchDenoise, HandWorkedPlacementOfPatchesAndWindows) {
  // Values 0, 1, 3 in a row. Patch 2 covers x..x+1 (rows clamped to the
  // only one): patches (0,1), (1,3), (3,3), each twice; Np = 4. Window 3
  // covers x-1..x+1. With ss = 1 the neighbours have D = 1 + 10/4 = 3.5
  // (0 and 1) and 1 + 8/4 = 3 (1 and 2).
  Kelm<float> img(3, 1, 1, 1);
  img[0] = 0;
  img[1] = 1;
  img[2] = 3;
  const Kelm<float> fast = img.get_blur_patch(1, 1, 2, 3, 0, true);
  EXPECT_EQ(fast[0], 0.0f);  // only itself: 3.5 > 3
  EXPECT_EQ(fast[1], 2.0f);  // itself and 3 (D = 3 counts)
  EXPECT_EQ(fast[2], 2.0f);  // itself and 1
  const Kelm<float> normal = img.get_blur_patch(1, 1, 2, 3, 0, false);
  const double a = std::exp(-3.5), b = std::exp(-3.0);
  EXPECT_NEAR(normal[0], 0.5, 1e-6);  // the neighbour and, with its weight, the pixel
  EXPECT_NEAR(normal[1], (b * 3 + b * 1) / (a + 2 * b), 1e-6);
  EXPECT_NEAR(normal[2], 2.0, 1e-6);
  // Window 2 covers x..x+1: the last pixel has no neighbour and keeps its
  // value in the normal mode.
  const Kelm<float> two = img.get_blur_patch(1e6f, 1, 1, 2, 0, false);
  EXPECT_NEAR(two[0], 0.5, 1e-6);
  EXPECT_NEAR(two[1], 2.0, 1e-6);
  EXPECT_EQ(two[2], 3.0f);
  // The pretest compares channel 0 only: channel 1 apart by more than
  // T = 3 still counts. Four channels, Np = 4: D = (0.01 + 10.24) / 4 + tiny.
  Kelm<float> pair(2, 1, 1, 4, 0.0f);
  pair(1, 0, 0, 0) = 0.1f;
  pair(1, 0, 0, 1) = 3.2f;
  const Kelm<float> pf = pair.get_blur_patch(100, 1, 1, 3, 0, true);
  EXPECT_NEAR(pf(0, 0, 0, 0), 0.05, 1e-6);
  EXPECT_NEAR(pf(0, 0, 0, 1), 1.6, 1e-6);
  EXPECT_NEAR(pf(1, 0, 0, 1), 1.6, 1e-6);
}

TEST(PatchDenoise, SettingsThatKeepTheImage) {
  const Kelm<float> images[] = { random_image(30, 5, 1, 2, 71, 0, 1), random_image(22, 4, 3, 1, 72, 0, 1) };
  for (const Kelm<float>& img : images)
    for (unsigned int n : { 3u, img.depth == 1 ? 12u : 4u })
      for (bool fast : { false, true }) {
        const Params keep[] = {
          { 2, 0.3f, n, 1, 0, fast },  // window of the centre alone
          { 0, 0.3f, n, 5, 0, fast },  // ss 0: every neighbour infinitely far
          { 2, 0, n, 5, 0, fast },     // sp 0: no pretest passes, weights 0 or NaN
        };
        for (const Params& a : keep) EXPECT_TRUE(identical(run(img, a), img)) << describe(img, a);
        const Params negative{ 2, -0.3f, n, 5, 0, fast };
        const Kelm<float> expected = fast ? img : run(img, { 2, 0.3f, n, 5, 0, fast });
        EXPECT_TRUE(identical(run(img, negative), expected)) << describe(img, negative);
      }
}

TEST(PatchDenoise, PercentagesAndSmoothness) {
  // ss -10 on 300 x 200 is 30.
  const Kelm<float> img = random_image(300, 200, 1, 1, 81, 0, 1);
  for (bool fast : { false, true })
    EXPECT_TRUE(identical(img.get_blur_patch(-10, 0.3f, 1, 3, 0, fast), img.get_blur_patch(30, 0.3f, 1, 3, 0, fast)));
  // Negative smoothness is no blur; a positive one changes the weights
  // only: a guide that differs from the image.
  const Kelm<float> small = random_image(9, 8, 1, 2, 82, 0, 1);
  const Kelm<float> unblurred = small.get_blur_patch(3, 0.3f, 3, 5, 0, false);
  EXPECT_TRUE(identical(small.get_blur_patch(3, 0.3f, 3, 5, -2, false), unblurred));
  EXPECT_GT(max_difference(small.get_blur_patch(3, 0.3f, 3, 5, 1, false), unblurred), 0);
}

TEST(PatchDenoise, ConstantImagesStayConstant) {
  const Kelm<float> images[] = { Kelm<float>(40, 6, 1, 3, 0.7f), Kelm<float>(22, 3, 3, 2, 0.7f) };
  for (const Kelm<float>& img : images)
    for (unsigned int n : { 2u, 3u, 5u, 11u })
      for (bool fast : { false, true }) {
        const Kelm<float> res = img.get_blur_patch(3, 0.5f, n, 4, 1, fast);
        for (std::uint64_t k = 0; k < res.size(); ++k) ASSERT_NEAR(res[k], 0.7f, 1e-6) << k << " n " << n;
      }
}

TEST(PatchDenoise, TrivialSizesAndInPlaceForms) {
  const Kelm<float> img = random_image(8, 6, 1, 2, 91, 0, 1);
  for (const Params& a : { Params{ 2, 0.3f, 0, 5, 0, false }, Params{ 2, 0.3f, 3, 0, 0, true } }) {
    const Kelm<float> copy = run(img, a);
    EXPECT_TRUE(identical(copy, img));
    EXPECT_NE(copy.data, img.data);
    Kelm<float> b(img);
    const float* const before = b.data;
    b.blur_patch(a.ss, a.sp, a.n, a.L, a.smooth, a.fast);
    EXPECT_EQ(b.data, before);
    EXPECT_TRUE(identical(b, img));
  }
  const Kelm<float> none;
  EXPECT_TRUE(none.get_blur_patch(2, 0.3f, 3, 5, 0, false).is_empty());
  Kelm<float> none2;
  EXPECT_TRUE(none2.blur_patch(2, 0.3f, 3, 5, 0, false).is_empty());
  // A copy of a shared image is not shared.
  Kelm<float> owner(img);
  const Kelm<float> view(owner.data, owner.width, owner.height, owner.depth, owner.spectrum, true);
  const Kelm<float> unshared = view.get_blur_patch(2, 0.3f, 0, 5, 0, false);
  EXPECT_FALSE(unshared.is_shared);
  EXPECT_NE(unshared.data, owner.data);
  // A patch that no memory holds: the allocation error, the image kept.
  Kelm<float> kept(img);
  EXPECT_THROW(kept.blur_patch(2, 0.3f, 4000000000u, 3, 0, false), KelmInstanceException);
  EXPECT_TRUE(identical(kept, img));
  // In place: the result of get_blur_patch; a shared view gets it in its
  // own buffer.
  const Kelm<float> expected = img.get_blur_patch(2, 0.3f, 3, 5, 1, false);
  Kelm<float> a(img);
  EXPECT_TRUE(identical(a.blur_patch(2, 0.3f, 3, 5, 1, false), expected));
  Kelm<float> shared_view(owner.data, owner.width, owner.height, owner.depth, owner.spectrum, true);
  shared_view.blur_patch(2, 0.3f, 3, 5, 1, false);
  EXPECT_EQ(shared_view.data, owner.data);
  EXPECT_TRUE(identical(owner, expected));
}
