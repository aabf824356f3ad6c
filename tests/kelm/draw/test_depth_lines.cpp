// Depth-buffered and textured lines: the early returns and the order of the
// checks, 1/z carried along the walk and through the cuts, the depth test
// (ties pass, opacity 0 still stores), texels by the pixel's index on screen
// or with perspective, and textures read from a copy when they share the
// target's memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kelm/core/image.h"
#include "tests/kelm/draw/draw_test_helpers.h"

using namespace kelm_library;
using kelm_test::changed;
using kelm_test::expect_message;
using kelm_test::message_of;
using kelm_test::Pixels;

namespace {

const float one[3] = {1, 1, 1};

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

}  // namespace

TEST(DepthLines, EarlyReturnsAndChecks) {
  Kelm<float> img(6, 4, 1, 1, 5.0f), wrong(3, 3, 1, 1, 0.0f), zbuffer(6, 4, 1, 1, 0.0f);
  // A depth of 0 or below returns first, whatever else is wrong.
  img.draw_line(wrong, 0, 0, 0.0f, 5, 0, 1.0f, static_cast<const float*>(nullptr));
  img.draw_line(wrong, 0, 0, 1.0f, 5, 0, -1.0f, one);
  Kelm<float> empty;
  empty.draw_line(wrong, 0, 0, 1.0f, 5, 0, 1.0f, static_cast<const float*>(nullptr));
  EXPECT_TRUE(kelm_test::all_equal(img, 5));
  // Then the colour, then the buffer's size, even for a line outside.
  expect_message([&] { img.draw_line(wrong, -9, -9, 1.0f, -5, -5, 1.0f, static_cast<const float*>(nullptr)); },
                 message_of(img, "draw_line(): Specified color is (null)."));
  expect_message([&] { img.draw_line(wrong, 0, 0, 1.0f, 5, 0, 1.0f, one); },
                 message_of(img, ("draw_line(): Instance and specified " + sizes_text("Z-buffer", wrong) +
                                  " have different dimensions.").c_str()));
  // Another depth or spectrum of the buffer is accepted.
  Kelm<float> thick(6, 4, 3, 2, 0.0f);
  img.draw_line(thick, 0, 0, 1.0f, 5, 0, 1.0f, one);
  EXPECT_EQ(img(3, 0), 1);
  // The phase is reset for a line outside the image.
  img.draw_line(zbuffer, 0, 1, 1.0f, 3, 1, 1.0f, one, 1, 0xFFFFFFFEU, true);
  img.draw_line(zbuffer, -9, -9, 1.0f, -5, -5, 1.0f, one, 1, 0xFFFFFFFEU, true);
  img.draw_line(zbuffer, 5, 3, 1.0f, 5, 3, 1.0f, one, 1, 0x80000000U, false);
  EXPECT_EQ(img(5, 3), 1);
}

