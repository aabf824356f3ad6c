// The Hessian (exact on quadratic images, against clamped stencils for the
// fast and the general paths, axis strings and their errors) and the
// structure and diffusion tensor fields (channel layouts, both difference
// schemes, step edges and their eigen-structure, the exponent rules).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "tests/kelm/filters/helpers.h"

using namespace kelm_library;
using namespace filters_test;

namespace {

// One second derivative by its stencil, pixel by pixel; pair is two
// lower-case letters in increasing order.
Kelm<float> reference_pair(const Kelm<float>& img, const std::string& pair) {
  Kelm<float> res(img.width, img.height, img.depth, img.spectrum);
  for (int c = 0; c < static_cast<int>(img.spectrum); ++c)
    for (int z = 0; z < static_cast<int>(img.depth); ++z)
      for (int y = 0; y < static_cast<int>(img.height); ++y)
        for (int x = 0; x < static_cast<int>(img.width); ++x) {
          auto I = [&](int dx, int dy, int dz) { return clamped_at(img, x + dx, y + dy, z + dz, c); };
          float v = 0;
          if (pair == "xx") v = I(-1, 0, 0) + I(1, 0, 0) - 2 * I(0, 0, 0);
          else if (pair == "yy") v = I(0, -1, 0) + I(0, 1, 0) - 2 * I(0, 0, 0);
          else if (pair == "zz") v = I(0, 0, -1) + I(0, 0, 1) - 2 * I(0, 0, 0);
          else if (pair == "xy") v = (I(-1, -1, 0) + I(1, 1, 0) - I(-1, 1, 0) - I(1, -1, 0)) * 0.25f;
          else if (pair == "xz") v = (I(-1, 0, -1) + I(1, 0, 1) - I(-1, 0, 1) - I(1, 0, -1)) * 0.25f;
          else if (pair == "yz") v = (I(0, -1, -1) + I(0, 1, 1) - I(0, -1, 1) - I(0, 1, -1)) * 0.25f;
          res(x, y, z, c) = v;
        }
  return res;
}

std::string hessian_error(const Kelm<float>& img, const char* axes) {
  const kelm::Exception_mode_scope quiet(0);
  try {
    img.get_hessian(axes);
  } catch (const KelmArgumentException& e) {
    return e.what();
  }
  return "no error";
}

// The structure tensors by their definition: per pixel, the sum over the
// channels of the products of the differences.
Kelm<float> reference_tensors(const Kelm<float>& img, bool fb) {
  const bool is_3d = img.depth > 1;
  Kelm<float> res(img.width, img.height, img.depth, is_3d ? 6 : 3, 0.0f);
  for (int c = 0; c < static_cast<int>(img.spectrum); ++c)
    for (int z = 0; z < static_cast<int>(img.depth); ++z)
      for (int y = 0; y < static_cast<int>(img.height); ++y)
        for (int x = 0; x < static_cast<int>(img.width); ++x) {
          auto I = [&](int dx, int dy, int dz) { return clamped_at(img, x + dx, y + dy, z + dz, c); };
          const float i0 = I(0, 0, 0);
          const float f[3] = { I(1, 0, 0) - i0, I(0, 1, 0) - i0, I(0, 0, 1) - i0 };
          const float b[3] = { i0 - I(-1, 0, 0), i0 - I(0, -1, 0), i0 - I(0, 0, -1) };
          const float g[3] = { (I(1, 0, 0) - I(-1, 0, 0)) * 0.5f, (I(0, 1, 0) - I(0, -1, 0)) * 0.5f,
                               (I(0, 0, 1) - I(0, 0, -1)) * 0.5f };
          // Channel order of the upper triangle.
          const int n = is_3d ? 3 : 2;
          int k = 0;
          for (int p = 0; p < n; ++p)
            for (int q = p; q < n; ++q, ++k) {
              float v;
              if (!fb) v = g[p] * g[q];
              else if (p == q) v = (f[p] * f[p] + b[p] * b[p]) * 0.5f;
              else v = (f[p] * f[q] + f[p] * b[q] + b[p] * f[q] + b[p] * b[q]) * 0.25f;
              res(x, y, z, k) += v;
            }
        }
  return res;
}

// 0 before column k, 255 from it on (rows instead of columns when along_x
// is false).
Kelm<float> step_image(unsigned int w, unsigned int h, unsigned int d, unsigned int k, bool along_x = true) {
  Kelm<float> img(w, h, d, 1);
  for (unsigned int z = 0; z < d; ++z)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x) img(x, y, z) = (along_x ? x : y) >= k ? 255.0f : 0.0f;
  return img;
}

}  // namespace

