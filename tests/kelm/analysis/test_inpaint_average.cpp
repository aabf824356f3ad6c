// Inpainting by neighbourhood averages and medians: hand-worked values of
// the four methods in 2D and 3D (weights, clamped borders, the median's
// position), the layer-by-layer filling order, a literal reference of the
// passes on random images and masks, and the masks that fill nothing or
// are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

bool same_bits(const Kelm<float>& a, const Kelm<float>& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum) return false;
  for (std::uint64_t k = 0; k < a.size(); ++k) {
    const float u = a[k], v = b[k];
    if (!(u == v || (u != u && v != v)) || std::signbit(u) != std::signbit(v)) return false;
  }
  return true;
}

std::vector<float> values_of(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

// A mask marking the pixels where the image holds the value m (the image
// then keeps m there, so a stray read of a masked pixel shows).
Kelm<float> mask_of(const Kelm<float>& img, float m) {
  Kelm<float> mask(img.width, img.height, img.depth, 1, 0.0f);
  for (std::uint64_t k = 0; k < mask.size(); ++k)
    if (img[k] == m) mask[k] = 1;
  return mask;
}

// The passes as the rules state them, on whole images: every pass scans
// every pixel, tests the current mask (its first channel), sums weight
// times value over the whole neighbour set (weight 0 where masked), and
// clears the pixel in the next mask, copied over the current one at the end.
Kelm<float> reference(const Kelm<float>& img, const Kelm<float>& mask, unsigned int method) {
  Kelm<float> res(img), cur(mask), next(mask);
  const int W = img.width, H = img.height, D = img.depth;
  const bool is_3d = D > 1, is_high = method != 0 && method != 2, is_median = method >= 2;
  auto clamp = [](int v, int n) { return std::min(std::max(v, 0), n - 1); };
  for (bool again = true; again;) {
    again = false;
    for (int z = 0; z < D; ++z)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          if (cur(x, y, z, 0) == 0) continue;
          struct nb {
            int x, y, z;
            float w;
            bool known;
          };
          std::vector<nb> set;
          bool any = false;
          for (int dz = is_3d ? -1 : 0; dz <= (is_3d ? 1 : 0); ++dz)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const int order = (dx != 0) + (dy != 0) + (dz != 0);
                if (!order || (order > 1 && !is_high)) continue;
                const float w = !is_high ? 1 : is_3d ? (order == 1 ? 4 : order == 2 ? 2 : 1) : (order == 1 ? 2 : 1);
                const int qx = clamp(x + dx, W), qy = clamp(y + dy, H), qz = clamp(z + dz, D);
                const bool known = cur(qx, qy, qz, 0) == 0;
                any = any || known;
                set.push_back({ qx, qy, qz, w, known });
              }
          if (!any) continue;
          for (int c = 0; c < int(img.spectrum); ++c) {
            if (is_median) {
              std::vector<float> v;
              for (const nb& q : set)
                if (q.known) v.push_back(res(q.x, q.y, q.z, c));
              std::sort(v.begin(), v.end());
              res(x, y, z, c) = v[v.size() / 2];
            } else {
              float sum = 0, wsum = 0;
              for (const nb& q : set) {
                const float w = q.known ? q.w : 0;
                sum += w * res(q.x, q.y, q.z, c);
                wsum += w;
              }
              res(x, y, z, c) = sum / wsum;
            }
          }
          next(x, y, z, 0) = 0;
          again = true;
        }
    cur = next;
  }
  return res;
}

TEST(InpaintAverage, SingleMaskedPixelIn2D) {
  // Direct neighbours 8, 2, 6, 4 (sum 20), diagonal ones 1, 3, 7, 5 (sum 16).
  const Kelm<float> img(3, 3, 1, 1, { 1, 8, 3, 2, 100, 6, 7, 4, 5 });
  const Kelm<float> mask = mask_of(img, 100);
  const float expected[4] = { 5, 56.0f / 12.0f, 6, 5 };  // mean, (2*20+16)/12, 3rd of 4, 5th of 8
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> res(img);
    EXPECT_EQ(&res.inpaint(mask, method), &res);
    Kelm<float> want(img);
    want(1, 1) = expected[method];
    EXPECT_EQ(values_of(res), values_of(want)) << "method " << method;
  }
  // Any other method number is the high-connectivity median.
  Kelm<float> res(img);
  EXPECT_EQ(res.inpaint(mask, 17)(1, 1), 5);
}

