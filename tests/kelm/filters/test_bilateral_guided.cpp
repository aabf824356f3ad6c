// Bilateral and guided filters: their degenerate cases (no spatial extent,
// constant guides, unit windows), edges that must survive, channel pairing,
// guides that are not finite, and the guided filter against a double-
// precision evaluation of its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// Two flat halves, 0 on the left and 100 on the right.
Kelm<float> step_image() {
  Kelm<float> img(40, 30, 1, 1);
  for (unsigned int y = 0; y < 30; ++y)
    for (unsigned int x = 0; x < 40; ++x) img(x, y) = x < 20 ? 0.0f : 100.0f;
  return img;
}

// Box mean with nearest-edge borders, odd size s, along x then y then z.
std::vector<double> box_mean(const std::vector<double>& v, unsigned int w, unsigned int h, unsigned int d, int s) {
  std::vector<double> res(v);
  const int r = s / 2;
  const unsigned int dims[3] = { w, h, d };
  const std::size_t strides[3] = { 1, w, std::size_t(w) * h };
  for (int a = 0; a < 3; ++a) {
    if (dims[a] < 2) continue;
    const std::vector<double> src(res);
    for (std::size_t k = 0; k < src.size(); ++k) {
      const int pos = int((k / strides[a]) % dims[a]);
      double sum = 0;
      for (int i = pos - r; i <= pos + r; ++i) {
        const int q = std::min(std::max(i, 0), int(dims[a]) - 1);
        sum += src[k + (q - pos) * std::ptrdiff_t(strides[a])];
      }
      res[k] = sum / s;
    }
  }
  return res;
}

// The guided filter's definition on whole images, the right operand of
// each product read at the same index, repeated cyclically.
Kelm<float> guided_reference(const Kelm<float>& p, const Kelm<float>& I, int psize, double eps) {
  const unsigned int w = p.width, h = p.height, d = p.depth;
  const std::size_t n = std::size_t(w) * h * d, np = p.size(), nI = I.size();
  auto blur = [&](const std::vector<double>& v) {
    std::vector<double> res(v.size());
    for (std::size_t c = 0; c < v.size() / n; ++c) {
      const std::vector<double> ch(v.begin() + c * n, v.begin() + (c + 1) * n);
      const std::vector<double> b = box_mean(ch, w, h, d, psize);
      std::copy(b.begin(), b.end(), res.begin() + c * n);
    }
    return res;
  };
  std::vector<double> Iv(I.begin(), I.end()), pv(p.begin(), p.end()), Ip(nI), II(nI);
  for (std::size_t k = 0; k < nI; ++k) {
    Ip[k] = Iv[k] * pv[k % np];
    II[k] = Iv[k] * Iv[k];
  }
  const std::vector<double> mI = blur(Iv), mp = blur(pv), mIp = blur(Ip), mII = blur(II);
  std::vector<double> a(nI), b(np);
  for (std::size_t k = 0; k < nI; ++k)
    a[k] = (mIp[k] - mI[k] * mp[k % np]) / (mII[k] - mI[k] * mI[k] + eps);
  for (std::size_t k = 0; k < np; ++k) b[k] = mp[k] - a[k % nI] * mI[k % nI];
  const std::vector<double> ma = blur(a), mb = blur(b);
  Kelm<float> res(w, h, d, I.spectrum);
  for (std::size_t k = 0; k < nI; ++k) res[k] = static_cast<float>(ma[k] * Iv[k] + mb[k % np]);
  return res;
}

}  // namespace

