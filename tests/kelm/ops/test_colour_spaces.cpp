// HSV to RGB of float images and the 8-bit YCbCr conversions, the latter
// over every colour against the integer formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/ops/matrix_helpers.h"

using namespace kelm_library;

namespace {

// floor(a / 256) for any integer a.
int floor256(int a) { return a >= 0 ? a / 256 : -((-a + 255) / 256); }
int limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Every colour once: a 4096 x 4096 image, red fastest.
Kelm<unsigned char> all_colours() {
  // 4096 x 4096 is 2^24 pixels, as many as there are byte triplets, so the three bytes of the
  // index are the three channels: i = 0x030201 gives (1, 2, 3). With i below 2^24, i >> 16 stays
  // within a byte.
  Kelm<unsigned char> img(4096, 4096, 1, 3);
  const uint64 n = img.size() / 3;
  for (uint64 i = 0; i < n; ++i) {
    img[i] = static_cast<unsigned char>(i & 255);
    img[i + n] = static_cast<unsigned char>((i >> 8) & 255);
    img[i + 2 * n] = static_cast<unsigned char>(i >> 16);
  }
  return img;
}

}  // namespace

TEST(ColourSpaces, HsvToRgb) {
  // One pixel per row: h, s, v go in, and r, g, b are expected on the 0..255 scale. Hue 720.5
  // leaves 0.5 degrees after two turns, so green is 0.5 / 60 * 255 = 2.125.
  struct Case {
    float h, s, v, r, g, b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
    { 0, 0, 0.5f, 127.5f, 127.5f, 127.5f },  // grey
    { 360, 1, 1, 255, 0, 0 },                // wraps to 0
    { -120, 1, 1, 0, 0, 255 },               // wraps to 240
    { 0, 2, 1, 255, 0, 0 },                  // negative components limited to 0
    { 60, 1, 1, 255, 255, 0 },
    { 180, 0.5f, 1, 127.5f, 255, 255 },
    { 300, 1, 0.2f, 51, 0, 51 },
    { 720.5f, 1, 1, 255, 2.125f, 0 },        // 0.5 degrees
    { 0, 1, 2, 255, 0, 0 },                  // above 255 limited
    { nan, 1, 1, 0, 0, 0 },
  };
  Kelm<float> img(10, 1, 1, 3);
  for (unsigned int i = 0; i < 10; ++i) {
    img(i, 0, 0, 0) = cases[i].h;
    img(i, 0, 0, 1) = cases[i].s;
    img(i, 0, 0, 2) = cases[i].v;
  }
  img.HSVtoRGB();
  for (unsigned int i = 0; i < 10; ++i) {
    // EXPECT_NEAR fails on NaN, so the NaN hue has to come out as real zeros.
    EXPECT_NEAR(img(i, 0, 0, 0), cases[i].r, 1e-4) << i;
    EXPECT_NEAR(img(i, 0, 0, 1), cases[i].g, 1e-4) << i;
    EXPECT_NEAR(img(i, 0, 0, 2), cases[i].b, 1e-4) << i;
  }
}

