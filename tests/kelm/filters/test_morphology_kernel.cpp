// Dilation and erosion by a kernel image against a pixel-by-pixel reference
// (binary and real modes, both borders, odd and even extents, kernels larger
// than the image, 3D, channel pairing, NaN and signed zeros), against the box
// morphology for flat boxes, and the rules on empty and all-zero kernels,
// in-place forms and cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

const float nan_value = std::numeric_limits<float>::quiet_NaN();

// Every pixel on its own: the candidates of every kernel position in kernel
// order, each image value read with the boundary rule; the running value
// moves only to a strictly better candidate. A binary kernel without any
// value other than 0 gives a copy (dilation) or zeros (erosion).
Kelm<float> reference(const Kelm<float>& img, const Kelm<float>& K, bool neumann, bool real, bool dilation) {
  bool has_set = false;
  for (std::uint64_t n = 0; n < K.size(); ++n) has_set = has_set || K[n] != 0;
  if (!real && !has_set) return dilation ? img : Kelm<float>(img.width, img.height, img.depth, img.spectrum, 0.0f);
  const unsigned int S = std::max(img.spectrum, K.spectrum);
  Kelm<float> res(img.width, img.height, img.depth, S);
  const std::int64_t w = img.width, h = img.height, d = img.depth;
  const std::int64_t m[3] = { K.width - K.width / 2 - 1, K.height - K.height / 2 - 1, K.depth - K.depth / 2 - 1 };
  for (unsigned int c = 0; c < S; ++c)
    for (std::int64_t z = 0; z < d; ++z)
      for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
          float a = dilation ? -FLT_MAX : FLT_MAX;
          for (std::int64_t l = 0; l < K.depth; ++l)
            for (std::int64_t j = 0; j < K.height; ++j)
              for (std::int64_t i = 0; i < K.width; ++i) {
                const float k = K(i, j, l, c % K.spectrum);
                if (!real && k == 0) continue;
                std::int64_t p[3] = { x + i - m[0], y + j - m[1], z + l - m[2] };
                if (dilation) p[0] = x + m[0] - i, p[1] = y + m[1] - j, p[2] = z + m[2] - l;
                const std::int64_t n[3] = { w, h, d };
                bool outside = false;
                for (int a = 0; a < 3; ++a)
                  if (p[a] < 0 || p[a] >= n[a]) {
                    outside = true;
                    p[a] = p[a] < 0 ? 0 : n[a] - 1;
                  }
                const float v = outside && !neumann ? 0.0f : img(p[0], p[1], p[2], c % img.spectrum);
                const float candidate = !real ? v : dilation ? v + k : v - k;
                if (dilation ? candidate > a : candidate < a) a = candidate;
              }
          res(x, y, z, c) = a;
        }
  return res;
}

// A kernel of random values with about a third set to 0 (binary mode sees
// a random set).
Kelm<float> random_kernel(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::uint32_t seed) {
  Kelm<float> k = random_image(w, h, d, s, seed, -2, 2);
  for (std::uint64_t n = 0; n < k.size(); ++n)
    if (k[n] < -0.7f) k[n] = 0;
  return k;
}

Kelm<float> row(std::initializer_list<float> values) {
  Kelm<float> r(static_cast<unsigned int>(values.size()), 1, 1, 1);
  unsigned int k = 0;
  for (float v : values) r[k++] = v;
  return r;
}

std::atomic<bool> test_abort_flag(false);
std::atomic<bool>* test_abort_reader() { return &test_abort_flag; }

}  // namespace

