// Channel adaptation to host layer types, 8-bit interleaving and the
// conversions between the host's pixels and planar rows (in each form of
// the vector kernels); expected values worked by hand.
#include <gtest/gtest.h>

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
