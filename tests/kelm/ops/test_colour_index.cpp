// Colour indexing (nearest colour, ties, dithering) and mapping through a
// colormap with the four boundary conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/ops/matrix_helpers.h"

using namespace kelm_library;

namespace {

template<typename T> std::vector<T> values(const Kelm<T>& m) { return std::vector<T>(m.begin(), m.end()); }

// Nearest colour by squared distance in double; the first one on ties.
unsigned int nearest_reference(const Kelm<float>& img, uint64 off, const Kelm<float>& cmap) {
  const uint64 whd = static_cast<uint64>(img.width) * img.height * img.depth;
  const uint64 N = static_cast<uint64>(cmap.width) * cmap.height * cmap.depth;
  double best = std::numeric_limits<double>::infinity();
  unsigned int res = 0;
  for (uint64 k = 0; k < N; ++k) {
    double d = 0;
    for (unsigned int c = 0; c < img.spectrum; ++c) {
      const double e = static_cast<double>(cmap[k + c * N]) - img[off + c * whd];
      d += e * e;
    }
    if (d < best) {
      best = d;
      res = static_cast<unsigned int>(k);
    }
  }
  return res;
}

// A 1 x 256 x 1 x 3 colormap whose colour k is (k, 1000 + k, 2000 + k).
Kelm<float> ramp_colormap() {
  Kelm<float> cmap(1, 256, 1, 3);
  for (unsigned int k = 0; k < 256; ++k)
    for (unsigned int c = 0; c < 3; ++c) cmap(0, k, 0, c) = static_cast<float>(1000 * c + k);
  return cmap;
}

// Error diffusion over a full copy of the image (the plain form of the
// two-line scheme): clamp, nearest colour in single precision, then 7, 3, 5
// and 1 times the scaled error to the right, lower left, below and lower
// right, inside the slice only.
Kelm<float> dither_reference(const Kelm<float>& img, const Kelm<float>& cmap, float level) {
  const unsigned int W = img.width, H = img.height, D = img.depth, S = img.spectrum;
  const uint64 N = static_cast<uint64>(cmap.width) * cmap.height * cmap.depth;
  const float f = std::min(level, 1.0f) * 0.0625f;
  float m = img[0], M = img[0];
  for (float v : img) {
    m = std::min(m, v);
    M = std::max(M, v);
  }
  if (m == M && m >= 0 && m <= 255) {
    m = 0;
    M = 255;
  }
  Kelm<float> work(img, false), res(W, H, D, 1);
  for (unsigned int z = 0; z < D; ++z)
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x) {
        for (unsigned int c = 0; c < S; ++c) {
          float& v = work(x, y, z, c);
          v = v < m ? m : v > M ? M : v;
        }
        float best = 3.4028235e38f;
        uint64 k = 0;
        for (uint64 j = 0; j < N; ++j) {
          float d = 0;
          for (unsigned int c = 0; c < S; ++c) {
            const float e = cmap[j + c * N] - work(x, y, z, c);
            d += e * e;
          }
          if (d < best) {
            best = d;
            k = j;
          }
        }
        res(x, y, z) = static_cast<float>(k);
        for (unsigned int c = 0; c < S; ++c) {
          const float e = (work(x, y, z, c) - cmap[k + c * N]) * f;
          if (x + 1 < W) work(x + 1, y, z, c) = 7 * e + work(x + 1, y, z, c);
          if (y + 1 < H) {
            if (x > 0) work(x - 1, y + 1, z, c) = 3 * e + work(x - 1, y + 1, z, c);
            work(x, y + 1, z, c) = 5 * e + work(x, y + 1, z, c);
            if (x + 1 < W) work(x + 1, y + 1, z, c) = e + work(x + 1, y + 1, z, c);
          }
        }
      }
  return res;
}

}  // namespace