TEST(Hessian, ExactOnQuadraticImages) {
  // x*x + 3*x*y: xx = 2, xy = 3, yy = 0 wherever no neighbour is clamped.
  Kelm<float> flat(7, 6, 1, 1);
  for (unsigned int y = 0; y < 6; ++y)
    for (unsigned int x = 0; x < 7; ++x) flat(x, y) = static_cast<float>(x * x + 3 * x * y);
  const KelmList<float> h2 = flat.get_hessian(nullptr);
  ASSERT_EQ(h2.size(), 3u);
  for (unsigned int y = 1; y < 5; ++y)
    for (unsigned int x = 1; x < 6; ++x) {
      EXPECT_EQ(h2[0](x, y), 2) << x << "," << y;
      EXPECT_EQ(h2[1](x, y), 3) << x << "," << y;
      EXPECT_EQ(h2[2](x, y), 0) << x << "," << y;
    }
  // At x = 0 the left neighbour is the pixel itself: xx = I(1) - I(0) =
  // 1 + 3y; xy reads clamped columns and rows: at (0, 0), (I(1,1) - I(0,1) -
  // I(1,0) + I(0,0)) / 4 = (4 - 0 - 1 + 0) / 4.
  EXPECT_EQ(h2[0](0, 2), 7);
  EXPECT_EQ(h2[1](0, 0), 0.75f);
  EXPECT_EQ(h2[0](6, 0), -11);  // I(5) - I(6) at y = 0

  // x*x + 3*x*y + 2*x*z - y*z + z*z / 2 in a volume: all six pairs.
  Kelm<float> volume(6, 5, 5, 2);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int z = 0; z < 5; ++z)
      for (unsigned int y = 0; y < 5; ++y)
        for (unsigned int x = 0; x < 6; ++x) {
          const float fx = x, fy = y, fz = z;
          volume(x, y, z, c) = fx * fx + 3 * fx * fy + 2 * fx * fz - fy * fz + fz * fz / 2 + c;
        }
  const KelmList<float> h3 = volume.get_hessian(nullptr);
  ASSERT_EQ(h3.size(), 6u);
  const float expected[6] = { 2, 3, 2, 0, -1, 1 };  // xx, xy, xz, yy, yz, zz
  for (unsigned int k = 0; k < 6; ++k)
    for (unsigned int c = 0; c < 2; ++c)
      for (unsigned int z = 1; z < 4; ++z)
        for (unsigned int y = 1; y < 4; ++y)
          for (unsigned int x = 1; x < 5; ++x) ASSERT_EQ(h3[k](x, y, z, c), expected[k]) << k;
}

