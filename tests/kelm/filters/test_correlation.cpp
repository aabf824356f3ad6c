// Correlation and convolution against a brute-force double-precision
// evaluation of their definitions, for square, rectangular and cubic
// kernels, both borders and both normalisations; the rules on channels,
// kernel placement, empty arguments, large images and cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// result(x) = sum_i K(i) * I(x + i - m1) (correlation) or
// sum_i K(i) * I(x + m1 - i) (convolution), m1 = k - k/2 - 1 per axis.
Kelm<float> brute_force(const Kelm<float>& img, const Kelm<float>& K, bool bc, bool normalized, bool convolve) {
  // The result takes the larger channel count, and below both sides wrap by modulo. A one-channel
  // kernel thus serves every image channel, and a three-channel kernel turns a one-channel image
  // into three channels.
  const unsigned int S = std::max(img.spectrum, K.spectrum);
  Kelm<float> res(img.width, img.height, img.depth, S);
  // Offset of the tap that lies on the pixel: 1 for size 3, 2 for size 5. Even sizes round down, 0
  // for size 2 and 1 for size 4, so in correlation they reach one pixel further to the right.
  const int m1x = K.width - K.width / 2 - 1, m1y = K.height - K.height / 2 - 1, m1z = K.depth - K.depth / 2 - 1;
  // The inside flag is set before the coordinates are clamped, as afterwards every position would
  // look valid. With zero borders an outside position returns 0 at once; otherwise the nearest
  // edge pixel is read.
  auto read = [&](int x, int y, int z, unsigned int c, bool& inside) -> double {
    inside = x >= 0 && y >= 0 && z >= 0 && x < int(img.width) && y < int(img.height) && z < int(img.depth);
    if (!inside && !bc) return 0;
    x = std::min(std::max(x, 0), int(img.width) - 1);
    y = std::min(std::max(y, 0), int(img.height) - 1);
    z = std::min(std::max(z, 0), int(img.depth) - 1);
    return img(x, y, z, c % img.spectrum);
  };
  for (unsigned int c = 0; c < S; ++c) {
    const unsigned int kc = c % K.spectrum;
    double ek = 0;
    for (unsigned int k = 0; k < K.width * K.height * K.depth; ++k) {
      const float v = K[k + kc * K.width * K.height * K.depth];
      // The square is formed in float and only then widened, and the norm below is rounded to
      // float before it is squared again. EK therefore carries those roundings and can differ
      // slightly from a pure double sum.
      ek += double(v * v);
    }
    const float nk = static_cast<float>(std::sqrt(ek));
    const double EK = double(nk) * nk;
    for (int z = 0; z < int(img.depth); ++z)
      for (int y = 0; y < int(img.height); ++y)
        for (int x = 0; x < int(img.width); ++x) {
          double s = 0, e = 0;
          for (int l = 0; l < int(K.depth); ++l)
            for (int j = 0; j < int(K.height); ++j)
              for (int i = 0; i < int(K.width); ++i) {
                bool inside;
                // Convolution mirrors the offset about the pixel while the kernel index still runs
                // forwards. With size 2 and m1 = 0, correlation reads x and x + 1, convolution x
                // and x - 1.
                const double v = convolve ? read(x + m1x - i, y + m1y - j, z + m1z - l, c, inside)
                                          : read(x + i - m1x, y + j - m1y, z + l - m1z, c, inside);
                if (!inside && !bc) continue;
                s += K(i, j, l, kc) * v;
                e += v * v;
              }
          // M is 0 when the neighbourhood or the kernel is all zeros. The quotient would then be 0
          // / 0, so the result is set to 0 instead of NaN.
          const double M = e * EK;
          res(x, y, z, c) = static_cast<float>(!normalized ? s : M != 0 ? s / std::sqrt(M) : 0.0);
        }
  }
  return res;
}

// Largest difference relative to the scale of the values.
double relative_error(const Kelm<float>& a, const Kelm<float>& b, double scale) {
  return max_difference(a, b) / scale;
}

// The library gets a plain function that captures nothing, so the flag it points to lives at
// namespace scope, where it outlasts every call that may read it.
std::atomic<bool> test_abort_flag(false);
std::atomic<bool>* test_abort_reader() { return &test_abort_flag; }

}  // namespace