TEST(InpaintAverage, ClampedNeighboursAtTheBorderEnterOncePerPosition) {
  // Corner (0, 0), high-connectivity average: right and below enter as
  // direct (2) and as diagonal (1) neighbours, below-right with 1.
  Kelm<float> img(3, 3, 1, 1, { 100, 2, 50, 4, 7, 50, 50, 50, 50 });
  img.inpaint(mask_of(img, 100), 1);
  EXPECT_EQ(img(0, 0), (3 * 2 + 3 * 4 + 7) / 7.0f);

  // One row: the rows above and below clamp to the row itself. Direct
  // neighbours 3 and 9 (the median of two takes the larger); all eight
  // positions give 3, 9, 3, 9, 3, 9 with weights 1, 1, 2, 2, 1, 1.
  const Kelm<float> row(3, 1, 1, 1, { 3, 100, 9 });
  const float expected[4] = { 6, 6, 9, 9 };
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> res(row), column(1, 3, 1, 1, { 3, 100, 9 });  // the same as a column
    res.inpaint(mask_of(row, 100), method);
    EXPECT_EQ(res(1), expected[method]) << "method " << method;
    column.inpaint(mask_of(column, 100), method);
    EXPECT_EQ(column(0, 1), expected[method]) << "method " << method;
  }
}

TEST(InpaintAverage, PassesFillLayerByLayer) {
  // The inner pixel only sees the values of the first pass in the second:
  // a scan that let it use pixel 1 at once would give it 10.
  const Kelm<float> row(5, 1, 1, 1, { 10, 100, 100, 100, 50 });
  const std::vector<float> row_expected[4] = {
    { 10, 10, 30, 50, 50 }, { 10, 10, 30, 50, 50 }, { 10, 10, 50, 50, 50 }, { 10, 10, 50, 50, 50 } };
  // Two known corners of a 3 x 3 image; the centre is filled in the first
  // pass with high connectivity, in the second with low connectivity.
  const Kelm<float> square(3, 3, 1, 1, { 8, 100, 100, 100, 100, 100, 100, 100, 2 });
  const std::vector<float> square_expected[4] = {
    { 8, 8, 5, 8, 5, 2, 5, 2, 2 }, { 8, 8, 5, 8, 5, 2, 5, 2, 2 },
    { 8, 8, 8, 8, 8, 2, 8, 2, 2 }, { 8, 8, 8, 8, 8, 2, 8, 2, 2 } };
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> a(row), b(square);
    EXPECT_EQ(values_of(a.inpaint(mask_of(row, 100), method)), row_expected[method]) << "method " << method;
    EXPECT_EQ(values_of(b.inpaint(mask_of(square, 100), method)), square_expected[method]) << "method " << method;
  }
  // Known corners 4 and 16 of a 3 x 2 image: in the first pass the high-
  // connectivity average of (1, 0) and (1, 1) also reads the diagonal one.
  const Kelm<float> diagonal(3, 2, 1, 1, { 4, 100, 100, 100, 100, 16 });
  const std::vector<float> low = { 4, 4, 16, 4, 16, 16 }, high = { 4, 7, 16, 4, 13, 16 };
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> res(diagonal);
    EXPECT_EQ(values_of(res.inpaint(mask_of(diagonal, 100), method)), method == 1 ? high : low) << method;
  }
}