TEST(Bilateral, DegenerateCases) {
  const Kelm<float> img = random_image(24, 18, 1, 2, 91, 0, 255);
  Kelm<float> a(img);
  EXPECT_TRUE(identical(a.blur_bilateral(img, 0, 0, 0, 20, 0, 0, 0, 0), img));
  // A constant guide makes it Deriche's blur with the spatial sigmas.
  const Kelm<float> flat(24, 18, 1, 1, 7.0f);
  Kelm<float> b(img), c(img);
  b.blur_bilateral(flat, 3, 2, 0, 10, 0, 0, 0, 0);
  c.deriche(3, 0, 'x', true).deriche(2, 0, 'y', true);
  EXPECT_TRUE(identical(b, c));
  Kelm<float> constant(24, 18, 1, 1, 5.0f);
  constant.blur_bilateral(constant, 4, 10);
  for (unsigned int k = 0; k < constant.size(); ++k) EXPECT_NEAR(constant[k], 5.0f, 1e-4);
  // Percentages: of the largest side, of the guide's range.
  const Kelm<float> g = random_image(24, 18, 1, 1, 92, 0, 255);
  float lo = 0;
  const float hi = g.max_min(lo);
  EXPECT_TRUE(identical(img.get_blur_bilateral(g, -25, -10), img.get_blur_bilateral(g, 6, (hi - lo) / 10)));
  // Guide sizes are checked first, also on an empty image.
  Kelm<float> empty;
  expect_argument_error([&] { empty.blur_bilateral(Kelm<float>(3, 1, 1, 1, 0.0f), 2, 2); },
                        "blur_bilateral(): Invalid size for specified guide image (3,1,1,1,");
  expect_argument_error([&] { a.blur_bilateral(Kelm<float>(23, 18, 1, 1, 0.0f), 2, 2); },
                        "blur_bilateral(): Invalid size for specified guide image (23,18,1,1,");
}

TEST(Bilateral, KeepsEdgesAndPairsChannels) {
  Kelm<float> s = step_image();
  s.blur_bilateral(s, 5, 10);
  for (unsigned int y = 0; y < 30; ++y)
    for (unsigned int x = 0; x < 40; ++x) EXPECT_NEAR(s(x, y), x < 20 ? 0.0f : 100.0f, 1.0f) << x << "," << y;
  // A plain blur would cross the step.
  Kelm<float> blurred = step_image();
  blurred.deriche(5, 0, 'x', true);
  EXPECT_GT(blurred(19, 15), 10.0f);
  // Three channels, one guide channel for all of them.
  const Kelm<float> rgb = random_image(20, 16, 1, 3, 93, 0, 100), guide = random_image(20, 16, 1, 1, 94, 0, 100);
  const Kelm<float> all = rgb.get_blur_bilateral(guide, 3, 15);
  for (unsigned int c = 0; c < 3; ++c)
    EXPECT_TRUE(identical(all.get_shared_channels(c, c),
                          rgb.get_shared_channels(c, c).get_blur_bilateral(guide, 3, 15)))
        << c;
  // A volume takes the four-dimensional grid; a step along z is kept.
  Kelm<float> vol(8, 8, 8, 1);
  for (unsigned int k = 0; k < vol.size(); ++k) vol[k] = k < 256 ? 0.0f : 50.0f;
  vol.blur_bilateral(vol, 2, 5);
  EXPECT_NEAR(vol(4, 4, 2), 0.0f, 0.5f);
  EXPECT_NEAR(vol(4, 4, 5), 50.0f, 0.5f);
}

TEST(Bilateral, GuidesThatAreNotFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Kelm<float> img = step_image(), guide = step_image();
  guide(3, 3) = nan;
  guide(30, 20) = inf;
  guide(10, 25) = -inf;
  const Kelm<float> before(img);
  img.blur_bilateral(guide, 4, 10);
  for (unsigned int y = 0; y < 30; ++y)
    for (unsigned int x = 0; x < 40; ++x) {
      if ((x == 3 && y == 3) || (x == 30 && y == 20) || (x == 10 && y == 25)) {
        EXPECT_EQ(img(x, y), before(x, y));
        continue;
      }
      ASSERT_TRUE(std::isfinite(img(x, y))) << x << "," << y;
      EXPECT_NEAR(img(x, y), x < 20 ? 0.0f : 100.0f, 1.0f) << x << "," << y;
    }
  // A guide with no finite value changes nothing.
  Kelm<float> all_nan(40, 30, 1, 1, nan), c(before);
  EXPECT_TRUE(identical(c.blur_bilateral(all_nan, 4, 10), before));
}

TEST(Guided, AgainstDefinition) {
  const struct {
    unsigned int s, gs;
  } cases[] = { { 1, 1 }, { 3, 3 }, { 1, 3 }, { 2, 4 } };
  for (const auto& c : cases) {
    const Kelm<float> p = random_image(17, 13, 1, c.s, 101 + c.s, 0, 10),
                      I = random_image(17, 13, 1, c.gs, 111 + c.gs, 0, 10);
    const Kelm<float> res = p.get_blur_guided(I, 2.7f, 0.5f);
    const Kelm<float> expected = guided_reference(p, I, 5, 0.5);
    ASSERT_EQ(res.spectrum, c.gs) << c.s << " " << c.gs;
    EXPECT_LT(max_difference(res, expected), 1e-4) << c.s << " " << c.gs;
  }
  // A volume.
  const Kelm<float> p = random_image(9, 8, 7, 1, 121), I = random_image(9, 8, 7, 1, 122);
  EXPECT_LT(max_difference(p.get_blur_guided(I, 1, 0.1f), guided_reference(p, I, 3, 0.1)), 1e-4);
}

