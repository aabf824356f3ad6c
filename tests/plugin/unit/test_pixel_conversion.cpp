// Channel adaptation to host layer types, 8-bit interleaving and the
// conversions between the host's pixels and planar rows (in each form of
// the vector kernels); expected values worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "plugin/pixel_conversion.h"
#include "tests/kelm/vector_forms.h"

using namespace nuxa_gimp;

namespace {

// A 1 x 1 image of the given channel values.
Kelm<float> pixel(const std::vector<float>& values) {
  Kelm<float> image(1, 1, 1, static_cast<unsigned int>(values.size()));
  for (std::size_t c = 0; c < values.size(); ++c) image[c] = values[c];
  return image;
}

std::vector<float> channels(const Kelm<float>& image) {
  return std::vector<float>(image.data, image.data + image.size());
}

}  // namespace

TEST(PluginPixelConversion, ChannelTable) {
  const struct {
    std::vector<float> in;
    unsigned int t;
    std::vector<float> out;
  } cases[] = {
      {{30, 60, 90}, 1, {60}},                 // (30 + (60 + 90)) / 3
      {{10, 20, 31, 7}, 1, {61.0f / 3}},       // alpha dropped without checkerboard
      {{5, 6}, 1, {5}},
      {{5}, 2, {5, 255}},
      {{30, 60, 90}, 2, {60, 255}},
      {{30, 60, 90, 128}, 2, {60, 128}},
      {{5}, 3, {5, 5, 5}},
      {{5, 9}, 3, {5, 5, 5}},
      {{1, 2, 3, 4}, 3, {1, 2, 3}},
      {{5}, 4, {5, 5, 5, 255}},
      {{5, 9}, 4, {5, 5, 5, 9}},
      {{1, 2, 3}, 4, {1, 2, 3, 255}},
      {{1, 2, 3, 4, 5}, 3, {1, 2, 3}},         // five channels: kept, not averaged
      {{1, 2, 3, 4, 5}, 2, {1, 2}},
      {{1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {{1, 2, 3}, 0, {1, 2, 3}},               // no such layer type
      {{1, 2, 3}, 5, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    Kelm<float> image = pixel(c.in);
    adapt_channels(image, c.t, false);
    EXPECT_EQ(channels(image), c.out) << c.in.size() << " -> " << c.t;
  }
}

TEST(PluginPixelConversion, CheckerboardCompositing) {
  // Column 8, row 0 lies on a light square (160); column 0 on a dark one (96).
  Kelm<float> image(9, 1, 1, 4, 0.0f);
  image(8, 0, 0, 0) = 200;
  image(0, 0, 0, 0) = 200;
  image(0, 0, 0, 3) = 255;  // opaque
  adapt_channels(image, 3, true);
  EXPECT_EQ(image(8, 0, 0, 0), 159);  // 160 * 255 / 256, truncated
  EXPECT_EQ(image(8, 0, 0, 1), 159);
  EXPECT_EQ(image(0, 0, 0, 0), 199);  // 200 * 255 / 256
  EXPECT_EQ(image(0, 0, 0, 1), 0);
  EXPECT_EQ(image(1, 0, 0, 2), 95);   // 96 * 255 / 256

  Kelm<float> grey(9, 1, 1, 2, 0.0f);
  grey(8, 0, 0, 1) = 128;
  grey(8, 0, 0, 0) = 100;
  adapt_channels(grey, 1, true);
  EXPECT_EQ(grey(8, 0, 0, 0), (100 * 128 + 127 * 160) / 256);
}

TEST(PluginPixelConversion, InterleavedBytesAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Kelm<float> image(4, 2, 1, 3);
  const float r[] = {255.9f, 300, -1, nan, 0.9f, 1e30f, -inf, 128};
  for (unsigned int p = 0; p < 8; ++p) {
    image[p] = r[p];
    image[8 + p] = static_cast<float>(p);
    image[16 + p] = 200 + static_cast<float>(p);
  }
  to_interleaved_bytes(image);
  const unsigned char* const bytes = interleaved_bytes(image);
  const unsigned char expected_r[] = {255, 255, 0, 0, 0, 255, 0, 128};
  for (unsigned int p = 0; p < 8; ++p) {
    EXPECT_EQ(bytes[3 * p], expected_r[p]) << p;
    EXPECT_EQ(bytes[3 * p + 1], p) << p;
    EXPECT_EQ(bytes[3 * p + 2], 200 + p) << p;
  }
  EXPECT_EQ(image.width, 4U);  // sizes unchanged
  EXPECT_EQ(image.spectrum, 3U);
}

TEST(PluginPixelConversion, InterleavingInPlaceOnALargeImage) {
  // Every byte written must come from a value not yet overwritten, for
  // every channel count, whole blocks of the kernels and the values after
  // the last one.
  vector_forms_test::for_each_form([](bool) {
    for (unsigned int k = 1; k <= 4; ++k) {
      Kelm<float> image(37, 23, 1, k);
      for (unsigned int c = 0; c < k; ++c)
        for (unsigned int p = 0; p < 37 * 23; ++p) image[c * 37 * 23 + p] = static_cast<float>((p * 7 + c * 61) % 256);
      to_interleaved_bytes(image);
      const unsigned char* const bytes = interleaved_bytes(image);
      for (unsigned int p = 0; p < 37 * 23; ++p)
        for (unsigned int c = 0; c < k; ++c)
          ASSERT_EQ(bytes[k * p + c], (p * 7 + c * 61) % 256) << k << " channels: " << p << "," << c;
    }
  });
}

TEST(PluginPixelConversion, HostPixelsToRowsAndBack) {
  // 53 pixels: three blocks of 16 and five after them, every byte value
  // somewhere in every channel.
  const std::size_t n = 53;
  vector_forms_test::for_each_form([&](bool) {
    for (unsigned int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      std::vector<unsigned char> pixels(n * k);
      for (std::size_t b = 0; b < pixels.size(); ++b) pixels[b] = static_cast<unsigned char>((b * 97 + 13) % 256);
      std::vector<float> f(n * k);
      std::vector<unsigned char> u(n * k);
      float* frows[4];
      unsigned char* urows[4];
      for (unsigned int c = 0; c < k; ++c) frows[c] = f.data() + c * n, urows[c] = u.data() + c * n;
      bytes_to_rows(pixels.data(), k, n, frows);
      bytes_to_rows(pixels.data(), k, n, urows);
      for (std::size_t i = 0; i < n; ++i)
        for (unsigned int c = 0; c < k; ++c) {
          ASSERT_EQ(f[c * n + i], static_cast<float>(pixels[i * k + c])) << i << "," << c;
          ASSERT_EQ(u[c * n + i], pixels[i * k + c]) << i << "," << c;
        }
      // And back: the round trip gives the pixels.
      std::vector<unsigned char> back(n * k);
      const float* crows[4] = { frows[0], frows[1], frows[2], frows[3] };
      rows_to_bytes(crows, k, n, back.data());
      EXPECT_EQ(back, pixels);
    }
  });
}

TEST(PluginPixelConversion, RowsToBytesClampsEveryValue) {
  // The values at the edges of the clamping (its expected byte beside it),
  // each put in every lane of the blocks and after them.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    unsigned char expected;
  } table[] = {
      {0.0f, 0},        {-0.0f, 0},     {1e-40f, 0},   {0.999f, 0},  {1.0f, 1},      {1.999f, 1},
      {-0.5f, 0},       {-1.0f, 0},     {-300.0f, 0},  {128.5f, 128}, {254.999f, 254}, {255.0f, 255},
      {255.5f, 255},    {256.0f, 255},  {3e9f, 255},   {1e30f, 255}, {inf, 255},     {-inf, 0},
      {nan, 0},         {-nan, 0},      {vector_forms_test::from_bits(0x7f800001u), 0}, {-3e9f, 0},
  };
  const std::size_t count = sizeof table / sizeof table[0], n = 40;
  vector_forms_test::for_each_form([&](bool) {
    for (unsigned int k = 1; k <= 4; ++k)
      for (std::size_t shift = 0; shift < n; shift += 3) {
        std::vector<float> values(n * k);
        std::vector<unsigned char> expected(n * k);
        for (std::size_t i = 0; i < n; ++i)
          for (unsigned int c = 0; c < k; ++c) {
            const std::size_t t = (i + shift + 5 * c) % count;
            values[c * n + i] = table[t].v;
            expected[i * k + c] = table[t].expected;
          }
        const float* rows[4];
        for (unsigned int c = 0; c < k; ++c) rows[c] = values.data() + c * n;
        std::vector<unsigned char> bytes(n * k);
        rows_to_bytes(rows, k, n, bytes.data());
        ASSERT_EQ(bytes, expected) << k << " channels, shift " << shift;
      }
  });
}

// The floats of the host's other precisions (0 to 1) and the rows of 0 to
// 255: scaled both ways, values beyond 1 kept where the precision holds
// floats, cut where it holds integers; alpha always within 0..1; NaN as 0;
// byte rows truncated and clamped.
TEST(PluginPixelConversion, UnitFloatsToRowsAndBack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float in[] = {0, 1, 0.5f, 2, -0.1f};
  std::vector<float> row(5);
  std::vector<unsigned char> bytes(5);
  float* rows[] = {row.data()};
  unsigned char* byte_rows[] = {bytes.data()};
  unit_floats_to_rows(in, 1, 5, rows);
  unit_floats_to_rows(in, 1, 5, byte_rows);
  EXPECT_EQ(row, (std::vector<float>{0, 255, 127.5f, 510, -25.5f}));
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 255, 127, 255, 0}));

  const struct {
    std::vector<float> values;  // one pixel, a value per channel
    bool is_bounded;
    std::vector<float> out;
  } cases[] = {
      {{510, -255, nan, 300}, false, {2, -1, 0, 1}},     // RGBA float: alpha cut
      {{510, -255, 127.5f}, true, {1, 0, 0.5f}},        // RGB of integers
      {{600, -5}, false, {600.0f / 255, 0}},            // grey and alpha
      {{nan}, true, {0}},
  };
  for (const auto& c : cases) {
    const unsigned int n = static_cast<unsigned int>(c.values.size());
    std::vector<const float*> planes;
    for (unsigned int k = 0; k < n; ++k) planes.push_back(&c.values[k]);
    std::vector<float> out(n);
    rows_to_unit_floats(planes.data(), n, 1, c.is_bounded, out.data());
    EXPECT_EQ(out, c.out) << n << " channels";
  }
}

// Every 16-bit value comes back from the rows within a hundredth of its
// step, so that the host's rounding gives it back whole.
TEST(PluginPixelConversion, SixteenBitValuesSurviveTheRows) {
  std::vector<float> in(65536), row(65536), back(65536);
  for (int v = 0; v < 65536; ++v) in[static_cast<std::size_t>(v)] = static_cast<float>(v / 65535.0);
  float* rows[] = {row.data()};
  unit_floats_to_rows(in.data(), 1, in.size(), rows);
  const float* planes[] = {row.data()};
  rows_to_unit_floats(planes, 1, row.size(), true, back.data());
  double worst = 0;
  for (int v = 0; v < 65536; ++v) worst = std::max(worst, std::fabs(back[static_cast<std::size_t>(v)] * 65535.0 - v));
  EXPECT_LT(worst, 0.01);
}
