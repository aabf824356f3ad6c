// Displacement field: a double-precision reference of the single-scale
// sweep (both regularisations, both directions, a pinning guide), the
// estimated shift between smooth images in 2D and 3D, zero fields for
// identical images, the scale count and skipped scales, the guide as a
// starting field, the argument errors and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// Bilinear value of channel c at (X, Y), coordinates clamped to the image.
double bilinear(const Kelm<float>& img, double X, double Y, unsigned int c) {
  X = std::min(std::max(X, 0.0), img.width - 1.0);
  Y = std::min(std::max(Y, 0.0), img.height - 1.0);
  const unsigned int ix = static_cast<unsigned int>(X), iy = static_cast<unsigned int>(Y);
  const double dx = X - ix, dy = Y - iy;
  const unsigned int nx = dx > 0 ? ix + 1 : ix, ny = dy > 0 ? iy + 1 : iy;
  return (1 - dx) * (1 - dy) * img(ix, iy, 0, c) + dx * (1 - dy) * img(nx, iy, 0, c) +
         (1 - dx) * dy * img(ix, ny, 0, c) + dx * dy * img(nx, ny, 0, c);
}

// The rotation-invariant x and y derivatives of channel 0, written out.
void reference_gradient(const Kelm<float>& I, Kelm<float>& gx, Kelm<float>& gy) {
  const double a = 0.25 * (2 - std::sqrt(2.0)), b = 0.5 * (std::sqrt(2.0) - 1);
  gx.assign(I.width, I.height, 1, 1);
  gy.assign(I.width, I.height, 1, 1);
  auto v = [&](int x, int y) { return static_cast<double>(clamped_at(I, x, y, 0, 0)); };
  for (int y = 0; y < static_cast<int>(I.height); ++y)
    for (int x = 0; x < static_cast<int>(I.width); ++x) {
      gx(x, y) = static_cast<float>(a * (v(x + 1, y - 1) + v(x + 1, y + 1) - v(x - 1, y - 1) - v(x - 1, y + 1)) +
                                    b * (v(x + 1, y) - v(x - 1, y)));
      gy(x, y) = static_cast<float>(a * (v(x - 1, y + 1) + v(x + 1, y + 1) - v(x - 1, y - 1) - v(x + 1, y - 1)) +
                                    b * (v(x, y + 1) - v(x, y - 1)));
    }
}

Kelm<float> normalised(const Kelm<float>& img) {
  float lo = 0;
  const float hi = img.max_min(lo);
  Kelm<float> res(img, false);
  for (std::uint64_t k = 0; k < res.size(); ++k) res[k] = (res[k] - lo) / (hi == lo ? 1 : hi - lo);
  return res;
}