TEST(KernelMorphology, AgainstPixelReference) {
  // Widths long enough for every column path (vector groups, single
  // vectors, single values, border columns).
  Kelm<float> flat = random_image(47, 9, 1, 2, 21), deep = random_image(45, 6, 5, 1, 22);
  // NaN and signed zeros: NaN never wins; which zero wins follows the
  // kernel order.
  flat(20, 4, 0, 0) = nan_value;
  flat(21, 4, 0, 1) = nan_value;
  flat(10, 2, 0, 0) = 0.0f;
  flat(11, 2, 0, 0) = -0.0f;
  flat(12, 3, 0, 1) = -0.0f;
  deep(5, 3, 2, 0) = nan_value;
  // Values 0, -0 and +-1 only: most extrema are zeros of either sign.
  Kelm<float> zeros = random_image(45, 7, 1, 1, 23, 0, 4);
  for (float& v : zeros) v = v < 1 ? 0.0f : v < 2 ? -0.0f : v < 3 ? -1.0f : 1.0f;
  const struct {
    const Kelm<float>& img;
    unsigned int kw, kh, kd, ks;
  } cases[] = {
      { flat, 1, 1, 1, 1 }, { flat, 2, 1, 1, 1 }, { flat, 3, 3, 1, 1 }, { flat, 4, 4, 1, 1 },
      { flat, 5, 5, 1, 1 }, { flat, 6, 3, 1, 3 }, { flat, 7, 2, 1, 1 }, { flat, 60, 3, 1, 1 },
      { flat, 3, 12, 1, 2 }, { flat, 2, 2, 2, 1 }, { deep, 3, 3, 3, 1 }, { deep, 4, 2, 3, 2 },
      { deep, 2, 7, 6, 1 }, { zeros, 3, 3, 1, 1 }, { zeros, 4, 2, 1, 1 },
  };
  unsigned int seed = 300;
  for_each_kernel_form([&] {
    for (const auto& t : cases) {
      Kelm<float> K = random_kernel(t.kw, t.kh, t.kd, t.ks, ++seed);
      if (K.size() > 3) K[K.size() / 2] = nan_value;  // a NaN kernel value belongs to the set
      if (K.size() > 4) K[1] = -0.0f;                 // -0 does not
      if (&t.img == &zeros)  // zeros of either sign in the kernel too
        for (float& k : K) k = k < -1 ? -0.0f : k < 0 ? 0.0f : k < 1 ? 1.0f : -1.0f;
      for (const bool dilation : { true, false })
        for (const bool neumann : { true, false })
          for (const bool real : { false, true }) {
            SCOPED_TRACE(testing::Message() << t.kw << "x" << t.kh << "x" << t.kd << "x" << t.ks << " on "
                                            << t.img.width << "x" << t.img.height << "x" << t.img.depth << "x"
                                            << t.img.spectrum << (dilation ? " dilate" : " erode")
                                            << (neumann ? " neumann" : " dirichlet") << (real ? " real" : " binary"));
            const Kelm<float> r = dilation ? t.img.get_dilate(K, neumann, real) : t.img.get_erode(K, neumann, real);
            EXPECT_TRUE(identical(r, reference(t.img, K, neumann, real, dilation)));
          }
    }
  });
}

TEST(KernelMorphology, HandWorkedRows) {
  const Kelm<float> I = row({ 3, -1, 4, 1, -5 });
  const Kelm<float> pair = row({ 1, 1 });
  // Dilation pairs index 1 with x - 1, erosion with x + 1.
  EXPECT_TRUE(identical(I.get_dilate(pair, true, false), row({ 3, 3, 4, 4, 1 })));
  EXPECT_TRUE(identical(I.get_dilate(pair, false, false), row({ 3, 3, 4, 4, 1 })));
  EXPECT_TRUE(identical(I.get_erode(pair, true, false), row({ -1, -1, 1, -5, -5 })));
  EXPECT_TRUE(identical(I.get_erode(pair, false, false), row({ -1, -1, 1, -5, -5 })));
  // Zero borders offer 0 at the ends: x = -1 for dilation, x = 5 for erosion.
  const Kelm<float> N = row({ -3, -1, -4 }), P = row({ 3, 1, 4 });
  EXPECT_TRUE(identical(N.get_dilate(pair, false, false), row({ 0, -1, -1 })));
  EXPECT_TRUE(identical(N.get_dilate(pair, true, false), row({ -3, -1, -1 })));
  EXPECT_TRUE(identical(P.get_erode(pair, false, false), row({ 1, 1, 0 })));
  EXPECT_TRUE(identical(P.get_erode(pair, true, false), row({ 1, 1, 4 })));
  // Real mode adds the kernel along the point-reflected window (dilation)
  // and subtracts it along the direct one (erosion): kernel (a, b, c) at x
  // meets x + 1, x, x - 1 for dilation and x - 1, x, x + 1 for erosion.
  const Kelm<float> abc = row({ 10, 20, 30 });
  // Dilation at x = 2: max(1 + 10, 4 + 20, -1 + 30) = 29.
  EXPECT_TRUE(identical(I.get_dilate(abc, true, true), row({ 33, 33, 29, 34, 31 })));
  // Erosion at x = 2: min(-1 - 10, 4 - 20, 1 - 30) = -29.
  EXPECT_TRUE(identical(I.get_erode(abc, true, true), row({ -31, -26, -29, -35, -35 })));
  // Outside reads 0 with zero borders: at x = 0 the dilation sees 0 + 30,
  // at x = 4 the erosion 0 - 30.
  EXPECT_TRUE(identical(I.get_dilate(abc, false, true), row({ 30, 33, 29, 34, 31 })));
  EXPECT_TRUE(identical(I.get_erode(abc, false, true), row({ -31, -26, -29, -35, -30 })));
  // 1x1 kernels: v added or subtracted in real mode, no change in binary mode.
  EXPECT_TRUE(identical(I.get_dilate(row({ 2 }), true, true), row({ 5, 1, 6, 3, -3 })));
  EXPECT_TRUE(identical(I.get_erode(row({ 2 }), false, true), row({ 1, -3, 2, -1, -7 })));
  EXPECT_TRUE(identical(I.get_erode(row({ 0 }), false, true), I));
  EXPECT_TRUE(identical(I.get_dilate(row({ 5 }), false, false), I));
}