TEST(Correlation, RandomKernelsAgainstBruteForce) {
  for_each_kernel_form([&] {
    const struct {
      unsigned int kw, kh, kd;
    } kernels[] = { { 1, 1, 1 }, { 2, 2, 1 }, { 3, 3, 1 }, { 4, 4, 1 }, { 5, 5, 1 }, { 6, 6, 1 },
                    { 7, 7, 1 }, { 3, 5, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 1, 2 } };
    const Kelm<float> flat = random_image(45, 9, 1, 2, 11), deep = random_image(41, 6, 5, 1, 12);
    // The seed restarts on each run of the lambda, so every run sees the same kernels. Its parity
    // also sets the channel count: the 3x3x3 kernel gets seed 109 and two channels, which widens
    // the one-channel volume to two.
    unsigned int seed = 100;
    for (const auto& k : kernels) {
      const Kelm<float>& img = k.kd > 1 ? deep : flat;
      const Kelm<float> K = random_image(k.kw, k.kh, k.kd, 1 + seed % 2, seed);
      ++seed;
      for (bool bc : { false, true })
        for (bool normalized : { false, true })
          for (bool convolve : { false, true }) {
            const Kelm<float> expected = brute_force(img, K, bc, normalized, convolve);
            const Kelm<float> res =
                convolve ? img.get_convolve(K, bc, normalized) : img.get_correlate(K, bc, normalized);
            // Raw sums grow with the number of taps, so their error is divided by it: 27 for a
            // 3x3x3 kernel. Normalised results lie in [-1, 1] and need no scaling.
            const double scale = normalized ? 1.0 : k.kw * k.kh * k.kd;
            EXPECT_LT(relative_error(res, expected, scale), 1e-6)
                << k.kw << "x" << k.kh << "x" << k.kd << " bc " << bc << " normalized " << normalized << " convolve "
                << convolve;
            EXPECT_EQ(res.spectrum, std::max(img.spectrum, K.spectrum));
          }
    }
  });
}

TEST(Correlation, KernelLargerThanImageAndChannels) {
  // The kernel is larger than the image along all three axes, so every window leaves the image
  // somewhere. The scale of 60 used below is its 5 * 4 * 3 taps.
  const Kelm<float> img = random_image(3, 2, 2, 1, 21), K = random_image(5, 4, 3, 3, 22);
  for (bool bc : { false, true }) {
    const Kelm<float> res = img.get_correlate(K, bc, false);
    EXPECT_EQ(res.spectrum, 3u);
    EXPECT_LT(relative_error(res, brute_force(img, K, bc, false, false), 60), 1e-6) << bc;
  }
  // A one-channel kernel on every channel of a three-channel image.
  const Kelm<float> rgb = random_image(10, 7, 1, 3, 23), K1 = random_image(3, 3, 1, 1, 24);
  const Kelm<float> r3 = rgb.get_correlate(K1, true, false);
  ASSERT_EQ(r3.spectrum, 3u);
  for (unsigned int c = 0; c < 3; ++c) {
    // Filtering one channel alone must give the same bits as filtering all three together, which
    // shows that channels do not leak into each other.
    const Kelm<float> one = rgb.get_shared_channels(c, c).get_correlate(K1, true, false);
    EXPECT_TRUE(identical(r3.get_shared_channels(c, c), one)) << c;
  }
}

TEST(Correlation, TwoTapRowsAndPlacement) {
  Kelm<float> row(4, 1, 1, 1);
  const float I[4] = { 1, 2, 4, 8 };
  for (int x = 0; x < 4; ++x) row[x] = I[x];
  Kelm<float> K(2, 1, 1, 1);
  K[0] = 10; K[1] = 100;  // (a, b)
  // Correlation: a*I(x) + b*I(x+1); convolution: a*I(x) + b*I(x-1).
  const float corr_edge[4] = { 210, 420, 840, 880 }, corr_zero[4] = { 210, 420, 840, 80 };
  // The border rule matters at one end only, since m1 is 0 for two taps. Correlation at x = 3
  // gives 80 + 800 = 880 with edge borders and 80 with zeros; convolution at x = 0 gives 10 + 100
  // = 110 or 10.
  const float conv_edge[4] = { 110, 120, 240, 480 }, conv_zero[4] = { 10, 120, 240, 480 };
  const Kelm<float> a = row.get_correlate(K, true), b = row.get_correlate(K, false);
  const Kelm<float> c = row.get_convolve(K, true), d = row.get_convolve(K, false);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(a[x], corr_edge[x]) << x;
    EXPECT_EQ(b[x], corr_zero[x]) << x;
    EXPECT_EQ(c[x], conv_edge[x]) << x;
    EXPECT_EQ(d[x], conv_zero[x]) << x;
  }
  // 2x2x2 kernel on one slice: both kernel slices meet the slice with
  // nearest-edge borders, only the first with zero borders.
  const Kelm<float> slice = random_image(5, 4, 1, 1, 31), K3 = random_image(2, 2, 2, 1, 32);
  // A slice holds four values, so k + 4 is the same place in the second slice. With edge borders
  // both kernel slices read the same pixels, and their weights can be added beforehand. That
  // changes the rounding, hence a tolerance below instead of equality.
  Kelm<float> K3a(K3), K3b(K3);
  for (unsigned int k = 0; k < 4; ++k) { K3a[k] += K3[k + 4]; K3b[k + 4] = 0; }
  EXPECT_LT(max_difference(slice.get_correlate(K3, true), slice.get_correlate(K3a.get_shared_slices(0, 0), true)), 1e-6);
  EXPECT_LT(max_difference(slice.get_correlate(K3, false), slice.get_correlate(K3b.get_shared_slices(0, 0), false)), 1e-6);
}