// A single full-size scale of the 2D descent, in double precision: the
// in-place sweep, the clamp into the image, the energy test and the guide's
// pinned points after each row.
Kelm<float> reference_field(const Kelm<float>& target, const Kelm<float>& source, double s, unsigned int iterations,
                            bool backward, const Kelm<float>& guide) {
  const Kelm<float> S = normalised(source), T = normalised(target);
  const int w = static_cast<int>(T.width), h = static_cast<int>(T.height);
  Kelm<float> gx, gy;
  reference_gradient(backward ? S : T, gx, gy);
  std::vector<double> W(2 * w * h, 0.0);
  if (!guide.is_empty())
    for (int k = 0; k < 2 * w * h; ++k) W[k] = guide[k];
  auto U = [&](int j, int x, int y) -> double& {
    return W[j * w * h + std::min(std::max(y, 0), h - 1) * w + std::min(std::max(x, 0), w - 1)];
  };
  double dt = 2, previous = 3.4028234663852886e38;
  for (unsigned int k = 0; k < iterations; ++k) {
    double E = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double sign = backward ? -1 : 1, X = x + sign * U(0, x, y), Y = y + sign * U(1, x, y);
        double r = 0;
        for (unsigned int c = 0; c < T.spectrum; ++c)
          r += backward ? bilinear(S, X, Y, c) - T(x, y, 0, c) : S(x, y, 0, c) - bilinear(T, X, Y, c);
        double R = 0;
        for (int j = 0; j < 2; ++j) {
          const double g = bilinear(j ? gy : gx, X, Y, 0);
          const double ix = (U(j, x + 1, y) - U(j, x - 1, y)) / 2, iy = (U(j, x, y + 1) - U(j, x, y - 1)) / 2;
          if (s >= 0) {
            const double L = U(j, x - 1, y) + U(j, x + 1, y) + U(j, x, y - 1) + U(j, x, y + 1);
            U(j, x, y) = (U(j, x, y) + dt * (s * L + r * g)) / (1 + 4 * s * dt);
            R += ix * ix + iy * iy;
          } else {
            const double a = -s, N2 = ix * ix + iy * iy, N = std::sqrt(N2), D = N2 * N + 1e-5;
            const double wx = iy * iy / D, wy = ix * ix / D;
            const double M = (U(j, x + 1, y + 1) + U(j, x - 1, y - 1) - U(j, x + 1, y - 1) - U(j, x - 1, y + 1)) / 4;
            const double L = wx * (U(j, x + 1, y) + U(j, x - 1, y)) + wy * (U(j, x, y + 1) + U(j, x, y - 1)) -
                             2 * ix * iy / D * M;
            U(j, x, y) = (U(j, x, y) + dt * (a * L + r * g)) / (1 + 2 * a * dt * (wx + wy));
            R += N;
          }
        }
        const double lo0 = backward ? x - w : -x, hi0 = backward ? x : w - x;
        const double lo1 = backward ? y - h : -y, hi1 = backward ? y : h - y;
        U(0, x, y) = std::min(std::max(U(0, x, y), lo0), hi0);
        U(1, x, y) = std::min(std::max(U(1, x, y), lo1), hi1);
        E += std::fabs(s) * R + r * r;
      }
      if (guide.spectrum > 2)
        for (int x = 0; x < w; ++x)
          if (guide(x, y, 0, 2) != 0) {
            U(0, x, y) = guide(x, y, 0, 0);
            U(1, x, y) = guide(x, y, 0, 1);
          }
    }
    const double delta = (E - previous) / (w * h);
    if (delta <= 0 && -delta < 1e-30) break;
    if (delta > 0) dt /= 2;
    previous = E;
  }
  Kelm<float> res(w, h, 1, 2);
  for (int k = 0; k < 2 * w * h; ++k) res[k] = static_cast<float>(W[k]);
  return res;
}

TEST(Displacement, SingleScaleSweepMatchesReference) {
  const Kelm<float> target = random_image(7, 6, 1, 2, 11), source = random_image(7, 6, 1, 2, 12, -2, 3);
  Kelm<float> guide = random_image(7, 6, 1, 3, 13, -1.5f, 1.5f);
  for (unsigned int k = 0; k < 42; ++k) guide(k % 7, k / 7, 0, 2) = k % 4 == 1 ? 1.0f : 0.0f;
  const struct {
    float smoothness;
    bool backward, with_guide;
  } cases[] = { { 0.3f, false, false }, { 0.3f, true, false }, { -0.4f, false, false },
                { -0.4f, true, false }, { 0.2f, false, true },  { -0.2f, true, true } };
  for (const auto& t : cases) {
    const Kelm<float> g = t.with_guide ? guide : Kelm<float>();
    const Kelm<float> field = target.get_displacement(source, t.smoothness, 30, 1, 3, t.backward, g);
    const Kelm<float> expected = reference_field(target, source, t.smoothness, 3, t.backward, g);
    ASSERT_EQ(field.width, 7U);
    ASSERT_EQ(field.height, 6U);
    ASSERT_EQ(field.depth, 1U);
    ASSERT_EQ(field.spectrum, 2U);
    for (std::uint64_t k = 0; k < field.size(); ++k)
      EXPECT_NEAR(field[k], expected[k], 2e-4) << t.smoothness << " " << t.backward << " at " << k;
    if (t.with_guide)  // the pinned points hold the guide's values exactly
      for (unsigned int k = 0; k < 42; ++k)
        if (k % 4 == 1) {
          EXPECT_EQ(field(k % 7, k / 7, 0, 0), guide(k % 7, k / 7, 0, 0));
          EXPECT_EQ(field(k % 7, k / 7, 0, 1), guide(k % 7, k / 7, 0, 1));
        }
  }
}