TEST(KernelMorphology, FlatBoxesMatchTheBoxMorphology) {
  // A kernel of ones (binary) or zeros (real) with nearest-edge borders is
  // the box morphology, even extents placed alike.
  const Kelm<float> img = random_image(37, 11, 7, 2, 41);
  for_each_kernel_form([&] {
    const unsigned int boxes[][3] = { { 3, 3, 1 }, { 4, 2, 3 }, { 5, 1, 2 }, { 2, 6, 1 } };
    for (const auto& s : boxes) {
      SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << "x" << s[2]);
      Kelm<float> d(img), e(img);
      d.dilate(s[0], s[1], s[2]);
      e.erode(s[0], s[1], s[2]);
      const Kelm<float> ones(s[0], s[1], s[2], 1, 1.0f), zeros(s[0], s[1], s[2], 1, 0.0f);
      EXPECT_TRUE(identical(img.get_dilate(ones, true, false), d));
      EXPECT_TRUE(identical(img.get_dilate(zeros, true, true), d));
      EXPECT_TRUE(identical(img.get_erode(ones, true, false), e));
      EXPECT_TRUE(identical(img.get_erode(zeros, true, true), e));
    }
  });
}

TEST(KernelMorphology, ZeroBordersAtTheImageEdge) {
  // Negative values dilated, positive values eroded, by a 3x3 set: the
  // outside's 0 wins along the border; inside, the plain 3x3 extremum.
  const Kelm<float> neg = random_image(20, 12, 1, 1, 51, -9, -1), pos = random_image(20, 12, 1, 1, 52, 1, 9);
  const Kelm<float> ones(3, 3, 1, 1, 1.0f);
  const Kelm<float> d = neg.get_dilate(ones, false, false), e = pos.get_erode(ones, false, false);
  Kelm<float> d_box(neg), e_box(pos);
  d_box.dilate(3, 3, 1);
  e_box.erode(3, 3, 1);
  for (unsigned int y = 0; y < 12; ++y)
    for (unsigned int x = 0; x < 20; ++x) {
      const bool edge = x == 0 || y == 0 || x == 19 || y == 11;
      EXPECT_EQ(d(x, y), edge ? 0.0f : d_box(x, y)) << x << "," << y;
      EXPECT_EQ(e(x, y), edge ? 0.0f : e_box(x, y)) << x << "," << y;
    }
  // Nearest-edge borders stay within the image's range.
  EXPECT_LT(neg.get_dilate(ones, true, false).max(), 0.0f);
  EXPECT_GT(pos.get_erode(ones, true, false).min(), 0.0f);
}