TEST(Hessian, FastAndGeneralPathsMatchTheStencils) {
  const Kelm<float> flat = random_image(6, 5, 1, 2, 51), volume = random_image(5, 4, 4, 2, 52);
  const Kelm<float> untouched(volume);
  struct axes_case {
    const char* axes;
    std::vector<std::string> pairs;
  };
  const axes_case cases[] = {
    { nullptr, {} },  // the default of the image's depth
    { "xxxyyy", { "xx", "xy", "yy" } },
    { "XXxYyy", { "xx", "xy", "yy" } },
    { "xxxyxzyyyzzz", { "xx", "xy", "xz", "yy", "yz", "zz" } },
    { "XXXYXZYYYZZZ", { "xx", "xy", "xz", "yy", "yz", "zz" } },
    { "yxzxzyxyzz", { "xy", "xz", "yz", "xy", "zz" } },
    { "yyxx", { "yy", "xx" } },
    { "xz", { "xz" } },
  };
  for (const Kelm<float>* img : { &flat, &volume }) {
    for (const axes_case& ac : cases) {
      SCOPED_TRACE(ac.axes ? ac.axes : "null");
      std::vector<std::string> pairs = ac.pairs;
      if (!ac.axes)
        pairs = img->depth > 1 ? std::vector<std::string>{ "xx", "xy", "xz", "yy", "yz", "zz" }
                               : std::vector<std::string>{ "xx", "xy", "yy" };
      const KelmList<float> h = img->get_hessian(ac.axes);
      ASSERT_EQ(h.size(), pairs.size());
      for (unsigned int k = 0; k < h.size(); ++k) EXPECT_TRUE(identical(h[k], reference_pair(*img, pairs[k]))) << k;
    }
  }
  EXPECT_TRUE(identical(volume, untouched));

  // On a flat image every z neighbour is the pixel itself.
  Kelm<float> small(5, 4, 1, 1);
  for (unsigned int k = 0; k < small.size(); ++k) small[k] = static_cast<float>((k * 7) % 11);
  const Kelm<float> zero(5, 4, 1, 1, 0.0f);
  for (const char* axes : { "xz", "zy", "zz" }) EXPECT_TRUE(identical(small.get_hessian(axes)[0], zero)) << axes;
  const KelmList<float> all = small.get_hessian("xxxyxzyyyzzz");
  for (unsigned int k : { 2u, 4u, 5u }) EXPECT_TRUE(identical(all[k], zero)) << k;
}

TEST(Hessian, RampAndInvalidAxes) {
  Kelm<float> ramp(6, 4, 1, 1);
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 6; ++x) ramp(x, y) = static_cast<float>(x);
  const KelmList<float> h = ramp.get_hessian(nullptr);
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 6; ++x) {
      EXPECT_EQ(h[0](x, y), x == 0 ? 1 : x == 5 ? -1 : 0) << x;
      EXPECT_EQ(h[1](x, y), 0);
      EXPECT_EQ(h[2](x, y), 0);
    }

  const Kelm<float> img = random_image(4, 4, 1, 1, 61);
  // Upper case only for the whole default strings; the pairs are checked
  // one by one after the earlier ones are computed.
  for (const char* axes : { "xxx", "xa", "XX", "xxqq", "xYyy" })
    EXPECT_NE(hessian_error(img, axes).find(std::string("get_hessian(): Invalid specified axes '") + axes + "'."),
              std::string::npos)
        << axes;
  EXPECT_EQ(img.get_hessian("").size(), 0u);
  const KelmList<float> e = Kelm<float>().get_hessian("xyzz");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(e[0].is_empty() && e[1].is_empty());
}

TEST(StructureTensors, LayoutAndBothSchemes) {
  const Kelm<float> flat = random_image(6, 5, 1, 3, 71), volume = random_image(5, 4, 3, 2, 72);
  for (bool fb : { false, true }) {
    SCOPED_TRACE(fb);
    const Kelm<float> t2 = flat.get_structure_tensors(fb), t3 = volume.get_structure_tensors(fb);
    EXPECT_EQ(t2.spectrum, 3u);
    EXPECT_EQ(t3.spectrum, 6u);
    EXPECT_TRUE(identical(t2, reference_tensors(flat, fb)));
    EXPECT_TRUE(identical(t3, reference_tensors(volume, fb)));
    Kelm<float> in_place(volume);
    EXPECT_TRUE(identical(in_place.structure_tensors(fb), t3));
  }
  // A single-channel volume of depth 2 still gives six channels.
  EXPECT_EQ(random_image(3, 3, 2, 1, 73).get_structure_tensors().spectrum, 6u);
  EXPECT_TRUE(Kelm<float>().get_structure_tensors().is_empty());
  EXPECT_TRUE(identical(Kelm<float>(4, 3, 1, 2, 5.0f).get_structure_tensors(), Kelm<float>(4, 3, 1, 3, 0.0f)));
}