TEST(InpaintAverage, SingleMaskedVoxelIn3D) {
  // Values x + 3y + 9z around the centre 13: every symmetric pair averages
  // 13; the 26 values are 0..26 but 13 (index 13: 14), the faces 4, 10, 12,
  // 14, 16, 22 (index 3: 14).
  Kelm<float> ramp(3, 3, 3, 1);
  for (int k = 0; k < 27; ++k) ramp[k] = float(k);
  Kelm<float> mask(3, 3, 3, 1, 0.0f);
  mask(1, 1, 1) = -2;
  const float ramp_expected[4] = { 13, 13, 14, 14 };
  // Zeros but one face (56), one edge (112) and one corner (56) neighbour:
  // the weights 4, 2, 1 over 56.
  Kelm<float> spikes(3, 3, 3, 1, 0.0f);
  spikes(2, 1, 1) = 56;
  spikes(1, 0, 0) = 112;
  spikes(2, 2, 2) = 56;
  const float spikes_expected[4] = { 56 / 6.0f, (4 * 56 + 2 * 112 + 56) / 56.0f, 0, 0 };
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> a(ramp), b(spikes);
    a(1, 1, 1) = b(1, 1, 1) = nan;  // never read: the only masked pixel
    EXPECT_EQ(a.inpaint(mask, method)(1, 1, 1), ramp_expected[method]) << "method " << method;
    EXPECT_EQ(b.inpaint(mask, method)(1, 1, 1), spikes_expected[method]) << "method " << method;
  }
  // Depth 2 takes the 3D rules: (0, 0, 1) also sees (0, 0, 0) below it
  // (per slice it would get (3 + 6) / 2).
  Kelm<float> volume(2, 2, 2, 1, { 9, 1, 1, 1, 100, 3, 6, 1 });
  volume.inpaint(mask_of(volume, 100), 0);
  EXPECT_EQ(volume(0, 0, 1), 6);
}

TEST(InpaintAverage, MatchesTheLiteralPassesOnRandomImages) {
  struct Case {
    unsigned int w, h, d, s, mask_channels;
    double masked;  // share of masked pixels
  };
  const Case cases[] = { { 9, 7, 1, 1, 1, 0.5 },  { 12, 10, 1, 3, 1, 0.8 }, { 1, 9, 1, 2, 2, 0.6 },
                         { 8, 1, 1, 1, 1, 0.7 },  { 5, 4, 3, 2, 1, 0.6 },  { 6, 5, 2, 1, 3, 0.9 },
                         { 1, 1, 7, 1, 1, 0.5 },  { 7, 6, 5, 1, 1, 0.97 } };
  std::mt19937 rng(12110);
  std::uniform_real_distribution<float> value(-1, 1);
  std::uniform_real_distribution<double> unit(0, 1);
  for (const Case& t : cases)
    for (int round = 0; round < 3; ++round) {
      Kelm<float> img(t.w, t.h, t.d, t.s);
      for (float& v : img) v = value(rng);
      // Marks: any non-zero value, NaN included; -0 is known. The other
      // channels of the mask are noise that must not matter.
      Kelm<float> mask(t.w, t.h, t.d, t.mask_channels);
      for (float& v : mask) v = value(rng);
      for (std::uint64_t k = 0; k < std::uint64_t(t.w) * t.h * t.d; ++k) {
        const double u = unit(rng);
        mask[k] = u >= t.masked ? (k % 2 ? -0.0f : 0.0f) : u < 0.1 ? nan : u < 0.2 ? -3 : 1;
      }
      const Kelm<float> mask_before(mask);
      for (unsigned int method = 0; method < 4; ++method) {
        Kelm<float> res(img);
        res.inpaint(mask, method);
        EXPECT_TRUE(same_bits(res, reference(img, mask, method)))
            << t.w << "x" << t.h << "x" << t.d << "x" << t.s << " round " << round << " method " << method;
      }
      EXPECT_TRUE(same_bits(mask, mask_before));
    }
}

TEST(InpaintAverage, MultiChannelImagesFollowOneChannelMask) {
  // Channel 1 is 10 times channel 0, channel 2 constant: every channel is
  // filled from the same neighbours.
  Kelm<float> img(4, 3, 1, 3);
  for (unsigned int y = 0; y < 3; ++y)
    for (unsigned int x = 0; x < 4; ++x) {
      img(x, y, 0, 0) = float(x + 4 * y);
      img(x, y, 0, 1) = 10 * float(x + 4 * y);
      img(x, y, 0, 2) = 7;
    }
  Kelm<float> mask(4, 3, 1, 1, 0.0f);
  mask(1, 1) = mask(2, 1) = mask(3, 2) = 1;
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> res(img);
    res.inpaint(mask, method);
    for (unsigned int y = 0; y < 3; ++y)
      for (unsigned int x = 0; x < 4; ++x) {
        EXPECT_FLOAT_EQ(res(x, y, 0, 1), 10 * res(x, y, 0, 0)) << "method " << method;
        EXPECT_EQ(res(x, y, 0, 2), 7) << "method " << method;
      }
    EXPECT_TRUE(same_bits(res, reference(img, mask, method))) << "method " << method;
  }
}