TEST(KernelMorphology, EmptyAndAllZeroKernelsAndStartValues) {
  const Kelm<float> img = random_image(9, 5, 1, 2, 61);
  // Empty kernel or image: a copy; the in-place forms change nothing.
  EXPECT_TRUE(identical(img.get_dilate(Kelm<float>()), img));
  EXPECT_TRUE(identical(img.get_erode(Kelm<float>(), false, true), img));
  EXPECT_TRUE(Kelm<float>().get_dilate(img).is_empty());
  Kelm<float> a(img);
  a.erode(Kelm<float>(), false, true);
  EXPECT_TRUE(identical(a, img));
  // Binary mode, all-zero kernel (of any channel count): dilation copies,
  // erosion gives zeros of the image's sizes.
  const Kelm<float> none(3, 3, 1, 3, 0.0f);
  EXPECT_TRUE(identical(img.get_dilate(none, false, false), img));
  EXPECT_TRUE(identical(img.get_erode(none, true, false), Kelm<float>(9, 5, 1, 2, 0.0f)));
  // Only one channel all zero: its result channels hold the start value.
  Kelm<float> K(3, 3, 1, 3, 0.0f);
  K(1, 1, 0, 0) = 1;
  K(0, 2, 0, 2) = nan_value;
  for (const bool dilation : { true, false }) {
    const Kelm<float> r = dilation ? img.get_dilate(K, true, false) : img.get_erode(K, true, false);
    ASSERT_EQ(r.spectrum, 3U);
    for (unsigned int y = 0; y < 5; ++y)
      for (unsigned int x = 0; x < 9; ++x) {
        EXPECT_EQ(r(x, y, 0, 0), img(x, y, 0, 0));
        EXPECT_EQ(r(x, y, 0, 1), dilation ? -FLT_MAX : FLT_MAX);
        // The set of channel 2 is kernel position (0, 2): it meets (x + 1,
        // y - 1) for dilation, (x - 1, y + 1) for erosion, clamped.
        const unsigned int xx = dilation ? std::min(x + 1, 8u) : (x ? x - 1 : 0),
                           yy = dilation ? (y ? y - 1 : 0) : std::min(y + 1, 4u);
        EXPECT_EQ(r(x, y, 0, 2), img(xx, yy, 0, 0));
      }
  }
  // A pixel whose candidates are all NaN keeps the start value.
  Kelm<float> holes(4, 1, 1, 1, nan_value);
  holes(3, 0) = 7;
  const Kelm<float> d = holes.get_dilate(row({ 1, 1 }), true, false);
  EXPECT_EQ(d(0, 0), -FLT_MAX);
  EXPECT_EQ(d(3, 0), 7.0f);
  const Kelm<float> e = holes.get_erode(row({ 0, 0 }), true, true);
  EXPECT_EQ(e(1, 0), FLT_MAX);
  EXPECT_EQ(e(2, 0), 7.0f);
}

TEST(KernelMorphology, InPlaceFormsAndChannels) {
  const Kelm<float> img = random_image(12, 8, 1, 1, 71), K = random_kernel(3, 2, 1, 3, 72);
  Kelm<float> a(img), b(img);
  EXPECT_EQ(&a.dilate(K, false, true), &a);
  b.erode(K, true, false);
  ASSERT_EQ(a.spectrum, 3U);
  EXPECT_TRUE(identical(a, img.get_dilate(K, false, true)));
  EXPECT_TRUE(identical(b, img.get_erode(K, true, false)));
  // A shared channel view is changed in place in its owner's buffer.
  Kelm<float> owner = random_image(12, 8, 1, 2, 73);
  const Kelm<float> before(owner), one = random_kernel(3, 3, 1, 1, 74);
  owner.get_shared_channels(1, 1).erode(one, false, false);
  EXPECT_TRUE(identical(owner.get_shared_channels(0, 0), before.get_shared_channels(0, 0)));
  EXPECT_TRUE(identical(owner.get_shared_channels(1, 1),
                        before.get_shared_channels(1, 1).get_erode(one, false, false)));
  // The kernel may be the image itself.
  Kelm<float> self(img);
  self.dilate(self, true, true);
  EXPECT_TRUE(identical(self, img.get_dilate(img, true, true)));
}

TEST(KernelMorphology, AbortLeavesTheImageUnchanged) {
  const Kelm<float> img = random_image(40, 30, 1, 2, 81), K = random_kernel(5, 5, 1, 1, 82);
  kelm::set_abort_flag_reader(test_abort_reader);
  test_abort_flag = true;
  Kelm<float> a(img), b(img);
  EXPECT_THROW(a.dilate(K, true, false), KelmAbortException);
  EXPECT_THROW(b.erode(K, false, true), KelmAbortException);
  EXPECT_THROW(img.get_erode(K), KelmAbortException);
  test_abort_flag = false;
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_TRUE(identical(a, img));
  EXPECT_TRUE(identical(b, img));
}