TEST(StructureTensors, StepEdgeAndSumOverChannels) {
  const Kelm<float> step = step_image(7, 4, 1, 3);
  const Kelm<float> centred = step.get_structure_tensors(false), fb = step.get_structure_tensors(true);
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 7; ++x) {
      const bool edge = x == 2 || x == 3;
      EXPECT_EQ(centred(x, y, 0, 0), edge ? 16256.25f : 0) << x;
      EXPECT_EQ(fb(x, y, 0, 0), edge ? 32512.5f : 0) << x;
      for (unsigned int c : { 1u, 2u }) {
        EXPECT_EQ(centred(x, y, 0, c), 0);
        EXPECT_EQ(fb(x, y, 0, c), 0);
      }
    }
  // Three equal channels: three times one channel's tensors.
  const Kelm<float> one = random_image(5, 4, 1, 1, 81);
  Kelm<float> rgb(5, 4, 1, 3);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int k = 0; k < 20; ++k) rgb[c * 20 + k] = one[k];
  const Kelm<float> t1 = one.get_structure_tensors(), t3 = rgb.get_structure_tensors();
  for (unsigned int k = 0; k < t1.size(); ++k) EXPECT_EQ(t3[k], 3 * t1[k]) << k;

  // A diagonal edge: the leading eigenvector is across it, the other
  // eigenvalue 0.
  Kelm<float> diagonal(8, 8, 1, 1);
  for (unsigned int y = 0; y < 8; ++y)
    for (unsigned int x = 0; x < 8; ++x) diagonal(x, y) = x + y >= 8 ? 100.0f : 0.0f;
  Kelm<float> val, vec;
  diagonal.get_structure_tensors().get_tensor_at(4, 4).symmetric_eigen(val, vec);
  EXPECT_NEAR(val[0], 2 * 50.0 * 50.0, 1e-2);
  EXPECT_NEAR(val[1], 0, 1e-2);
  EXPECT_NEAR(std::fabs(vec(0, 0)), std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(vec(0, 0), vec(0, 1), 1e-6);
}

TEST(DiffusionTensors, ConstantImagesGiveTheIdentity) {
  Kelm<float> flat(5, 4, 1, 2, 7.0f);
  flat.diffusion_tensors(0.7f, 0.6f, 0, 1.5f);
  EXPECT_TRUE(identical(flat, Kelm<float>(5, 4, 1, 3, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 })));
  Kelm<float> volume(3, 3, 3, 1, -2.0f);
  volume.diffusion_tensors(0.7f, 0.6f, 0, 0);
  ASSERT_EQ(volume.spectrum, 6u);
  const float id[6] = { 1, 0, 0, 1, 0, 1 };
  for (unsigned int c = 0; c < 6; ++c)
    for (unsigned int k = 0; k < 27; ++k) EXPECT_NEAR(volume[c * 27 + k], id[c], 1e-6) << c;
  Kelm<float> empty;
  EXPECT_TRUE(empty.diffusion_tensors(0.7f, 0.6f, 1, 1).is_empty());
}

