// The sharpening step: both modes against a pixel-by-pixel reference on 2D
// images and volumes, worked examples (a bright pixel and a dark corner for
// inverse diffusion, a soft step along x, y and z for the shock filter), the
// clamping into the input's range, and the cases that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

float minmod(float a, float b) {
  if (a * b <= 0) return 0;
  return std::fabs(a) < std::fabs(b) ? a : b;
}

// The step written out value by value. The tensors, their blurs and the
// eigen-decomposition come from the library's own tested operations; the
// per-pixel shock terms are computed in 3D form everywhere (on a plane the
// z terms are zero).
Kelm<float> reference(const Kelm<float>& img, float amplitude, bool is_shock, float edge, float alpha, float sigma) {
  const int W = img.width, H = img.height, D = img.depth, S = img.spectrum;
  const bool is_3d = D > 1;
  Kelm<float> g(W, H, D, 4, 0.0f);
  if (is_shock) {
    Kelm<float> tensors = (alpha > 0 ? img.get_blur(alpha, true, false) : img).get_structure_tensors(false);
    if (sigma > 0)
      for (char axis : { 'x', 'y', 'z' })
        if ((axis == 'x' ? W : axis == 'y' ? H : D) > 1) tensors.deriche(sigma, 0, axis, true);
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          Kelm<float> val, vec;
          tensors.get_tensor_at(x, y, z).symmetric_eigen(val, vec);
          float sum = std::max(val[0], 0.0f) + 1 + std::max(val[1], 0.0f);
          if (is_3d) sum += std::max(val[2], 0.0f);
          g(x, y, z, 0) = vec(0, 0);
          g(x, y, z, 1) = vec(0, 1);
          g(x, y, z, 2) = is_3d ? vec(0, 2) : 0.0f;
          g(x, y, z, 3) = 1 - std::pow(sum, -edge / 2);
        }
  }
  Kelm<float> v(W, H, D, S);
  float vmax = 0;
  for (int c = 0; c < S; ++c)
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          auto I = [&](int dx, int dy, int dz) { return clamped_at(img, x + dx, y + dy, z + dz, c); };
          const float i0 = I(0, 0, 0);
          float s;
          if (!is_shock) {
            s = (is_3d ? 6 : 4) * i0 - I(-1, 0, 0) - I(1, 0, 0) - I(0, -1, 0) - I(0, 1, 0);
            if (is_3d) s = s - I(0, 0, -1) - I(0, 0, 1);
          } else {
            const float ixx = I(-1, 0, 0) + I(1, 0, 0) - 2 * i0, iyy = I(0, -1, 0) + I(0, 1, 0) - 2 * i0,
                        izz = I(0, 0, -1) + I(0, 0, 1) - 2 * i0;
            const float ixy = (I(-1, -1, 0) + I(1, 1, 0) - I(-1, 1, 0) - I(1, -1, 0)) * 0.25f;
            const float ixz = (I(-1, 0, -1) + I(1, 0, 1) - I(-1, 0, 1) - I(1, 0, -1)) * 0.25f;
            const float iyz = (I(0, -1, -1) + I(0, 1, 1) - I(0, -1, 1) - I(0, 1, -1)) * 0.25f;
            const float gx = g(x, y, z, 0), gy = g(x, y, z, 1), gz = g(x, y, z, 2);
            const float itt = gx * gx * ixx + gy * gy * iyy + gz * gz * izz + 2 * gx * gy * ixy + 2 * gx * gz * ixz +
                              2 * gy * gz * iyz;
            const float it = gx * minmod(I(1, 0, 0) - i0, i0 - I(-1, 0, 0)) +
                             gy * minmod(I(0, 1, 0) - i0, i0 - I(0, -1, 0)) +
                             gz * minmod(I(0, 0, 1) - i0, i0 - I(0, 0, -1));
            s = itt > 0 ? -g(x, y, z, 3) * std::fabs(it) : itt < 0 ? g(x, y, z, 3) * std::fabs(it) : 0.0f;
          }
          v(x, y, z, c) = s;
          vmax = std::max(vmax, std::fabs(s));
        }
  if (vmax <= 0) return img;
  float m = img[0], M = img[0];
  for (std::uint64_t k = 0; k < img.size(); ++k) m = std::min(m, img[k]), M = std::max(M, img[k]);
  const float factor = amplitude / vmax;
  for (std::uint64_t k = 0; k < img.size(); ++k) v[k] = std::clamp(v[k] * factor + img[k], m, M);
  return v;
}