TEST(DepthLines, DepthAlongTheWalk) {
  // One pixel stores the first end's 1/z.
  Kelm<float> img(6, 4, 1, 1, 0.0f), zb(6, 4, 1, 1, 0.0f);
  img.draw_line(zb, 2, 2, 1.0f, 2, 2, 4.0f, one);
  EXPECT_EQ(zb(2, 2), 1.0f);
  // Linear in 1/z from end 0: 1, 0.75, 0.5.
  img.draw_line(zb, 0, 0, 1.0f, 2, 0, 2.0f, one);
  EXPECT_EQ(zb(0, 0), 1.0f);
  EXPECT_EQ(zb(1, 0), 0.75f);
  EXPECT_EQ(zb(2, 0), 0.5f);
  // The pixels depend on the direction; the first visited stores 1.
  Kelm<float> a(5, 3, 1, 1, 0.0f), za(5, 3, 1, 1, 0.0f), b(5, 3, 1, 1, 0.0f), zb2(5, 3, 1, 1, 0.0f);
  a.draw_line(za, 0, 0, 1.0f, 4, 2, 2.0f, one);
  b.draw_line(zb2, 4, 2, 1.0f, 0, 0, 2.0f, one);
  EXPECT_EQ(changed(a), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
  EXPECT_EQ(changed(b), (Pixels{{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}));
  EXPECT_EQ(za(0, 0), 1.0f);
  EXPECT_EQ(zb2(4, 2), 1.0f);
  // A cut end carries the 1/z of the cut point: 2/3 at column 0, and that
  // of x = 5 (about 1/2) on the last column.
  Kelm<float> c(5, 1, 1, 1, 0.0f), zc(5, 1, 1, 1, 0.0f);
  c.draw_line(zc, -10, 0, 1.0f, 10, 0, 3.0f, one);
  EXPECT_NEAR(zc(0, 0), 2.0f / 3, 1e-6);
  EXPECT_NEAR(zc(4, 0), 0.5f, 1e-6);
  EXPECT_LT(zc(4, 0), zc(0, 0));
}

TEST(DepthLines, DepthTest) {
  Kelm<float> img(6, 2, 1, 1, 100.0f), zb(6, 2, 1, 1, 0.0f);
  const float c200 = 200;
  // Ties pass: the same translucent line blends twice.
  img.draw_line(zb, 0, 0, 2.0f, 5, 0, 2.0f, &c200, 0.5f);
  img.draw_line(zb, 0, 0, 2.0f, 5, 0, 2.0f, &c200, 0.5f);
  EXPECT_EQ(img(3, 0), 175);
  // Farther: nothing changes.
  img.draw_line(zb, 0, 0, 3.0f, 5, 0, 3.0f, one);
  EXPECT_EQ(img(3, 0), 175);
  EXPECT_EQ(zb(3, 0), 0.5f);
  // Opacity 0 keeps the values but stores the depth, which hides what is
  // drawn behind later.
  img.draw_line(zb, 0, 1, 1.0f, 5, 1, 1.0f, one, 0);
  EXPECT_EQ(img(2, 1), 100);
  EXPECT_EQ(zb(2, 1), 1.0f);
  img.draw_line(zb, 0, 1, 2.0f, 5, 1, 2.0f, one);
  EXPECT_EQ(img(2, 1), 100);
  // Pixels the pattern skips leave the buffer alone; the phase moved ten
  // steps: bit 21 is next.
  Kelm<float> p(10, 2, 3, 3, 0.0f), zp(10, 2, 1, 1, 0.0f);
  p.draw_line(zp, 0, 0, 1.0f, 9, 0, 1.0f, one, 1, 0xF0F0F0F0U, true);
  EXPECT_EQ(changed(p), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {8, 0}, {9, 0}}));
  EXPECT_EQ(changed(zp), changed(p));
  p.draw_line(zp, 0, 1, 1.0f, 0, 1, 1.0f, one, 1, 0x00200000U, false);
  EXPECT_EQ(p(0, 1), 1);
  // Slice 0 only, every channel.
  EXPECT_EQ(p(1, 0, 0, 2), 1);
  EXPECT_EQ(p(1, 0, 1, 0), 0);
}

TEST(TexturedLines, TexelsOnScreen) {
  const Kelm<float> tex = column_texture(16);
  const struct {
    int x1, tx0, tx1;
    std::vector<float> columns;
  } cases[] = {
      {4, 0, 8, {0, 2, 4, 6, 8}}, {3, 0, 2, {0, 0, 1, 2}}, {4, 8, 0, {8, 6, 4, 2, 0}}, {0, -5, -5, {0}},
      {0, 26, 26, {15}},
  };
  for (const auto& t : cases) {
    Kelm<float> img(6, 1, 1, 1, -1.0f);
    img.draw_line(0, 0, t.x1, 0, tex, t.tx0, 0, t.tx1, 0);
    for (int x = 0; x <= t.x1; ++x) EXPECT_EQ(img(x, 0), t.columns[x]) << t.tx0 << "->" << t.tx1 << " at " << x;
  }
  // The cut ends carry tx 10 and 15.
  Kelm<float> cut(5, 1, 1, 1, -1.0f);
  cut.draw_line(-10, 0, 10, 0, tex, 0, 0, 20, 0);
  EXPECT_EQ(std::vector<float>(cut.begin(), cut.end()), (std::vector<float>{10, 11, 12, 13, 15}));
  // Perspective: columns 0, 1, 5 (the affine line would read 0, 3, 6).
  Kelm<float> persp(3, 1, 1, 1, -1.0f);
  persp.draw_line(0, 0, 1.0f, 2, 0, 3.0f, tex, 0, 0, 6, 0);
  EXPECT_EQ(std::vector<float>(persp.begin(), persp.end()), (std::vector<float>{0, 1, 5}));
  // A byte texture, and extra texture channels ignored.
  Kelm<unsigned char> bytes(4, 1, 1, 4, static_cast<unsigned char>(7));
  Kelm<float> rgb(3, 1, 1, 3, 0.0f);
  rgb.draw_line(0, 0, 2, 0, bytes, 0, 0, 3, 0);
  EXPECT_TRUE(kelm_test::all_equal(rgb, 7));
}