// A smooth pattern with gradients along every axis.
float pattern(float x, float y, float z) {
  return std::sin(0.45f * x + 0.1f * y) + std::cos(0.4f * y - 0.15f * x) + std::sin(0.5f * z + 0.2f * x);
}

Kelm<float> shifted_pattern(unsigned int w, unsigned int h, unsigned int d, float dx, float dy, float dz) {
  Kelm<float> img(w, h, d, 1);
  for (unsigned int z = 0; z < d; ++z)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x) img(x, y, z) = pattern(x + dx, y + dy, z + dz);
  return img;
}

// The mean of each component over the points at least margin from the
// borders.
std::vector<double> interior_mean(const Kelm<float>& field, unsigned int margin) {
  std::vector<double> sum(field.spectrum, 0.0);
  unsigned int n = 0;
  const unsigned int mz = field.depth > 1 ? margin : 0;
  for (unsigned int z = mz; z + mz < field.depth; ++z)
    for (unsigned int y = margin; y + margin < field.height; ++y)
      for (unsigned int x = margin; x + margin < field.width; ++x, ++n)
        for (unsigned int c = 0; c < field.spectrum; ++c) sum[c] += field(x, y, z, c);
  for (double& v : sum) v /= n;
  return sum;
}

TEST(Displacement, SmallShiftIsRecoveredIn2D) {
  // The source at p equals the target at p + (1.2, -0.8): so forward, and
  // backward (the source at p - W matches the target at p). Swapping the
  // images flips the sign.
  const Kelm<float> target = shifted_pattern(28, 24, 1, 0, 0, 0), source = shifted_pattern(28, 24, 1, 1.2f, -0.8f, 0);
  const struct {
    float smoothness;
    bool backward, swapped;
    double dx, dy;
  } cases[] = { { 0.02f, false, false, 1.2, -0.8 },  { 0.02f, true, false, 1.2, -0.8 },
                { 0.02f, false, true, -1.2, 0.8 },   { -0.02f, false, false, 1.2, -0.8 },
                { -0.02f, true, true, -1.2, 0.8 } };
  for (const auto& t : cases) {
    const Kelm<float>& a = t.swapped ? source : target;
    const Kelm<float>& b = t.swapped ? target : source;
    const Kelm<float> field = a.get_displacement(b, t.smoothness, 8, 0, 250, t.backward);
    ASSERT_EQ(field.spectrum, 2U);
    ASSERT_EQ(field.width, 28U);
    const std::vector<double> m = interior_mean(field, 6);
    EXPECT_NEAR(m[0], t.dx, 0.25) << t.smoothness << " " << t.backward << " " << t.swapped;
    EXPECT_NEAR(m[1], t.dy, 0.25) << t.smoothness << " " << t.backward << " " << t.swapped;
  }
}

// Sharper along every axis, for the slower descent of a single volume scale.
float volume_pattern(float x, float y, float z) {
  return std::sin(0.8f * x + 0.2f * y) + std::sin(0.8f * y - 0.1f * z) + std::sin(0.8f * z + 0.1f * x);
}