TEST(Correlation, OneByOneAndNormalisation) {
  Kelm<float> img = random_image(6, 5, 1, 2, 41);
  img(2, 2, 0, 0) = 0;
  Kelm<float> k(1, 1, 1, 1, -3.0f);
  const Kelm<float> m = img.get_correlate(k, true, false);
  for (unsigned int i = 0; i < img.size(); ++i) EXPECT_EQ(m[i], img[i] * -3.0f);
  // Normalised: the sign of the product (up to rounding), exactly 0 where
  // the product is 0.
  const Kelm<float> n = img.get_correlate(k, true, true);
  // With one tap the quotient is -3v / (3|v|), so only the sign is left: -1 for positive pixels
  // and 1 for negative ones. The pixel set to 0 above makes sure the zero branch is reached.
  for (unsigned int i = 0; i < img.size(); ++i) {
    if (img[i] == 0) EXPECT_EQ(n[i], 0.0f) << i;
    else EXPECT_NEAR(n[i], img[i] > 0 ? -1.0f : 1.0f, 1e-6) << i;
  }
  Kelm<float> zero(1, 1, 1, 1, 0.0f);
  const Kelm<float> z = img.get_correlate(zero, true, true);
  for (unsigned int i = 0; i < z.size(); ++i) EXPECT_EQ(z[i], 0.0f);
  // A kernel equal to a neighbourhood gives 1 there; an all-zero kernel
  // and an all-zero neighbourhood give 0.
  Kelm<float> patch = img.get_crop(1, 1, 0, 0, 3, 3, 0, 0);
  // The patch spans x and y from 1 to 3, exactly the window centred on (2, 2). There the sum of
  // products equals both energies, so the quotient is 1 up to rounding.
  const Kelm<float> one = img.get_correlate(patch, true, true);
  EXPECT_NEAR(one(2, 2, 0, 0), 1.0f, 1e-6);
  Kelm<float> zeros(8, 8, 1, 1, 0.0f);
  const Kelm<float> zz = zeros.get_correlate(patch, false, true);
  for (unsigned int i = 0; i < zz.size(); ++i) EXPECT_EQ(zz[i], 0.0f);
  Kelm<float> k3(3, 3, 1, 1, 0.0f);
  const Kelm<float> z3 = img.get_correlate(k3, false, true);
  for (unsigned int i = 0; i < z3.size(); ++i) EXPECT_EQ(z3[i], 0.0f);
}

TEST(Correlation, EmptyArgumentsAndInPlaceForms) {
  const Kelm<float> img = random_image(7, 6, 1, 1, 51);
  const Kelm<float> none;
  EXPECT_TRUE(identical(img.get_correlate(none), img));
  EXPECT_TRUE(identical(img.get_convolve(none), img));
  EXPECT_TRUE(none.get_correlate(img).is_empty());
  Kelm<float> a(img);
  EXPECT_TRUE(identical(a.correlate(none), img));
  EXPECT_TRUE(identical(a.convolve(none), img));
  // Three kernel channels on a one-channel image force the in-place forms to replace the buffer by
  // one three times as large, not just overwrite it.
  const Kelm<float> K = random_image(3, 3, 1, 3, 52);
  Kelm<float> b(img), c(img);
  b.correlate(K, false, false);
  EXPECT_TRUE(identical(b, img.get_correlate(K, false, false)));
  EXPECT_EQ(b.spectrum, 3u);
  c.convolve(K, true, true);
  EXPECT_TRUE(identical(c, img.get_convolve(K, true, true)));
}

TEST(Correlation, ZeroBordersOnLargeImages) {
  // Above 9,000,000 pixels the outside still reads as 0.
  Kelm<float> img(3001, 3000, 1, 1, 1.0f);
  // The image has 3001 * 3000 = 9,003,000 pixels, just past the limit. With all weights and pixels
  // 1, each result counts the taps that fall inside: 2 * 2 at a corner, 2 * 3 on an edge, 9 in the
  // interior.
  Kelm<float> K(3, 3, 1, 1, 1.0f);
  const Kelm<float> r = img.get_correlate(K, false, false);
  EXPECT_EQ(r(0, 0), 4.0f);
  EXPECT_EQ(r(1500, 0), 6.0f);
  EXPECT_EQ(r(3000, 2999), 4.0f);
  EXPECT_EQ(r(1500, 1500), 9.0f);
  const Kelm<float> e = img.get_correlate(K, true, false);
  EXPECT_EQ(e(0, 0), 9.0f);
}

TEST(Correlation, AbortLeavesTheImageUnchanged) {
  const Kelm<float> img = random_image(40, 30, 1, 2, 61), K = random_image(5, 5, 1, 1, 62);
  kelm::set_abort_flag_reader(test_abort_reader);
  // The flag is raised before any filter starts, so each call has to throw. EXPECT_THROW records a
  // failure and goes on, so the two resetting lines below are still reached and later tests do not
  // inherit the flag.
  test_abort_flag = true;
  Kelm<float> a(img), b(img);
  EXPECT_THROW(a.correlate(K, true, false), KelmAbortException);
  EXPECT_THROW(b.convolve(K, false, true), KelmAbortException);
  EXPECT_THROW(img.get_correlate(K), KelmAbortException);
  test_abort_flag = false;
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_TRUE(identical(a, img));
  EXPECT_TRUE(identical(b, img));
}
