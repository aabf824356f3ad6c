// Textured triangles: the order of the checks, the texel fetch with
// perspective correction and clamping, spans of one row, brightness per face
// or per vertex, light images with the bump displacement, depth buffers, and
// textures or light images read from a copy when they share the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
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

// A texture whose value is its column (rows and channels alike).
Kelm<float> column_texture(unsigned int w, unsigned int h = 2, unsigned int s = 1) {
  Kelm<float> t(w, h, 1, s);
  for (unsigned int c = 0; c < s; ++c)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x) t(x, y, 0, c) = static_cast<float>(x);
  return t;
}

std::string sizes_text(const char* what, const Kelm<float>& img) {
  char s[96];
  std::snprintf(s, sizeof(s), "%s (%u,%u,%u,%u,%p)", what, img.width, img.height, img.depth, img.spectrum,
                static_cast<const void*>(img.data));
  return s;
}

// One pixel at (1,1) of a 3x3 target from texel (tx, ty) at depth 1.
template<typename tc> float textured_pixel(const Kelm<tc>& tex, int tx, int ty, float brightness) {
  Kelm<float> p(3, 3, 1, 1, -1.0f);
  p.draw_triangle(1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, tex, tx, ty, tx, ty, tx, ty, 1, brightness);
  return p(1, 1);
}

}  // namespace

TEST(TexturedTriangles, Checks) {
  Kelm<float> img(6, 6, 1, 3, 2.0f), zb(6, 6, 1, 1, 0.0f), wrong(6, 2, 1, 1, 0.0f);
  const Kelm<float> empty, grey(4, 4, 1, 1, 1.0f), rgb(4, 4, 1, 3, 1.0f), thick(4, 4, 2, 3, 1.0f);
  // A depth of 0 or below returns first, whatever else is wrong.
  img.draw_triangle(0, 0, 0.0f, 5, 0, 1.0f, 0, 5, 1.0f, empty, 0, 0, 0, 0, 0, 0);
  img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, -1.0f, 0, 5, 1.0f, empty, 0, 0, 0, 0, 0, 0);
  img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 0.0f, empty, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f);
  img.draw_triangle(wrong, 0, 0, -3.0f, 5, 0, 1.0f, 0, 5, 1.0f, empty, 0, 0, 0, 0, 0, 0, empty, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(kelm_test::all_equal(img, 2));
  const auto texture_error = [&](const Kelm<float>& t) {
    return message_of(img, ("draw_triangle(): Invalid specified " + sizes_text("texture", t) + ".").c_str());
  };
  for (const Kelm<float>* t : {&empty, &grey, &thick}) {
    expect_message([&] { img.draw_triangle(0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, *t, 0, 0, 0, 0, 0, 0); },
                   texture_error(*t));
    expect_message([&] { img.draw_triangle(zb, -9, 0, 1.0f, -5, 0, 1.0f, -9, 5, 1.0f, *t, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 1.0f); },
                   texture_error(*t));
  }
  // The buffer's size first, then the texture, then the light image.
  expect_message([&] { img.draw_triangle(wrong, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, grey, 0, 0, 0, 0, 0, 0); },
                 message_of(img, ("draw_triangle(): Instance and specified " + sizes_text("Z-buffer", wrong) +
                                  " have different dimensions.").c_str()));
  expect_message([&] { img.draw_triangle(0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, thick, 0, 0, 0, 0, 0, 0, grey, 0, 0, 0, 0, 0, 0); },
                 texture_error(thick));
  expect_message([&] { img.draw_triangle(zb, 0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, rgb, 0, 0, 0, 0, 0, 0, grey, 0, 0, 0, 0, 0, 0); },
                 message_of(img, ("draw_triangle(): Invalid specified " + sizes_text("light texture", grey) + ".").c_str()));
  EXPECT_TRUE(kelm_test::all_equal(img, 2));
  // Extra texture channels are not used.
  const Kelm<unsigned char> four(4, 4, 1, 4, static_cast<unsigned char>(9));
  img.draw_triangle(0, 0, 1.0f, 5, 0, 1.0f, 0, 5, 1.0f, four, 0, 0, 3, 0, 0, 3);
  EXPECT_EQ(img(1, 1, 0, 2), 9);
}