TEST(ColourIndex, NearestColourAndTies) {
  const Kelm<float> img(2, 1, 1, 1, { 0.4, 0.6 }), two(1, 2, 1, 1, { 0, 1 });
  EXPECT_EQ(values(img.get_index(two, 0, false)), (std::vector<float>{ 0, 1 }));
  EXPECT_EQ(values(img.get_index(two, 0, true)), (std::vector<float>{ 0, 1 }));
  // The same colour twice: always the lower number.
  const Kelm<float> twice(3, 1, 1, 2, { 5, 9, 5, 1, 7, 1 });
  const Kelm<float> px(1, 1, 1, 2, { 5, 1 });
  EXPECT_EQ(values(px.get_index(twice, 0, false)), std::vector<float>{ 0 });
  EXPECT_EQ(values(px.get_index(twice, 1, false)), std::vector<float>{ 0 });
  // A pixel at a NaN distance from every colour gets colour 0.
  const Kelm<float> nan_px(1, 1, 1, 1, { std::numeric_limits<float>::quiet_NaN() });
  EXPECT_EQ(values(nan_px.get_index(two, 0, false)), std::vector<float>{ 0 });

  // The specialised loops (1, 2, 3 channels) and the general one (4, 5)
  // against a double-precision search.
  for (unsigned int S = 1; S <= 5; ++S) {
    Kelm<float> pix = kelm_test::random_matrix<float>(7, 5 * S, S);
    pix.assign(pix.data, 7, 5, 1, S);
    Kelm<float> cmap = kelm_test::random_matrix<float>(3, 4 * S, 100 + S);
    cmap.assign(cmap.data, 3, 4, 1, S);
    const Kelm<float> idx = pix.get_index(cmap, 0, false), col = pix.get_index(cmap, 0, true);
    ASSERT_EQ(idx.spectrum, 1u);
    ASSERT_EQ(col.spectrum, S);
    for (uint64 off = 0; off < 35; ++off) {
      const unsigned int k = nearest_reference(pix, off, cmap);
      EXPECT_EQ(idx[off], static_cast<float>(k)) << S << " " << off;
      for (unsigned int c = 0; c < S; ++c) EXPECT_EQ(col[off + 35 * c], cmap[k + 12 * c]);
    }
  }

  // In place, three channels without colours leave one channel.
  Kelm<float> rgb(2, 2, 1, 3, 10.0f);
  rgb.index(ramp_colormap(), 0, false);
  EXPECT_EQ(rgb.spectrum, 1u);
}

TEST(ColourIndex, IncompatibleAndEmpty) {
  const Kelm<float> empty, rgb_map = ramp_colormap(), grey(2, 2, 1, 1, 1.0f);
  EXPECT_TRUE(empty.get_index(Kelm<float>(), 1, false).is_empty());
  EXPECT_EQ(kelm_test::message_of<KelmArgumentException>([&] { (void)empty.get_index(rgb_map, 0, false); }),
            kelm_test::prefix(empty) + "index(): Instance and specified colormap (1,256,1,3," +
                kelm_test::pointer_text(rgb_map.data) + ") have incompatible dimensions.");
  Kelm<float> g(grey, false);
  EXPECT_THROW(g.index(rgb_map, 0, true), KelmArgumentException);
  EXPECT_EQ(kelm_test::message_of<KelmArgumentException>([&] { (void)empty.get_map(rgb_map, 0); }),
            kelm_test::prefix(empty) + "map(): Instance and specified colormap (1,256,1,3," +
                kelm_test::pointer_text(rgb_map.data) + ") have incompatible dimensions.");
  const Kelm<float> rgb(1, 1, 1, 3, 0.0f);
  EXPECT_THROW((void)rgb.get_map(rgb_map, 0), KelmArgumentException);
  // Empty results.
  EXPECT_TRUE(empty.get_map(Kelm<float>(1, 4, 1, 1, 1.0f), 0).is_empty());
  EXPECT_TRUE(grey.get_map(Kelm<float>(), 0).is_empty());
}

TEST(ColourIndex, Dithering) {
  const Kelm<float> bw(1, 2, 1, 1, { 0, 255 });
  // A constant 128 is clamped to 0..255, so its working values move and the
  // output mixes both colours around the same mean.
  const Kelm<float> grey(16, 16, 1, 1, 128.0f);
  const Kelm<float> d = grey.get_index(bw, 1, false);
  double mean = 0;
  unsigned int ones = 0;
  for (float v : d) {
    mean += v;
    ones += v == 1;
  }
  mean = mean * 255 / d.size();
  EXPECT_GT(ones, 0u);
  EXPECT_LT(ones, d.size());
  EXPECT_NEAR(mean, 128, 4);
  // Levels above 1 act as 1; 0 and below do not dither.
  EXPECT_EQ(values(grey.get_index(bw, 3, false)), values(d));
  const std::vector<float> ones_everywhere(256, 1.0f);
  EXPECT_EQ(values(grey.get_index(bw, 0, false)), ones_everywhere);
  EXPECT_EQ(values(grey.get_index(bw, -2, false)), ones_everywhere);
  EXPECT_EQ(values(grey.get_index(bw, std::numeric_limits<float>::quiet_NaN(), false)), ones_everywhere);
  // A constant 300 is clamped to 300..300: every pixel is nearest to 255.
  EXPECT_EQ(values(Kelm<float>(8, 8, 1, 1, 300.0f).get_index(bw, 1, true)), std::vector<float>(64, 255.0f));

  // One row of 100s, by hand: 100 -> 0 (e = 100/16); 100 + 7e = 143.75 -> 255
  // (e = -111.25/16); 100 + 7e = 51.33 -> 0 (e = 51.33/16); 122.46 -> 0.
  const Kelm<float> row(4, 1, 1, 1, 100.0f);
  EXPECT_EQ(values(row.get_index(bw, 1, false)), (std::vector<float>{ 0, 1, 0, 0 }));
  // Half the level halves the error: 121.88 and 126.66 stay below the middle,
  // 127.7 reaches colour 1.
  EXPECT_EQ(values(row.get_index(bw, 0.5f, false)), (std::vector<float>{ 0, 0, 0, 1 }));
  // Two rows: the first pixel's 5e raises the pixel below to 131.25 ... and
  // the second pixel's 3e and 5e lower the row below again.
  const Kelm<float> square(2, 2, 1, 1, 100.0f);
  EXPECT_EQ(values(square.get_index(bw, 1, false)), (std::vector<float>{ 0, 1, 0, 0 }));
  // Error never crosses from one slice to the next.
  const Kelm<float> slices(2, 2, 3, 1, 100.0f);
  EXPECT_EQ(values(slices.get_index(bw, 1, false)), (std::vector<float>{ 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0 }));

  // Against the full-copy reference: one to four channels, several slices.
  for (unsigned int S = 1; S <= 4; ++S) {
    Kelm<float> img = kelm_test::random_matrix<float>(9, 6 * 3 * S, 30 + S);
    img.assign(img.data, 9, 6, 3, S);
    for (float& v : img) v = 200 * v + 100;
    Kelm<float> pal = kelm_test::random_matrix<float>(1, 5 * S, 60 + S);
    pal.assign(pal.data, 1, 5, 1, S);
    for (float& v : pal) v = 150 * v + 100;
    for (float level : { 1.0f, 0.3f })
      EXPECT_EQ(values(img.get_index(pal, level, false)), values(dither_reference(img, pal, level))) << S;
  }

  // Three channels, returned as colours: every output pixel is a colormap
  // colour.
  const Kelm<float> cmap = ramp_colormap();
  Kelm<float> img = kelm_test::random_matrix<float>(5, 12, 9);
  img.assign(img.data, 5, 4, 1, 3);
  for (float& v : img) v = 1000 * (v + 1);
  const Kelm<float> out = img.get_index(cmap, 1, true);
  ASSERT_EQ(out.spectrum, 3u);
  for (uint64 off = 0; off < 20; ++off) {
    const float k = out[off];
    EXPECT_EQ(out[off + 20], k + 1000);
    EXPECT_EQ(out[off + 40], k + 2000);
  }
}

