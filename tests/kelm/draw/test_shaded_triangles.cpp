// Depth-buffered, Gouraud and light-mapped triangles: the order of the
// checks, 1/z along the shared edge walk, the depth test, clipped edges
// started from interpolated values, brightness levels and their integer span
// steppers, light values, and the float results kept within the float range.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/draw/draw_test_helpers.h"

using namespace kelm_library;
using kelm_test::changed;
using kelm_test::expect_message;
using kelm_test::message_of;
using kelm_test::Pixels;

namespace {

const float one[3] = {1, 1, 1};

std::string sizes_text(const char* what, const Kelm<float>& img) {
  char s[96];
  std::snprintf(s, sizeof(s), "%s (%u,%u,%u,%u,%p)", what, img.width, img.height, img.depth, img.spectrum,
                static_cast<const void*>(img.data));
  return s;
}

Pixels spans(const std::vector<std::array<int, 3>>& rows) {  // {y, x0, x1}
  Pixels p;
  for (const auto& r : rows)
    for (int x = r[1]; x <= r[2]; ++x) p.insert({x, r[0]});
  return p;
}

}  // namespace

TEST(DepthTriangles, Checks) {
  Kelm<float> img(6, 6, 1, 1, 3.0f), zb(6, 6, 1, 1, 0.0f), wrong(2, 6, 1, 1, 0.0f);
  for (const float z : {0.0f, -1.0f}) {
    img.draw_triangle(wrong, 0, 0, z, 5, 0, 1.0f, 0, 5, 1.0f, static_cast<const float*>(nullptr));
    img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, z, one, 1.0f, 1.0f, 1.0f);
    img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, z, 0, 5, 1.0f, one, Kelm<float>(), 0, 0, 0, 0, 0, 0);
  }
  EXPECT_TRUE(kelm_test::all_equal(img, 3));
  expect_message([&] { img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, static_cast<const float*>(nullptr)); },
                 message_of(img, "draw_triangle(): Specified color is (null)."));
  expect_message([&] { img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, one); },
                 message_of(img, ("draw_triangle(): Instance and specified " + sizes_text("Z-buffer", wrong) +
                                  " have different dimensions.").c_str()));
  // Light-mapped: the light image is checked before the buffer's size.
  const Kelm<float> flat_light(4, 4, 2, 1, 1.0f);
  expect_message([&] { img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, one, flat_light, 0, 0, 0, 0, 0, 0); },
                 message_of(img, ("draw_triangle(): Invalid specified " + sizes_text("light texture", flat_light) +
                                  ".").c_str()));
  EXPECT_TRUE(kelm_test::all_equal(img, 3));
  EXPECT_TRUE(kelm_test::all_equal(zb, 0));
  // A buffer of another depth or spectrum is accepted.
  Kelm<float> thick(6, 6, 2, 3, 0.0f);
  img.draw_triangle(thick, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, one);
  EXPECT_EQ(img(1, 1), 1);
}

TEST(DepthTriangles, DepthAcrossTheFace) {
  // 1/z of 1, 1 and 2: the rows take 1 + y/4, pixel by pixel.
  Kelm<float> img(6, 6, 1, 1, 0.0f), zb(6, 6, 1, 1, 0.0f);
  img.draw_triangle(zb, 0, 0, 1.0f, 4, 0, 1.0f, 0, 4, 0.5f, one);
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(zb(x, y), x <= 4 - y ? 1 + 0.25f * y : 0) << x << "," << y;
  // Ties pass; a farther face changes nothing; opacity 0 stores 1/z.
  Kelm<float> t(6, 6, 1, 1, 100.0f), zt(6, 6, 1, 1, 0.0f);
  const float c200 = 200;
  t.draw_triangle(zt, 0, 0, 2.0f, 5, 0, 2.0f, 0, 5, 2.0f, &c200, 0.5f);
  t.draw_triangle(zt, 0, 0, 2.0f, 5, 0, 2.0f, 0, 5, 2.0f, &c200, 0.5f);
  EXPECT_EQ(t(1, 1), 175);
  t.draw_triangle(zt, 0, 0, 4.0f, 5, 0, 4.0f, 0, 5, 4.0f, one);
  EXPECT_EQ(t(1, 1), 175);
  Kelm<float> o(6, 6, 1, 1, 100.0f), zo(6, 6, 1, 1, 0.0f);
  o.draw_triangle(zo, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, one, 0.0f);
  EXPECT_TRUE(kelm_test::all_equal(o, 100));
  EXPECT_EQ(zo(2, 2), 1.0f);
  o.draw_triangle(zo, 0, 0, 2.0f, 5, 0, 2.0f, 0, 5, 2.0f, one);
  EXPECT_TRUE(kelm_test::all_equal(o, 100));
}