TEST(TexturedTriangles, TexelPositions) {
  const Kelm<float> tex = column_texture(16);
  // Clamped into the texture.
  EXPECT_EQ(textured_pixel(tex, -5, 0, 1), 0);
  EXPECT_EQ(textured_pixel(tex, 26, 1, 1), 15);
  EXPECT_EQ(textured_pixel(tex, 7, -3, 1), 7);
  // A top vertex alone on its row, from its own values: 1/(1/13) times 5/13
  // is just below 5; at depth 10, 7 stays 7.
  Kelm<float> a(11, 11, 1, 1, -1.0f), b(11, 11, 1, 1, -1.0f);
  a.draw_triangle(5, 0, 13.0f, 0, 10, 13.0f, 10, 10, 13.0f, tex, 5, 0, 0, 1, 15, 1);
  b.draw_triangle(5, 0, 10.0f, 0, 10, 10.0f, 10, 10, 10.0f, tex, 7, 0, 0, 1, 15, 1);
  EXPECT_EQ(a(5, 0), 4);
  EXPECT_EQ(b(5, 0), 7);
  EXPECT_EQ(changed(a, -1).count({4, 0}) + changed(a, -1).count({6, 0}), 0U);
  // Perspective along a span: 1/z and tx/z stepped on screen, one
  // reciprocal per pixel: columns 0, 1 and 5 (1/z reaches 0.33333337, whose
  // reciprocal times 2 is 5.9999995); an affine span would read 0, 3, 6.
  Kelm<float> p(3, 1, 1, 1, -1.0f);
  p.draw_triangle(0, 0, 1.0f, 2, 0, 3.0f, 9, 0, 1.0f, tex, 0, 0, 6, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(p.begin(), p.end()), (std::vector<float>{0, 1, 5}));
}

TEST(TexturedTriangles, SpansAndOrder) {
  const Kelm<float> tex(4, 4, 1, 1, 1.0f);
  // Three vertices on one row: between the first two in argument order.
  Kelm<float> a(24, 8, 1, 1, 0.0f), b(24, 8, 1, 1, 0.0f);
  a.draw_triangle(0, 5, 1.0f, 10, 5, 1.0f, 20, 5, 1.0f, tex, 0, 0, 0, 0, 0, 0);
  b.draw_triangle(20, 5, 1.0f, 0, 5, 1.0f, 10, 5, 1.0f, tex, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(changed(a).size(), 11U);
  EXPECT_EQ(changed(b).size(), 21U);
  // Without two vertices on a row, the argument order does not matter.
  const Kelm<float> ctex = column_texture(32, 32, 3);
  std::srand(3);
  for (int n = 0; n < 50; ++n) {
    int x[3], y[3], t[3];
    float z[3];
    for (int k = 0; k < 3; ++k) {
      x[k] = std::rand() % 40 - 5;
      y[k] = k * 9 + std::rand() % 8 - 4;
      z[k] = 1 + (std::rand() % 100) / 25.0f;
      t[k] = std::rand() % 40 - 4;
    }
    if (y[0] == y[1] || y[1] == y[2] || y[0] == y[2]) continue;
    Kelm<float> first(30, 20, 1, 3, -1.0f), second(30, 20, 1, 3, -1.0f), zf(30, 20, 1, 1, 0.0f), zs(30, 20, 1, 1, 0.0f);
    first.draw_triangle(zf, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2], ctex, t[0], 1, t[1], 2, t[2], 3);
    second.draw_triangle(zs, x[2], y[2], z[2], x[0], y[0], z[0], x[1], y[1], z[1], ctex, t[2], 3, t[0], 1, t[1], 2);
    EXPECT_EQ(std::vector<float>(first.begin(), first.end()), std::vector<float>(second.begin(), second.end()));
    EXPECT_EQ(std::vector<float>(zf.begin(), zf.end()), std::vector<float>(zs.begin(), zs.end()));
  }
}