TEST(ColourIndex, MapBoundaryTable) {
  const Kelm<float> cmap = ramp_colormap();
  const Kelm<float> v(5, 1, 1, 1, { -1, 0, 255.9, 256, 511 });
  const int Z = -1;  // all channels 0
  const int expected[4][5] = {
    { Z, 0, 255, Z, Z },        // zero
    { 0, 0, 255, 255, 255 },    // nearest
    { 255, 0, 255, 0, 255 },    // periodic
    { 0, 0, 255, 255, 0 },      // mirror
  };
  for (unsigned int bc = 0; bc < 4; ++bc) {
    const Kelm<float> m = v.get_map(cmap, bc);
    ASSERT_EQ(m.width, 5u);
    ASSERT_EQ(m.spectrum, 3u);
    for (unsigned int i = 0; i < 5; ++i)
      for (unsigned int c = 0; c < 3; ++c)
        EXPECT_EQ(m(i, 0, 0, c), expected[bc][i] < 0 ? 0.0f : static_cast<float>(1000 * c + expected[bc][i]))
            << bc << " " << i << " " << c;
  }
  EXPECT_EQ(values(v.get_map(cmap, 7)), values(v.get_map(cmap, 0)));
  // -0.5 truncates to 0: colour 0 under every condition.
  for (unsigned int bc = 0; bc < 4; ++bc)
    EXPECT_EQ(values(Kelm<float>(1, 1, 1, 1, -0.5f).get_map(cmap, bc)), (std::vector<float>{ 0, 1000, 2000 }));
  // Values without an integer part stay inside the colormap (0 for zero).
  const float inf = std::numeric_limits<float>::infinity();
  const Kelm<float> odd(3, 1, 1, 1, { std::numeric_limits<float>::quiet_NaN(), inf, 1e30f });
  for (unsigned int bc = 0; bc < 4; ++bc) {
    const Kelm<float> m = odd.get_map(cmap, bc);
    for (uint64 i = 0; i < 3; ++i) {
      EXPECT_GE(m[i], 0.0f);
      EXPECT_LE(m[i], 255.0f);
    }
  }

  // One-channel colormap: every channel of the image is mapped on its own.
  const Kelm<float> lut(1, 4, 1, 1, { 10, 20, 30, 40 });
  const Kelm<float> rgb(2, 1, 1, 3, { 0, 1, 2, 3, 5, -1 });
  EXPECT_EQ(values(rgb.get_map(lut, 1)), (std::vector<float>{ 10, 20, 30, 40, 40, 10 }));
  EXPECT_EQ(values(rgb.get_map(lut, 0)), (std::vector<float>{ 10, 20, 30, 40, 0, 0 }));
  // One-channel image, three-channel colormap: three channels, in place.
  Kelm<float> grey(2, 1, 1, 1, { 3, 1 });
  grey.map(cmap, 0);
  EXPECT_EQ(values(grey), (std::vector<float>{ 3, 1, 1003, 1001, 2003, 2001 }));
  EXPECT_EQ(grey.spectrum, 3u);
}