TEST(Displacement, SmallShiftIsRecoveredIn3D) {
  Kelm<float> target(10, 10, 10, 1), source(10, 10, 10, 1);
  for (unsigned int z = 0; z < 10; ++z)
    for (unsigned int y = 0; y < 10; ++y)
      for (unsigned int x = 0; x < 10; ++x) {
        target(x, y, z) = volume_pattern(x, y, z);
        source(x, y, z) = volume_pattern(x + 0.5f, y, z - 0.4f);
      }
  for (const bool backward : { false, true }) {
    const Kelm<float> field = target.get_displacement(source, 0.05f, 8, 1, 250, backward);
    ASSERT_EQ(field.spectrum, 3U);
    ASSERT_EQ(field.depth, 10U);
    const std::vector<double> m = interior_mean(field, 2);
    EXPECT_NEAR(m[0], 0.5, 0.2) << backward;
    EXPECT_NEAR(m[1], 0.0, 0.2) << backward;
    EXPECT_NEAR(m[2], -0.4, 0.2) << backward;
  }
  // A thin volume whose coarser scale has one slice still gives a finite
  // field of three components.
  const Kelm<float> thin = shifted_pattern(12, 10, 2, 0, 0, 0), thin_source = shifted_pattern(12, 10, 2, 0.5f, 0, 0);
  const Kelm<float> field = thin.get_displacement(thin_source, 0.1f, 5, 2, 20, false);
  ASSERT_EQ(field.spectrum, 3U);
  for (std::uint64_t k = 0; k < field.size(); ++k) ASSERT_TRUE(std::isfinite(field[k])) << k;
}

TEST(Displacement, IdenticalImagesGiveZeroField) {
  const struct {
    unsigned int w, h, d, channels;
    float smoothness;
  } cases[] = { { 20, 16, 1, 3, 0.1f }, { 20, 16, 1, 1, -0.3f }, { 9, 9, 9, 2, 0.2f } };
  for (const auto& t : cases) {
    const Kelm<float> img = random_image(t.w, t.h, t.d, t.channels, 5);
    // The second iteration of each scale changes nothing and stops it.
    const Kelm<float> field = img.get_displacement(img, t.smoothness, 5, 0, 1000000, true);
    ASSERT_EQ(field.width, t.w);
    ASSERT_EQ(field.depth, t.d);
    ASSERT_EQ(field.spectrum, t.d > 1 ? 3U : 2U);
    for (std::uint64_t k = 0; k < field.size(); ++k) ASSERT_EQ(field[k], 0.0f) << k;
  }
}

TEST(Displacement, ScaleCountsAndSkippedScales) {
  const struct {
    unsigned int w, h, d, scales;
    bool is_empty;
  } cases[] = {
      { 8, 30, 1, 0, true },   // ln(8 / 8) = 0 scales
      { 9, 30, 1, 0, false },  // one scale
      { 4, 4, 1, 3, true },    // every scale 4 x 4 or less
      { 30, 30, 4, 0, true },  // the smallest size of a volume is its depth
      { 3, 3, 6, 1, false },   // a deep thin volume is processed
      { 12, 12, 1, 4000000000u, true },  // read as a negative count
  };
  for (const auto& t : cases) {
    const Kelm<float> img = random_image(t.w, t.h, t.d, 1, 3), other = random_image(t.w, t.h, t.d, 1, 4);
    const Kelm<float> field = img.get_displacement(other, 0.1f, 5, t.scales, 5, false);
    EXPECT_EQ(field.is_empty(), t.is_empty) << t.w << "x" << t.h << "x" << t.d;
    if (!t.is_empty) {
      EXPECT_EQ(field.spectrum, t.d > 1 ? 3U : 2U);
    }
  }
  // An empty source gives a copy of the target, an empty target nothing.
  const Kelm<float> img = random_image(10, 10, 1, 2, 9);
  const Kelm<float> copy = img.get_displacement(Kelm<float>(), 0.1f, 5, 0, 5, false);
  EXPECT_TRUE(identical(copy, img));
  EXPECT_TRUE(Kelm<float>().get_displacement(img, 0.1f, 5, 0, 5, false).is_empty());
}