TEST(TexturedLines, ChecksAndOverlap) {
  Kelm<float> img(5, 2, 1, 3, 0.0f), zb(5, 2, 1, 1, 0.0f), wrong(2, 2, 1, 1, 0.0f);
  const Kelm<float> grey(4, 4, 1, 1, 9.0f), empty;
  // The perspective forms return on a depth of 0 first; the screen form has
  // no depth and checks the texture.
  img.draw_line(0, 0, 0.0f, 4, 0, 1.0f, empty, 0, 0, 1, 0);
  img.draw_line(wrong, 0, 0, 1.0f, 4, 0, -2.0f, empty, 0, 0, 1, 0);
  EXPECT_TRUE(kelm_test::all_equal(img, 0));
  Kelm<float> none;
  none.draw_line(0, 0, 4, 0, empty, 0, 0, 1, 0);
  expect_message([&] { img.draw_line(0, 0, 4, 0, empty, 0, 0, 1, 0); },
                 message_of(img, ("draw_line(): Invalid specified " + sizes_text("texture", empty) + ".").c_str()));
  expect_message([&] { img.draw_line(0, 0, 1.0f, 4, 0, 1.0f, grey, 0, 0, 1, 0); },
                 message_of(img, ("draw_line(): Invalid specified " + sizes_text("texture", grey) + ".").c_str()));
  // The buffer's size is checked before the texture.
  expect_message([&] { img.draw_line(wrong, 0, 0, 1.0f, 4, 0, 1.0f, grey, 0, 0, 1, 0); },
                 message_of(img, ("draw_line(): Instance and specified " + sizes_text("Z-buffer", wrong) +
                                  " have different dimensions.").c_str()));
  EXPECT_TRUE(kelm_test::all_equal(img, 0));
  // The target as its own texture: read as it was before the call.
  Kelm<float> self = column_texture(10, 1);
  self.draw_line(1, 0, 9, 0, self, 0, 0, 8, 0);
  EXPECT_EQ(std::vector<float>(self.begin(), self.end()), (std::vector<float>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  Kelm<float> view = self.get_shared_rows(0, 0);
  self.draw_line(0, 0, 1.0f, 8, 0, 1.0f, view, 1, 0, 9, 0);
  EXPECT_EQ(std::vector<float>(self.begin(), self.end()), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 8}));
}

TEST(TexturedLines, OpacityDepthAndPhases) {
  const Kelm<float> tex = column_texture(8, 1, 3);
  Kelm<float> img(8, 2, 1, 3, 1.0f), zb(8, 2, 1, 1, 0.0f);
  // Opacity 0 stores 1/z only; a negative opacity adds.
  img.draw_line(zb, 0, 0, 2.0f, 7, 0, 2.0f, tex, 0, 0, 7, 0, 0);
  EXPECT_TRUE(kelm_test::all_equal(img, 1));
  EXPECT_EQ(zb(5, 0), 0.5f);
  img.draw_line(0, 1, 7, 1, tex, 0, 0, 7, 0, -0.5f);
  EXPECT_EQ(img(4, 1, 0, 2), 3);
  // Each textured form keeps its own phase.
  Kelm<float> p(16, 6, 1, 3, -1.0f), zp(16, 6, 1, 1, 0.0f);
  const Kelm<unsigned char> btex(8, 1, 1, 3, static_cast<unsigned char>(2));
  const std::uint32_t gappy = 0xFFFFFFFEU;
  // Each of the six textured instances moves only its own word: every one
  // draws 5 pixels (its word then at bit 26) after the others restarted
  // theirs, then a pixel of bit 26 is drawn by each.
  for (int which = 0; which < 6; ++which) {
    const auto line = [&](int k, int y, bool init, std::uint32_t pattern) {
      const int x1 = init ? 4 : 0, x0 = init ? 0 : 10 + which;
      switch (k) {
        case 0: p.draw_line(x0, y, x1 + (init ? 0 : x0), y, tex, 3, 0, 3, 0, 1, pattern, init); break;
        case 1: p.draw_line(x0, y, x1 + (init ? 0 : x0), y, btex, 3, 0, 3, 0, 1, pattern, init); break;
        case 2: p.draw_line(x0, y, 1.0f, x1 + (init ? 0 : x0), y, 1.0f, tex, 3, 0, 3, 0, 1, pattern, init); break;
        case 3: p.draw_line(x0, y, 1.0f, x1 + (init ? 0 : x0), y, 1.0f, btex, 3, 0, 3, 0, 1, pattern, init); break;
        case 4: p.draw_line(zp, x0, y, 1.0f, x1 + (init ? 0 : x0), y, 1.0f, tex, 3, 0, 3, 0, 1, pattern, init); break;
        default: p.draw_line(zp, x0, y, 1.0f, x1 + (init ? 0 : x0), y, 1.0f, btex, 3, 0, 3, 0, 1, pattern, init);
      }
    };
    line(which, 0, true, gappy);
    for (int other = 0; other < 6; ++other)
      if (other != which) line(other, 1, true, gappy);
    p.draw_line(0, 2, 1, 2, one, 1, gappy, true);
    line(which, 5, false, 0x04000000U);
    EXPECT_NE(p(10 + which, 5), -1) << which;
  }
}