TEST(DepthTriangles, EdgesAndSpans) {
  // An edge above row 0 starts there from its interpolated position (24/7
  // truncated) with its error at half its rows, not stepped down to it.
  Kelm<float> img(10, 6, 1, 1, 0.0f), zb(10, 6, 1, 1, 0.0f);
  img.draw_triangle(zb, 0, -3, 1.0f, 8, 4, 1.0f, 0, 4, 1.0f, one);
  EXPECT_EQ(changed(img), spans({{0, 0, 3}, {1, 0, 4}, {2, 0, 5}, {3, 0, 6}, {4, 0, 8}}));
  // Three vertices on one row: between the first two in row order.
  Kelm<float> row(14, 5, 1, 1, 0.0f), zr(14, 5, 1, 1, 0.0f);
  row.draw_triangle(zr, 9, 2, 1.0f, 3, 2, 1.0f, 13, 2, 1.0f, one);
  EXPECT_EQ(changed(row), spans({{2, 3, 9}}));
  // Brightness clamped to [0, 2]: the largest value of the colour type, or 0.
  const unsigned char b100 = 100;
  const float f100 = 100;
  const struct {
    bool is_byte;
    float brightness, expected;
  } cases[] = {{true, 5, 255}, {false, 5, FLT_MAX}, {true, 2, 255}, {true, -1, 0}, {false, 0.5f, 50}};
  for (const auto& c : cases) {
    Kelm<float> p(3, 3, 1, 1, 7.0f), zp(3, 3, 1, 1, 0.0f);
    if (c.is_byte) p.draw_triangle(zp, 0, 0, 1.0f, 2, 0, 1.0f, 0, 2, 1.0f, &b100, 1, c.brightness);
    else p.draw_triangle(zp, 0, 0, 1.0f, 2, 0, 1.0f, 0, 2, 1.0f, &f100, 1, c.brightness);
    EXPECT_EQ(p(0, 0), c.expected) << c.brightness;
  }
}

TEST(GouraudTriangles, Levels) {
  // One-pixel faces, all three vertices with the same brightness.
  const unsigned char b255 = 255;
  const float f255 = 255, f100 = 100;
  const struct {
    int colour;  // 0 byte 255, 1 float 255, 2 float 100
    float brightness, expected;
  } cases[] = {
      {0, 1, 255},         {1, 1, 255},         {0, 0.5f, 127},  {1, 0.5f, 127.5f}, {0, 1.999f, 255},
      {0, 2, 255},         {0, 7, 255},         {0, -1, 0},      {1, -0.1f, 0},
      // A brightness that is not a number: level 0.
      {0, std::numeric_limits<float>::quiet_NaN(), 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0},
      // Float colours move toward maxval in double precision: level 257
      // gives maxval/256, 258 maxval/128 (not an infinity), 512 maxval.
      {2, 257.0f / 256, 1.3292279e36f}, {2, 258.0f / 256, 2.6584558e36f}, {2, 2, FLT_MAX},
  };
  for (const auto& c : cases) {
    Kelm<float> p(2, 2, 1, 1, 7.0f), zp(2, 2, 1, 1, 0.0f);
    const float* const fc = c.colour == 1 ? &f255 : &f100;
    if (!c.colour) p.draw_triangle(1, 1, 1, 1, 1, 1, &b255, c.brightness, c.brightness, c.brightness);
    else p.draw_triangle(1, 1, 1, 1, 1, 1, fc, c.brightness, c.brightness, c.brightness);
    EXPECT_FLOAT_EQ(p(1, 1), c.expected) << c.colour << " " << c.brightness;
    EXPECT_EQ(p(0, 0), 7);
    // The same with a depth buffer.
    Kelm<float> q(2, 2, 1, 1, 7.0f);
    if (!c.colour) q.draw_triangle(zp, 1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, &b255, c.brightness, c.brightness, c.brightness);
    else q.draw_triangle(zp, 1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, fc, c.brightness, c.brightness, c.brightness);
    EXPECT_EQ(q(1, 1), p(1, 1));
  }
}