TEST(Displacement, GuideStartsTheFieldWithoutIterations) {
  // No iteration: the guide's field, averaged down to the coarser scale,
  // then at the finer one multiplied by 1.5 and resized linearly.
  const Kelm<float> img = random_image(15, 12, 1, 1, 1), other = random_image(15, 12, 1, 1, 2);
  const Kelm<float> guide = random_image(15, 12, 1, 2, 3, -2, 2);
  Kelm<float> expected = guide.get_resize(10, 8, 1, -100, 2);
  for (std::uint64_t k = 0; k < expected.size(); ++k) expected[k] *= 1.5f;
  expected.resize(15, 12, 1, -100, 3);
  EXPECT_TRUE(identical(img.get_displacement(other, 0.1f, 5, 2, 0, false, guide), expected));
  EXPECT_TRUE(identical(img.get_displacement(other, 0.1f, 5, 1, 0, false, guide), guide));
  const Kelm<float> zeros = img.get_displacement(other, 0.1f, 5, 2, 0, false);
  ASSERT_EQ(zeros.spectrum, 2U);
  EXPECT_EQ(zeros.max(), 0.0f);
  EXPECT_EQ(zeros.min(), 0.0f);
  // The in-place twin holds the same field.
  Kelm<float> in_place(img, false);
  in_place.displacement(other, -0.2f, 5, 2, 4, true, guide);
  EXPECT_TRUE(identical(in_place, img.get_displacement(other, -0.2f, 5, 2, 4, true, guide)));
}

TEST(Displacement, ArgumentErrors) {
  const Kelm<float> img = random_image(10, 9, 1, 2, 1);
  expect_argument_error([&] { img.get_displacement(Kelm<float>(10, 9, 1, 1, 0.0f), 0.1f, -1, 0, 5, false); },
                        "displacement(): Instance and source image (10,9,1,1,");
  expect_argument_error([&] { img.get_displacement(Kelm<float>(10, 9, 1, 1, 0.0f)); }, ") have different dimensions.");
  expect_argument_error([&] { img.get_displacement(img, 0.1f, -0.5f); },
                        "displacement(): Invalid specified precision -0.5 (should be >=0)");
  expect_argument_error([&] { img.get_displacement(img, 0.1f, 5, 0, 5, false, Kelm<float>(10, 9, 1, 1, 0.0f)); },
                        "displacement(): Specified guide (10,9,1,1,");
  expect_argument_error([&] { img.get_displacement(img, 0.1f, 5, 0, 5, false, Kelm<float>(10, 8, 1, 3, 0.0f)); },
                        ") has invalid dimensions.");
  // A volume's guide needs three components.
  const Kelm<float> vol = random_image(6, 6, 6, 1, 2);
  expect_argument_error([&] { vol.get_displacement(vol, 0.1f, 5, 1, 5, false, Kelm<float>(6, 6, 6, 2, 0.0f)); },
                        "displacement(): Specified guide (6,6,6,2,");
  try {
    img.get_displacement(img, 0.1f, -1);
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("[instance(10,9,1,2,", 0), 0U) << e.what();
  }
}

std::atomic<bool> abort_requested(false);
std::atomic<bool>* abort_reader() { return &abort_requested; }

TEST(Displacement, AbortLeavesTheImageUnchanged) {
  const Kelm<float> img = random_image(12, 12, 1, 1, 1), other = random_image(12, 12, 1, 1, 2);
  Kelm<float> work(img, false);
  kelm::set_abort_flag_reader(abort_reader);
  abort_requested = true;
  EXPECT_THROW(work.displacement(other, 0.1f, 5, 1, 5, false), KelmAbortException);
  // With no iteration the flag is never read.
  EXPECT_EQ(img.get_displacement(other, 0.1f, 5, 1, 0, false).spectrum, 2U);
  abort_requested = false;
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_TRUE(identical(work, img));
}

}  // namespace