TEST(InpaintAverage, ValuesOfMaskedPixelsNeverEnterAResult) {
  // The masked pixels hold NaN and infinities; every filled value comes
  // from known pixels only, through any number of passes.
  Kelm<float> img(6, 4, 1, 1);
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 6; ++x) img(x, y) = float(x + y);
  Kelm<float> mask(6, 4, 1, 1, 0.0f);
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 2; x < 6; ++x) {
      mask(x, y) = 1;
      img(x, y) = (x + y) % 2 ? nan : (x % 3 ? inf : -inf);
    }
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> res(img);
    res.inpaint(mask, method);
    for (const float v : res) EXPECT_TRUE(v >= 0 && v <= 4) << "method " << method << ": " << v;
  }
  Kelm<float> vol(3, 3, 3, 1, 5.0f), vmask(3, 3, 3, 1, 0.0f);
  for (unsigned int z = 0; z < 3; ++z) {
    vmask(1, 1, z) = vmask(2, 1, z) = 1;
    vol(1, 1, z) = nan;
    vol(2, 1, z) = inf;
  }
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> res(vol);
    EXPECT_EQ(values_of(res.inpaint(vmask, method)), values_of(Kelm<float>(3, 3, 3, 1, 5.0f)));
  }

  // The image as its own mask: its zeros are the known pixels, read from
  // the mask as it was on entry.
  Kelm<float> self(3, 1, 1, 1, { 0, 5, 0 });
  self.inpaint(self, 0);
  EXPECT_EQ(values_of(self), std::vector<float>({ 0, 0, 0 }));
}

TEST(InpaintAverage, MasksThatFillNothing) {
  Kelm<float> img(5, 4, 2, 2);
  for (std::uint64_t k = 0; k < img.size(); ++k) img[k] = float(k % 7) - 3;
  img[3] = nan;
  const Kelm<float> before(img);
  // No known pixel: every value marks (NaN and negative ones included).
  Kelm<float> full(5, 4, 2, 1, 1.0f);
  full[0] = nan;
  full[1] = -1;
  // No pixel to fill: +0, -0, and noise in the channels after the first.
  Kelm<float> none(5, 4, 2, 3, 0.0f);
  none[2] = -0.0f;
  for (std::uint64_t k = 40; k < none.size(); ++k) none[k] = k % 3 ? nan : 1;
  for (unsigned int method = 0; method < 4; ++method) {
    Kelm<float> a(img), b(img);
    a.inpaint(full, method);
    b.inpaint(none, method);
    EXPECT_TRUE(same_bits(a, before)) << "method " << method;
    EXPECT_TRUE(same_bits(b, before)) << "method " << method;
  }
  Kelm<float> empty;
  EXPECT_TRUE(empty.inpaint(Kelm<float>(), 1).is_empty());
}

TEST(InpaintAverage, RefusesMasksOfOtherSizes) {
  Kelm<float> img(4, 3, 2, 2, 1.0f);
  img[5] = 9;
  const Kelm<float> before(img);
  const Kelm<float> masks[] = { Kelm<float>(3, 3, 2, 1, 1.0f), Kelm<float>(4, 2, 2, 2, 1.0f),
                                Kelm<float>(4, 3, 1, 1, 1.0f), Kelm<float>(4, 3, 3, 1, 1.0f), Kelm<float>() };
  for (const Kelm<float>& mask : masks) {
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Kelm<float>::inpaint(): Invalid mask (%u,%u,%u,%u,%p) for instance image (%u,%u,%u,%u,%p).",
                  mask.width, mask.height, mask.depth, mask.spectrum, static_cast<const void*>(mask.data), img.width,
                  img.height, img.depth, img.spectrum, static_cast<const void*>(img.data));
    try {
      img.inpaint(mask, 0);
      ADD_FAILURE() << "no exception";
    } catch (const KelmArgumentException& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_TRUE(same_bits(img, before));
  }
  // An empty image refuses a mask that is not empty too.
  Kelm<float> empty;
  EXPECT_THROW(empty.inpaint(Kelm<float>(1, 1, 1, 1, 0.0f), 0), KelmArgumentException);
  // Another number of channels is accepted.
  Kelm<float> mask(4, 3, 2, 5, 0.0f);
  mask[5] = 1;
  EXPECT_EQ(img.inpaint(mask, 0)[5], 1);
}

}  // namespace