TEST(TexturedTriangles, BrightnessOpacityAndOverlap) {
  const Kelm<float> f200(2, 2, 1, 1, 200.0f);
  const Kelm<unsigned char> b200(2, 2, 1, 1, static_cast<unsigned char>(200));
  const struct {
    float brightness, byte_value, float_value;
  } cases[] = {{1, 200, 200}, {0, 0, 0}, {-1, 0, 0}, {0.5f, 100, 100}, {2, 255, FLT_MAX}, {3, 255, FLT_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(textured_pixel(b200, 0, 0, c.brightness), c.byte_value) << c.brightness;
    EXPECT_EQ(textured_pixel(f200, 0, 0, c.brightness), c.float_value) << c.brightness;
  }
  // Opacity 0 keeps the values (the depth form still stores 1/z), a
  // negative one adds; ties pass, so a second translucent face blends again.
  Kelm<float> img(4, 4, 1, 1, 100.0f), zb(4, 4, 1, 1, 0.0f);
  img.draw_triangle(zb, 0, 0, 2.0f, 3, 0, 2.0f, 0, 3, 2.0f, f200, 0, 0, 1, 0, 0, 1, 0.0f);
  EXPECT_EQ(img(1, 1), 100);
  EXPECT_EQ(zb(1, 1), 0.5f);
  img.draw_triangle(zb, 0, 0, 2.0f, 3, 0, 2.0f, 0, 3, 2.0f, f200, 0, 0, 1, 0, 0, 1, 0.5f);
  img.draw_triangle(zb, 0, 0, 2.0f, 3, 0, 2.0f, 0, 3, 2.0f, f200, 0, 0, 1, 0, 0, 1, 0.5f);
  EXPECT_EQ(img(1, 1), 175);
  img.draw_triangle(0, 0, 1.0f, 3, 0, 1.0f, 0, 3, 1.0f, f200, 0, 0, 1, 0, 0, 1, -0.5f);
  EXPECT_EQ(img(1, 1), 275);
  // The target as its own texture, and a shared view of a part of it.
  Kelm<float> self = column_texture(10, 1);
  self.draw_triangle(0, 0, 1.0f, 9, 0, 1.0f, 20, 0, 1.0f, self, -1, 0, 8, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(self.begin(), self.end()), (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  Kelm<float> two = column_texture(6, 2);
  Kelm<float> row1 = two.get_shared_rows(1, 1);
  two.draw_triangle(0, 1, 1.0f, 5, 1, 1.0f, 20, 1, 1.0f, row1, -1, 0, 4, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(two.begin() + 6, two.end()), (std::vector<float>{0, 0, 1, 2, 3, 4}));
}

TEST(TexturedGouraudTriangles, Levels) {
  const Kelm<float> f255(2, 2, 1, 1, 255.0f), f100(2, 2, 1, 1, 100.0f);
  const Kelm<unsigned char> b255(2, 2, 1, 1, static_cast<unsigned char>(255));
  const struct {
    int texture;  // 0 byte 255, 1 float 255, 2 float 100
    float brightness, expected;
  } cases[] = {
      {0, 1, 255}, {1, 1, 255}, {0, 0.5f, 127}, {1, 0.5f, 127.5f}, {0, 2, 255}, {0, 9, 255}, {1, -2, 0},
      {2, 257.0f / 256, 1.3292279e36f}, {2, 258.0f / 256, 2.6584558e36f}, {2, 2, FLT_MAX},
  };
  for (const auto& c : cases) {
    Kelm<float> p(3, 3, 1, 1, -1.0f), q(3, 3, 1, 1, -1.0f), zq(3, 3, 1, 1, 0.0f);
    const float b = c.brightness;
    if (!c.texture) {
      p.draw_triangle(1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, b255, 0, 0, 0, 0, 0, 0, b, b, b);
      q.draw_triangle(zq, 1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, b255, 0, 0, 0, 0, 0, 0, b, b, b);
    } else {
      const Kelm<float>& t = c.texture == 1 ? f255 : f100;
      p.draw_triangle(1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, t, 0, 0, 0, 0, 0, 0, b, b, b);
      q.draw_triangle(zq, 1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, t, 0, 0, 0, 0, 0, 0, b, b, b);
    }
    EXPECT_FLOAT_EQ(p(1, 1), c.expected) << c.texture << " " << b;
    EXPECT_EQ(q(1, 1), p(1, 1));
  }
  // Brightness 1 everywhere draws exactly the texture mapping.
  const Kelm<float> tex = column_texture(20, 20, 3);
  Kelm<float> g(16, 16, 1, 3, -1.0f), t(16, 16, 1, 3, -1.0f);
  g.draw_triangle(-3, 2, 1.0f, 14, 0, 3.0f, 5, 15, 2.0f, tex, 0, 0, 19, 3, 7, 19, 1.0f, 1.0f, 1.0f);
  t.draw_triangle(-3, 2, 1.0f, 14, 0, 3.0f, 5, 15, 2.0f, tex, 0, 0, 19, 3, 7, 19);
  EXPECT_EQ(std::vector<float>(g.begin(), g.end()), std::vector<float>(t.begin(), t.end()));
}

TEST(TexturedLightTriangles, LightValuesAndBump) {
  const Kelm<unsigned char> b100(2, 2, 1, 1, static_cast<unsigned char>(100));
  const Kelm<float> f100(2, 2, 1, 1, 100.0f);
  const struct {
    float light, byte_value, float_value;
  } cases[] = {{1, 100, 100}, {0, 0, 0}, {1.5f, 177.5f, 0.5f * FLT_MAX + 50}, {-0.5f, -50, -50}, {3, 410, FLT_MAX}};
  for (const auto& c : cases) {
    const Kelm<float> light(3, 3, 1, 1, c.light);
    Kelm<float> p(3, 3, 1, 1, -1.0f), q(3, 3, 1, 1, -1.0f);
    p.draw_triangle(1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, b100, 0, 0, 0, 0, 0, 0, light, 1, 1, 1, 1, 1, 1);
    q.draw_triangle(1, 1, 1.0f, 1, 1, 1.0f, 1, 1, 1.0f, f100, 0, 0, 0, 0, 0, 0, light, 1, 1, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(p(1, 1), c.byte_value) << c.light;
    EXPECT_FLOAT_EQ(q(1, 1), c.float_value) << c.light;
  }
  // A light image of 1 draws exactly the texture mapping.
  const Kelm<float> tex = column_texture(20, 20, 3), ones(5, 5, 1, 3, 1.0f);
  Kelm<float> l(16, 16, 1, 3, -1.0f), t(16, 16, 1, 3, -1.0f), zl(16, 16, 1, 1, 0.0f), zt(16, 16, 1, 1, 0.0f);
  l.draw_triangle(zl, -3, 2, 1.0f, 14, 0, 3.0f, 5, 15, 2.0f, tex, 0, 0, 19, 3, 7, 19, ones, 0, 0, 4, 0, 0, 4);
  t.draw_triangle(zt, -3, 2, 1.0f, 14, 0, 3.0f, 5, 15, 2.0f, tex, 0, 0, 19, 3, 7, 19);
  EXPECT_EQ(std::vector<float>(l.begin(), l.end()), std::vector<float>(t.begin(), t.end()));
  EXPECT_EQ(std::vector<float>(zl.begin(), zl.end()), std::vector<float>(zt.begin(), zt.end()));
  // Bump mode with two texture channels more than the target: 128 leaves
  // the light lookup where it is, 130 in the first moves it two columns left
  // (clamped at column 0). With one channel more there is no bump mode.
  Kelm<float> ramp(6, 1, 1, 3);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int x = 0; x < 6; ++x) ramp(x, 0, 0, c) = 0.1f * (x + 1);
  const auto lit = [&](unsigned int channels, float d0, int lx) {
    Kelm<float> texture(1, 1, 1, channels, 10.0f);
    if (channels > 3) texture[3] = d0;
    if (channels > 4) texture[4] = 128;
    Kelm<float> p(1, 1, 1, 3, -1.0f);
    p.draw_triangle(0, 0, 1.0f, 0, 0, 1.0f, 0, 0, 1.0f, texture, 0, 0, 0, 0, 0, 0, ramp, lx, 0, lx, 0, lx, 0);
    return p[0];
  };
  EXPECT_FLOAT_EQ(lit(3, 0, 4), 5);
  EXPECT_FLOAT_EQ(lit(5, 128, 4), 5);
  EXPECT_FLOAT_EQ(lit(5, 130, 4), 3);
  EXPECT_FLOAT_EQ(lit(5, 130, 1), 1);
  EXPECT_FLOAT_EQ(lit(4, 200, 4), 5);
  // Light coordinates beyond the light image read its border.
  EXPECT_FLOAT_EQ(lit(3, 0, -7), 1);
  EXPECT_FLOAT_EQ(lit(3, 0, 70), 6);
}

TEST(TexturedLightTriangles, OverlapAndDepth) {
  // The target as its own light image: pixel 3 reads column 0 as it was.
  Kelm<float> self(4, 1, 1, 1);
  const float values[4] = {0.25f, 0.5f, 0.75f, 0.9f};
  for (unsigned int x = 0; x < 4; ++x) self[x] = values[x];
  const Kelm<float> two(1, 1, 1, 1, 2.0f);
  self.draw_triangle(0, 0, 1.0f, 3, 0, 1.0f, 9, 0, 1.0f, two, 0, 0, 0, 0, 0, 0, self, 3, 0, 0, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(self.begin(), self.end()), (std::vector<float>{1.8f, 1.5f, 1.0f, 0.5f}));
  // Opacity 0 still stores 1/z.
  Kelm<float> img(3, 3, 1, 1, 4.0f), zb(3, 3, 1, 1, 0.0f);
  const Kelm<float> light(2, 2, 1, 1, 1.0f);
  img.draw_triangle(zb, 0, 0, 4.0f, 2, 0, 4.0f, 0, 2, 4.0f, two, 0, 0, 0, 0, 0, 0, light, 0, 0, 1, 0, 0, 1, 0.0f);
  EXPECT_TRUE(kelm_test::all_equal(img, 4));
  EXPECT_EQ(zb(0, 0), 0.25f);
}