TEST(GouraudTriangles, SpanSteppers) {
  // A span from level 0 to level 10 over 7 columns, colour 256 (the value is
  // the level). Cut at column -3: the start moves to 30/7 = 4 and keeps the
  // error it had; uncut, the same span from column 0.
  const float c256 = 256;
  const float l0 = 0, l10 = 10.0f / 256;
  Kelm<float> cut(5, 1, 1, 1, -1.0f), whole(8, 1, 1, 1, -1.0f);
  cut.draw_triangle(4, 0, -3, 0, 20, 0, &c256, l10, l0, l0);
  EXPECT_EQ(std::vector<float>(cut.begin(), cut.end()), (std::vector<float>{4, 5, 7, 8, 10}));
  whole.draw_triangle(7, 0, 0, 0, 20, 0, &c256, l10, l0, l0);
  EXPECT_EQ(std::vector<float>(whole.begin() + 3, whole.end()), (std::vector<float>{4, 6, 7, 9, 10}));
  // A pixel hidden by the buffer keeps its value; the level steps across it.
  Kelm<float> hid(8, 1, 1, 1, -1.0f), zh(8, 1, 1, 1, 0.0f);
  zh(5, 0) = 10;
  hid.draw_triangle(zh, 7, 0, 1.0f, 0, 0, 1.0f, 20, 0, 1.0f, &c256, l10, l0, l0);
  EXPECT_EQ(std::vector<float>(hid.begin() + 3, hid.end()), (std::vector<float>{4, 6, -1, 9, 10}));
}

TEST(LightTriangles, LightValues) {
  const unsigned char b100 = 100;
  const float f100 = 100;
  const struct {
    bool is_byte;
    float light, expected;
  } cases[] = {
      {true, 1, 100},   {false, 1, 100},      {true, 0.5f, 50},  {true, 2, 255}, {false, 2, FLT_MAX},
      {true, 3, 410},   {false, 3, FLT_MAX},  {true, -0.5f, -50}, {false, 1.5f, 0.5f * FLT_MAX + 50},
  };
  for (const auto& c : cases) {
    Kelm<float> p(3, 3, 1, 1, 7.0f), zp(3, 3, 1, 1, 0.0f);
    const Kelm<float> light(2, 2, 1, 2, c.light);  // one channel more than needed
    if (c.is_byte) p.draw_triangle(0, 0, 2, 0, 0, 2, &b100, light, 0, 0, 1, 0, 0, 1);
    else p.draw_triangle(0, 0, 2, 0, 0, 2, &f100, light, 0, 0, 1, 0, 0, 1);
    EXPECT_FLOAT_EQ(p(1, 0), c.expected) << c.light;
    Kelm<float> q(3, 3, 1, 1, 7.0f);
    if (c.is_byte) q.draw_triangle(zp, 0, 0, 1.0f, 2, 0, 1.0f, 0, 2, 1.0f, &b100, light, 0, 0, 1, 0, 0, 1);
    else q.draw_triangle(zp, 0, 0, 1.0f, 2, 0, 1.0f, 0, 2, 1.0f, &f100, light, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(q(1, 0), p(1, 0));
  }
}

TEST(LightTriangles, LightImage) {
  Kelm<float> img(4, 1, 1, 3, 0.0f);
  // Fewer channels, an empty light image or two slices: refused, even for a
  // face outside the image.
  const Kelm<float> grey(4, 4, 1, 1, 1.0f), empty, thick(4, 4, 2, 3, 1.0f);
  for (const Kelm<float>* light : {&grey, &empty, &thick})
    expect_message([&] { img.draw_triangle(-9, -9, -5, -9, -9, -5, one, *light, 0, 0, 0, 0, 0, 0); },
                   message_of(img, ("draw_triangle(): Invalid specified " + sizes_text("light texture", *light) +
                                    ".").c_str()));
  // Coordinates beyond the light image read its border values.
  Kelm<float> ramp(4, 1, 1, 1);
  for (unsigned int x = 0; x < 4; ++x) ramp[x] = 0.25f * (x + 1);
  Kelm<float> p(2, 1, 1, 1, 0.0f);
  const float c8 = 8;
  p.draw_triangle(0, 0, 0, 0, 0, 0, &c8, ramp, -5, 3, -5, 3, -5, 3);
  p.draw_triangle(1, 0, 1, 0, 1, 0, &c8, ramp, 50, -2, 50, -2, 50, -2);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 8);
  // The target as its own light image: the values it had before the call
  // (pixel 3 reads column 0, already drawn when not copied).
  Kelm<float> self(4, 1, 1, 1);
  const float values[4] = {0.25f, 0.5f, 0.75f, 0.9f};
  for (unsigned int x = 0; x < 4; ++x) self[x] = values[x];
  const float c2 = 2;
  self.draw_triangle(0, 0, 3, 0, 9, 0, &c2, self, 3, 0, 0, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(self.begin(), self.end()), (std::vector<float>{1.8f, 1.5f, 1.0f, 0.5f}));
}