TEST(ColourSpaces, YCbCrEveryColour) {
  Kelm<unsigned char> img = all_colours();
  // The conversion works in place, so the formulas below need this separate copy of the input.
  const Kelm<unsigned char> rgb(img, false);
  img.RGBtoYCbCr();
  const uint64 n = img.size() / 3;
  for (uint64 i = 0; i < n; ++i) {
    const int R = rgb[i], G = rgb[i + n], B = rgb[i + 2 * n];
    // The division has to round down, not towards zero. Red (255, 0, 0) gives Cb = floor(-9562 /
    // 256) + 128 = -38 + 128 = 90, where truncation would give 91.
    const int Y = limit(floor256(66 * R + 129 * G + 25 * B + 128) + 16);
    const int Cb = limit(floor256(-38 * R - 74 * G + 112 * B + 128) + 128);
    const int Cr = limit(floor256(112 * R - 94 * G - 18 * B + 128) + 128);
    if (img[i] != Y || img[i + n] != Cb || img[i + 2 * n] != Cr) {
      ADD_FAILURE() << "RGB " << R << "," << G << "," << B;
      // Stopping at the first mismatch keeps a broken formula from logging millions of failures.
      break;
    }
  }
  // Every byte triplet as YCbCr back to RGB.
  Kelm<unsigned char> ycc = all_colours();
  const Kelm<unsigned char> src(ycc, false);
  ycc.YCbCrtoRGB();
  for (uint64 i = 0; i < n; ++i) {
    // Many triplets lie outside the RGB cube, so limit() matters here: y = 239 with u = v = 0
    // gives 71350 / 256 = 278, which becomes 255.
    const int y = src[i] - 16, u = src[i + n] - 128, v = src[i + 2 * n] - 128;
    const int R = limit(floor256(298 * y + 409 * v + 128));
    const int G = limit(floor256(298 * y - 100 * u - 208 * v + 128));
    const int B = limit(floor256(298 * y + 516 * u + 128));
    if (ycc[i] != R || ycc[i + n] != G || ycc[i + 2 * n] != B) {
      ADD_FAILURE() << "YCbCr " << y + 16 << "," << u + 128 << "," << v + 128;
      break;
    }
  }

  // Key values and the round trip of (0, 4, 230).
  Kelm<unsigned char> keys(4, 1, 1, 3, { 0, 255, 255, 0, 0, 255, 0, 4, 0, 255, 0, 230 });
  keys.RGBtoYCbCr();
  // The data is planar: black, white, red and (0, 4, 230). The last pixel's entries are compared
  // with themselves here; its values are tested through the round trip below.
  EXPECT_EQ(std::vector<int>(keys.begin(), keys.begin() + 12),
            (std::vector<int>{ 16, 235, 82, keys[3], 128, 128, 90, keys[7], 128, 128, 240, keys[11] }));
  keys.YCbCrtoRGB();
  // (0, 4, 230) becomes (40, 227, 110) in YCbCr. Rounding down on both ways loses a little, so
  // blue returns as 58364 / 256 = 227.
  EXPECT_EQ((std::vector<int>{ keys[3], keys[7], keys[11] }), (std::vector<int>{ 0, 4, 227 }));
  Kelm<unsigned char> back(3, 1, 1, 3, { 16, 235, 0, 128, 128, 0, 128, 128, 0 });
  back.YCbCrtoRGB();
  EXPECT_EQ(std::vector<int>(back.begin(), back.end()), (std::vector<int>{ 0, 255, 0, 0, 255, 135, 0, 255, 0 }));
}

TEST(ColourSpaces, RefuseOtherSpectra) {
  // fe is empty and has no channels; it must be refused like the four-channel image, not passed
  // over silently.
  Kelm<float> f4(1, 1, 1, 4, 0.0f), fe;
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { f4.HSVtoRGB(); }),
            kelm_test::prefix(f4) + "HSVtoRGB(): Instance is not a HSV image.");
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { fe.HSVtoRGB(); }),
            kelm_test::prefix(fe) + "HSVtoRGB(): Instance is not a HSV image.");
  Kelm<unsigned char> u4(1, 1, 1, 4, static_cast<unsigned char>(7)), ue;
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { u4.RGBtoYCbCr(); }),
            kelm_test::prefix(u4) + "RGBtoYCbCr(): Instance is not a RGB image.");
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { ue.YCbCrtoRGB(); }),
            kelm_test::prefix(ue) + "YCbCrtoRGB(): Instance is not a YCbCr image.");
  EXPECT_THROW(ue.RGBtoYCbCr(), KelmInstanceException);
  // The refused conversion must leave the pixels as they were.
  EXPECT_EQ(u4[3], 7);
}