TEST(DiffusionTensors, EdgesGetTheSmallWeightAcross) {
  // No blur: the step keeps its range 0..255 through the normalisation, the
  // tensors at the two edge columns are diag(127.5^2, 0), elsewhere 0.
  // The exponents as the single-precision arguments give them.
  const float p1 = 0.8f, p2 = p1 / (1.0000001f - 0.5f);
  const double s = 1 + 16256.25, w1 = std::pow(s, -static_cast<double>(p1)), w2 = std::pow(s, -static_cast<double>(p2));
  for (bool along_x : { true, false }) {
    SCOPED_TRACE(along_x);
    Kelm<float> t = step_image(7, 7, 1, 3, along_x);
    t.diffusion_tensors(0.8f, 0.5f, 0, 0);
    ASSERT_EQ(t.spectrum, 3u);
    for (unsigned int y = 0; y < 7; ++y)
      for (unsigned int x = 0; x < 7; ++x) {
        const unsigned int across = along_x ? x : y;
        const bool edge = across == 2 || across == 3;
        const double a = edge ? w2 : 1, b = edge ? w1 : 1;  // across, along
        EXPECT_NEAR(t(x, y, 0, 0), along_x ? a : b, 1e-5 * (along_x ? a : b)) << x << "," << y;
        EXPECT_EQ(t(x, y, 0, 1), 0);
        EXPECT_NEAR(t(x, y, 0, 2), along_x ? b : a, 1e-5 * (along_x ? b : a)) << x << "," << y;
      }
  }

  // A diagonal edge: (1, 1) is an eigenvector of weight w2, (1, -1) of w1.
  Kelm<float> diagonal(9, 9, 1, 1);
  for (unsigned int y = 0; y < 9; ++y)
    for (unsigned int x = 0; x < 9; ++x) diagonal(x, y) = x + y >= 9 ? 255.0f : 0.0f;
  diagonal.diffusion_tensors(1, 0.3f, 0, 0);
  const float q2 = 1 / (1.0000001f - 0.3f);
  const double sd = 1 + 2 * 127.5 * 127.5, v1 = 1 / sd, v2 = std::pow(sd, -static_cast<double>(q2));
  const double xx = diagonal(4, 4, 0, 0), xy = diagonal(4, 4, 0, 1), yy = diagonal(4, 4, 0, 2);
  EXPECT_LT(v2, v1 / 50);
  EXPECT_NEAR(xx + xy, v2, 1e-6 * v1);
  EXPECT_NEAR(xy + yy, v2, 1e-6 * v1);
  EXPECT_NEAR(xx - xy, v1, 1e-6 * v1);

  // A volume whose tensors are diag(127.5^2, 10^2, 0) at the edge columns
  // (a step along x in channel 0, a ramp along y in channel 1): the two
  // larger eigenvalues' directions get w1, the third w2.
  Kelm<float> volume(6, 4, 4, 2);
  for (unsigned int z = 0; z < 4; ++z)
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 6; ++x) {
        volume(x, y, z, 0) = x >= 3 ? 255.0f : 0.0f;
        volume(x, y, z, 1) = 10.0f * y;
      }
  volume.diffusion_tensors(0.8f, 0.5f, 0, 0);
  ASSERT_EQ(volume.spectrum, 6u);
  const double s3 = 1 + 16256.25 + 100, u1 = std::pow(s3, -static_cast<double>(p1)),
               u2 = std::pow(s3, -static_cast<double>(p2));
  const double diagonal_3d[6] = { u1, 0, 0, u1, 0, u2 };
  for (unsigned int z = 0; z < 4; ++z)
    for (unsigned int x : { 2u, 3u })
      for (unsigned int c = 0; c < 6; ++c)
        EXPECT_NEAR(volume(x, 1, z, c), diagonal_3d[c], 1e-5 * u1) << x << "," << z << " channel " << c;
}

TEST(DiffusionTensors, ExponentsAndPercentages) {
  const Kelm<float> img = random_image(12, 9, 1, 2, 91, 0, 50);
  // is_sqrt halves the exponents: the same as half the sharpness.
  Kelm<float> a(img), b(img);
  a.diffusion_tensors(0.9f, 0.4f, 0.8f, 1.2f, true);
  b.diffusion_tensors(0.45f, 0.4f, 0.8f, 1.2f, false);
  EXPECT_TRUE(identical(a, b));
  // Negative deviations are percentages of max(width, height, depth).
  Kelm<float> c(img), d(img);
  c.diffusion_tensors(0.9f, 0.4f, -10, -5, false);
  d.diffusion_tensors(0.9f, 0.4f, 1.2f, 0.6f, false);
  EXPECT_TRUE(identical(c, d));
  // Anisotropy 0: nearly w1 times the identity everywhere.
  Kelm<float> e(img);
  e.diffusion_tensors(0.9f, 0, 0.8f, 1.2f);
  for (unsigned int k = 0; k < 12 * 9; ++k) {
    const float xx = e[k], xy = e[108 + k], yy = e[216 + k];
    EXPECT_GT(xx, 0);
    EXPECT_NEAR(xy, 0, 1e-5 * xx) << k;
    EXPECT_NEAR(yy, xx, 1e-5 * xx) << k;
  }
  // The blur by alpha happens before the normalisation: a sharper image has
  // larger tensors, so smaller weights, than a blurred one at its edges.
  Kelm<float> sharp = step_image(16, 4, 1, 8), blurred = step_image(16, 4, 1, 8);
  sharp.diffusion_tensors(0.8f, 0.5f, 0, 0);
  blurred.diffusion_tensors(0.8f, 0.5f, 3, 0);
  EXPECT_LT(sharp(8, 2, 0, 0), blurred(8, 2, 0, 0));
}