TEST(Guided, FewerGuideChannelsKeepEveryImageChannel) {
  // Image channel c is guided by guide channel c mod the guide's spectrum.
  const Kelm<float> rgb = random_image(15, 12, 1, 3, 131, 0, 10), g = random_image(15, 12, 1, 1, 132, 0, 10);
  const Kelm<float> res = rgb.get_blur_guided(g, 2, 0.3f);
  ASSERT_EQ(res.spectrum, 3u);
  for (unsigned int c = 0; c < 3; ++c)
    EXPECT_TRUE(identical(res.get_shared_channels(c, c), rgb.get_shared_channels(c, c).get_blur_guided(g, 2, 0.3f)))
        << c;
  const Kelm<float> g2 = random_image(15, 12, 1, 2, 133, 0, 10);
  const Kelm<float> r2 = rgb.get_blur_guided(g2, 2, 0.3f);
  ASSERT_EQ(r2.spectrum, 3u);
  EXPECT_TRUE(identical(r2.get_shared_channels(2, 2),
                        rgb.get_shared_channels(2, 2).get_blur_guided(g2.get_shared_channels(0, 0), 2, 0.3f)));
}

TEST(Guided, ArgumentRules) {
  const Kelm<float> img = random_image(30, 20, 1, 2, 141, 0, 10), guide = random_image(30, 20, 1, 2, 142, 0, 10);
  EXPECT_TRUE(identical(img.get_blur_guided(guide, 0, 1), img));
  // A window of one pixel: a = 0, b = p.
  EXPECT_TRUE(identical(img.get_blur_guided(guide, 0.5f, 1), img));
  EXPECT_TRUE(identical(img.get_blur_guided(img, 0.9f, 0), img));
  // A constant image guided by itself, a constant guide with a negative
  // regularization.
  const Kelm<float> flat(30, 20, 1, 1, 3.0f);
  EXPECT_TRUE(identical(flat.get_blur_guided(flat, 4, 0.2f), flat));
  const Kelm<float> flat2(30, 20, 1, 2, 1.5f);
  EXPECT_TRUE(identical(img.get_blur_guided(flat2, 3, -5), img));
  // The regularization is at least 0.01; negative ones are percentages of
  // the guide's range.
  EXPECT_TRUE(identical(img.get_blur_guided(guide, 3, 0), img.get_blur_guided(guide, 3, 0.005f)));
  EXPECT_FALSE(identical(img.get_blur_guided(guide, 3, 0), img.get_blur_guided(guide, 3, 0.02f)));
  float lo = 0;
  const float hi = guide.max_min(lo);
  EXPECT_TRUE(identical(img.get_blur_guided(guide, 3, -10), img.get_blur_guided(guide, 3, (hi - lo) * -10 / -100)));
  // Radius -10 of 300 x 200 is 30: a window of 61.
  const Kelm<float> big = random_image(300, 200, 1, 1, 143), bg = random_image(300, 200, 1, 1, 144);
  EXPECT_TRUE(identical(big.get_blur_guided(bg, -10, 0.1f), big.get_blur_guided(bg, 30.9f, 0.1f)));
  // In place: the guide's channel count.
  Kelm<float> one = random_image(30, 20, 1, 1, 145);
  one.blur_guided(guide, 2, 0.1f);
  EXPECT_EQ(one.spectrum, 2u);
  Kelm<float> empty;
  expect_argument_error([&] { empty.get_blur_guided(Kelm<float>(1, 2, 1, 1, 0.0f), 2, 1); },
                        "blur_guided(): Invalid size for specified guide image (1,2,1,1,");
  expect_argument_error([&] { one.blur_guided(Kelm<float>(30, 21, 1, 1, 0.0f), 2, 1); },
                        "blur_guided(): Invalid size for specified guide image (30,21,1,1,");
}