TEST(Sharpen, BothModesMatchTheReferenceOnPlanesAndVolumes) {
  const struct {
    unsigned int w, h, d, s;
  } sizes[] = { { 9, 7, 1, 2 }, { 1, 6, 1, 1 }, { 6, 5, 3, 2 }, { 4, 3, 2, 1 } };
  const struct {
    bool is_shock;
    float amplitude, edge, alpha, sigma;
  } modes[] = {
      { false, 0.3f, 0, 0, 0 },  { false, 5, 0, 0, 0 },        { true, 0.4f, 1, 0, 0 },
      { true, 3, 0.6f, 0, 1.3f }, { true, 0.25f, 2, 0.8f, 0 }, { true, 0.5f, 1.5f, 0.7f, 0.9f },
  };
  std::uint32_t seed = 11;
  for (const auto& z : sizes)
    for (const auto& m : modes) {
      SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << "x" << z.d << "x" << z.s << " shock " << m.is_shock
                                      << " amplitude " << m.amplitude << " edge " << m.edge << " alpha " << m.alpha
                                      << " sigma " << m.sigma);
      const Kelm<float> img = random_image(z.w, z.h, z.d, z.s, ++seed, -2, 3);
      Kelm<float> res(img);
      res.sharpen(m.amplitude, m.is_shock, m.edge, m.alpha, m.sigma);
      const Kelm<float> expected = reference(img, m.amplitude, m.is_shock, m.edge, m.alpha, m.sigma);
      EXPECT_TRUE(identical(res, expected));
      // (A short random line may have no monotone stretch for the shock
      // filter to move.)
      if (img.size() >= 20) {
        EXPECT_GT(max_difference(res, img), 0.0);
      }
      // Never outside the input's range; a large step reaches its bounds.
      float lo = img[0], hi = img[0];
      for (std::uint64_t k = 0; k < img.size(); ++k) lo = std::min(lo, img[k]), hi = std::max(hi, img[k]);
      float rlo = res[0], rhi = res[0];
      for (std::uint64_t k = 0; k < res.size(); ++k) rlo = std::min(rlo, res[k]), rhi = std::max(rhi, res[k]);
      EXPECT_GE(rlo, lo);
      EXPECT_LE(rhi, hi);
    }
}

TEST(Sharpen, InverseDiffusionOfABrightPixelAndADarkCorner) {
  // Velocities: centre 4, its neighbours -1; corner -4 + 2 (its clamped
  // neighbours are itself), its two neighbours +1. vmax 4, step 0.125 each.
  Kelm<float> img(5, 5, 1, 1, 0.0f);
  img(2, 2) = 1;
  img(0, 0) = -1;
  img.sharpen(0.5f);
  Kelm<float> expected(5, 5, 1, 1, 0.0f);
  expected(2, 2) = 1;  // 1.5 clamped
  expected(0, 0) = -1;  // -1.25 clamped
  expected(1, 2) = expected(3, 2) = expected(2, 1) = expected(2, 3) = -0.125f;
  expected(1, 0) = expected(0, 1) = 0.125f;
  EXPECT_TRUE(identical(img, expected));

  // A volume of depth 2 takes six neighbours, the clamped one in z being
  // the pixel itself: the bright pixel's velocity is 12 - 2 = 10 (8 in the
  // plane), the pixels beside and behind it -2, the one in front of the
  // dark corner +2; step 0.06 each.
  Kelm<float> vol(3, 3, 2, 1, 0.0f);
  vol(1, 1, 0) = 2;
  vol(0, 0, 1) = -2;
  vol.sharpen(0.6f);
  EXPECT_FLOAT_EQ(vol(1, 1, 1), -0.12f);
  EXPECT_FLOAT_EQ(vol(0, 1, 0), -0.12f);
  EXPECT_FLOAT_EQ(vol(0, 0, 0), 0.12f);
  EXPECT_FLOAT_EQ(vol(1, 1, 0), 2);
  EXPECT_FLOAT_EQ(vol(0, 0, 1), -2);
}

TEST(Sharpen, ShockFilterSteepensASoftStepAlongEachAxis) {
  // Profile 0 0 1 3 4 4 with edge 2: amp = ix^2 / (1 + ix^2) with centred
  // ix, 0.6923 at positions 2 and 3, where the one-sided differences agree
  // in sign (minmod 1); itt = ixx is +1 there, then -1. The step moves
  // position 2 down and 3 up by the amplitude.
  const float profile[6] = { 0, 0, 1, 3, 4, 4 };
  const float expected[6] = { 0, 0, 0.5f, 3.5f, 4, 4 };
  const struct {
    unsigned int w, h, d;
  } shapes[] = { { 6, 1, 1 }, { 1, 6, 1 }, { 1, 1, 6 }, { 6, 2, 2 } };
  for (const auto& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "x" << s.d);
    Kelm<float> img(s.w, s.h, s.d, 1);
    for (unsigned int z = 0; z < s.d; ++z)
      for (unsigned int y = 0; y < s.h; ++y)
        for (unsigned int x = 0; x < s.w; ++x) img(x, y, z) = profile[s.w > 1 ? x : s.h > 1 ? y : z];
    img.sharpen(0.5f, true, 2);
    for (unsigned int z = 0; z < s.d; ++z)
      for (unsigned int y = 0; y < s.h; ++y)
        for (unsigned int x = 0; x < s.w; ++x)
          EXPECT_NEAR(img(x, y, z), expected[s.w > 1 ? x : s.h > 1 ? y : z], 1e-6) << x << "," << y << "," << z;
  }
}

TEST(Sharpen, CasesThatChangeNothing) {
  const Kelm<float> img = random_image(7, 6, 1, 2, 5);
  const Kelm<float> vol = random_image(4, 4, 3, 1, 6);
  auto unchanged = [](const Kelm<float>& src, float amplitude, bool is_shock, float edge, float alpha, float sigma) {
    Kelm<float> res(src);
    res.sharpen(amplitude, is_shock, edge, alpha, sigma);
    return identical(res, src);
  };
  for (const Kelm<float>* src : { &img, &vol }) {
    // Amplitude 0; edge 0 (no strength anywhere).
    EXPECT_TRUE(unchanged(*src, 0, false, 0, 0, 0));
    EXPECT_TRUE(unchanged(*src, 0, true, 1, 0.5f, 0.5f));
    EXPECT_TRUE(unchanged(*src, 2, true, 0, 0.5f, 0.5f));
    // Constant images: all velocities 0.
    const Kelm<float> flat(src->width, src->height, src->depth, src->spectrum, 0.75f);
    EXPECT_TRUE(unchanged(flat, 3, false, 0, 0, 0));
    EXPECT_TRUE(unchanged(flat, 3, true, 1, 1, 1));
  }
  // A ramp along one axis: itt is 0 inside, and at its ends one one-sided
  // difference is 0.
  Kelm<float> ramp_x(8, 5, 1, 1), ramp_y(3, 9, 1, 2), ramp_z(3, 3, 6, 1);
  for (unsigned int y = 0; y < 5; ++y)
    for (unsigned int x = 0; x < 8; ++x) ramp_x(x, y) = 0.5f * x;
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < 9; ++y)
      for (unsigned int x = 0; x < 3; ++x) ramp_y(x, y, 0, c) = 3.0f - y + c;
  for (unsigned int z = 0; z < 6; ++z)
    for (unsigned int y = 0; y < 3; ++y)
      for (unsigned int x = 0; x < 3; ++x) ramp_z(x, y, z) = 2.0f * z;
  EXPECT_TRUE(unchanged(ramp_x, 1, true, 1, 0, 0));
  EXPECT_TRUE(unchanged(ramp_y, 1, true, 2, 0, 0));
  EXPECT_TRUE(unchanged(ramp_z, 1, true, 1, 0, 0));
  // An empty image.
  Kelm<float> none;
  EXPECT_TRUE(none.sharpen(1, true, 1, 1, 1).is_empty());
}

TEST(Sharpen, AlphaAndSigmaAreUsedOnlyAbove0) {
  const Kelm<float> img = random_image(8, 7, 1, 1, 9);
  Kelm<float> plain(img), negative(img), blurred(img);
  plain.sharpen(0.5f, true, 1, 0, 0);
  negative.sharpen(0.5f, true, 1, -20, -20);
  blurred.sharpen(0.5f, true, 1, 1, 0);
  EXPECT_TRUE(identical(plain, negative));
  EXPECT_FALSE(identical(plain, blurred));
}

}  // namespace
