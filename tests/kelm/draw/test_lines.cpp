// Lines: the walk from the first end, the cuts at the borders, the dash
// pattern with its phase carried from line to line (one word per method and
// colour type), the volume line and the outlined rectangle. Pixel sets are
// worked by hand or checked against the ideal segment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "kelm/core/image.h"
#include "tests/kelm/draw/draw_test_helpers.h"

using namespace kelm_library;
using kelm_test::changed;
using kelm_test::Pixels;

namespace {

const float one[3] = {1, 1, 1};

Pixels row_pixels(int y, int x0, int x1) {
  Pixels p;
  for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

// Distance from the pixel centre (x, y) to the segment a-b.
double distance_to_segment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  double t = l2 ? ((x - ax) * dx + (y - ay) * dy) / l2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

TEST(Lines, WalkStartsAtTheFirstEnd) {
  Kelm<float> img(12, 8, 1, 1, 0.0f);
  // Only the first pixel's bit is set: (10,5) is drawn, not (0,5).
  img.draw_line(10, 5, 0, 5, one, 1, 0x80000000U, true);
  EXPECT_EQ(changed(img), (Pixels{{10, 5}}));
  img.draw_line(10, 5, 0, 5, one);
  EXPECT_EQ(changed(img), row_pixels(5, 0, 10));  // 11 pixels, both ends
  // One pixel with a fresh pattern whose bit 31 is clear: nothing.
  Kelm<float> dot(3, 3, 1, 1, 0.0f);
  dot.draw_line(1, 1, 1, 1, one, 1, 0x7FFFFFFFU, true);
  EXPECT_TRUE(changed(dot).empty());
  dot.draw_line(1, 1, 1, 1, one);
  EXPECT_EQ(changed(dot), (Pixels{{1, 1}}));
}

TEST(Lines, PixelsFollowTheIdealSegment) {
  // Lines inside the image: one pixel per step of the longer axis, both ends
  // included, each within half a pixel of the segment across that axis.
  std::srand(7);
  for (int n = 0; n < 300; ++n) {
    const int x0 = std::rand() % 40, y0 = std::rand() % 30, x1 = std::rand() % 40, y1 = std::rand() % 30;
    Kelm<float> img(40, 30, 1, 1, 0.0f);
    img.draw_line(x0, y0, x1, y1, one);
    const Pixels p = changed(img);
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), D = std::max(dx, dy);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(D + 1)) << x0 << "," << y0 << " " << x1 << "," << y1;
    EXPECT_TRUE(p.count({x0, y0}) && p.count({x1, y1}));
    for (const auto& q : p) {
      if (!D) continue;
      // Along the major axis (x when dx >= dy), the ideal minor coordinate.
      const double t = dx >= dy ? static_cast<double>(q.first - x0) / (x1 - x0) : static_cast<double>(q.second - y0) / (y1 - y0);
      const double minor = dx >= dy ? y0 + t * (y1 - y0) : x0 + t * (x1 - x0);
      EXPECT_LE(std::fabs((dx >= dy ? q.second : q.first) - minor), 0.5 + 1e-9);
    }
  }
}

TEST(Lines, CutsAtTheBorders) {
  Kelm<float> img(10, 10, 1, 1, 0.0f);
  img.draw_line(-10, 5, 20, 5, one);
  EXPECT_EQ(changed(img), row_pixels(5, 0, 9));
  // The first visible pixel takes bit 31, from either side.
  Kelm<float> a(10, 10, 1, 1, 0.0f), b(10, 10, 1, 1, 0.0f), c(10, 10, 1, 1, 0.0f);
  a.draw_line(-10, 5, 20, 5, one, 1, 0x80000000U, true);
  EXPECT_EQ(changed(a), (Pixels{{0, 5}}));
  b.draw_line(20, 5, -10, 5, one, 1, 0x80000000U, true);
  EXPECT_EQ(changed(b), (Pixels{{9, 5}}));
  // Passing outside a corner: nothing.
  c.draw_line(-10, 5, 5, -10, one);
  c.draw_line(15, 5, 5, 15, one);
  EXPECT_TRUE(changed(c).empty());
  // Ends far outside, huge coordinates included: what is drawn lies inside
  // and near the segment.
  std::srand(11);
  const int far[] = {-2147483647 - 1, -1000000000, -70000, -31, 0, 17, 40, 90000, 2147483647};
  for (int n = 0; n < 400; ++n) {
    const auto near_far = [&] {
      const int f = far[std::rand() % 9], d = std::rand() % 3;
      return f > 0 ? f - d : f + d;  // within the int range
    };
    const int x0 = near_far(), y0 = near_far();
    const int x1 = std::rand() % 80 - 20, y1 = std::rand() % 60 - 15;
    Kelm<float> img2(40, 30, 1, 1, 0.0f);
    img2.draw_line(x0, y0, x1, y1, one);
    for (const auto& q : changed(img2)) {
      // Each cut moves an end by a truncated amount: within two pixels.
      const double tolerance = 2.0 + 1e-6 * (std::fabs(static_cast<double>(x0)) + std::fabs(static_cast<double>(y0)));
      EXPECT_LE(distance_to_segment(q.first, q.second, x0, y0, x1, y1), tolerance)
          << x0 << "," << y0 << " " << x1 << "," << y1;
    }
  }
}

TEST(Lines, DashPhaseRunsOnAndASolidLineLeavesIt) {
  Kelm<float> img(20, 3, 1, 1, 0.0f);
  const std::uint32_t dash = 0xFFFF0000U;
  img.draw_line(0, 0, 9, 0, one, 1, dash, true);    // bits 31..22: all on
  img.draw_line(0, 2, 9, 2, one, 1, ~0U, false);    // solid, between the two
  img.draw_line(0, 1, 19, 1, one, 1, dash, false);  // bits 21..2: 21..16 on
  Pixels expected = row_pixels(0, 0, 9), solid = row_pixels(2, 0, 9), continued = row_pixels(1, 0, 5);
  expected.insert(solid.begin(), solid.end());
  expected.insert(continued.begin(), continued.end());
  EXPECT_EQ(changed(img), expected);
}

TEST(Lines, PatternWordsAreSeparateAndResetOnlyByTheLineItself) {
  Kelm<float> img(40, 8, 1, 1, 0.0f);
  const unsigned char byte_one[1] = {1};
  const std::uint32_t gappy = 0xFFFFFFFEU;
  // Float 2D line of 5 pixels: its phase moves to bit 26.
  img.draw_line(0, 0, 4, 0, one, 1, gappy, true);
  // The byte-colour and the volume lines restart their own words only.
  img.draw_line(0, 1, 4, 1, byte_one, 1, gappy, true);
  img.draw_line(0, 2, 0, 4, 2, 0, one, 1, gappy, true);
  // A null colour and an empty target leave the word alone, even with
  // init_hatch.
  EXPECT_THROW(img.draw_line(0, 0, 3, 0, static_cast<const float*>(nullptr), 1, gappy, true), KelmArgumentException);
  Kelm<float> empty;
  empty.draw_line(0, 0, 3, 0, one, 1, gappy, true);
  img.draw_line(10, 5, 10, 5, one, 1, 0x04000000U, false);  // bit 26: drawn
  EXPECT_EQ(img(10, 5), 1);
  // A line wholly outside with init_hatch true does restart it.
  img.draw_line(-9, -9, -5, -5, one, 1, gappy, true);
  img.draw_line(12, 5, 12, 5, one, 1, 0x80000000U, false);
  EXPECT_EQ(img(12, 5), 1);
}

TEST(Lines, ValuesColoursAndSlices) {
  // Opacity 0.5 blends once per pixel; a byte colour 255 writes 255.
  Kelm<float> img(6, 4, 2, 2, 100.0f);
  const float grey[2] = {200, 200};
  img.draw_line(0, 1, 5, 3, grey, 0.5f);
  for (const auto& q : changed(img, 100)) EXPECT_EQ(img(q.first, q.second, 0, 1), 150);
  EXPECT_EQ(changed(img, 100).size(), 6U);
  const unsigned char white[2] = {255, 0};
  img.draw_line(0, 0, 5, 0, white);
  EXPECT_EQ(img(3, 0, 0, 0), 255);
  EXPECT_EQ(img(3, 0, 0, 1), 0);
  // Only slice 0 of a volume.
  for (unsigned int y = 0; y < 4; ++y)
    for (unsigned int x = 0; x < 6; ++x) EXPECT_EQ(img(x, y, 1, 0), 100);
  kelm_test::expect_message([&] { img.draw_line(0, 0, 1, 1, static_cast<const float*>(nullptr)); },
                            kelm_test::message_of(img, "draw_line(): Specified color is (null)."));
}

TEST(Lines, VolumeLine) {
  Kelm<float> vol(4, 4, 4, 1, 0.0f);
  vol.draw_line(0, 0, 0, 3, 3, 3, one);
  unsigned int count = 0;
  for (unsigned int z = 0; z < 4; ++z)
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 4; ++x)
        if (vol(x, y, z)) {
          ++count;
          EXPECT_TRUE(x == y && y == z);
        }
  EXPECT_EQ(count, 4U);
  // Cut in x on both sides, at y = z = 1.
  Kelm<float> cut(4, 3, 3, 1, 0.0f);
  cut.draw_line(-2, 1, 1, 5, 1, 1, one);
  for (unsigned int x = 0; x < 4; ++x) EXPECT_EQ(cut(x, 1, 1), 1) << x;
  EXPECT_EQ(changed(cut).size(), 0U);  // slice 0 untouched
  // Pattern 0 draws nothing and leaves the phase; a solid line moves it by
  // its number of steps.
  Kelm<float> img(8, 8, 1, 1, 0.0f);
  img.draw_line(0, 0, 0, 2, 0, 0, one, 1, 0xFFFFFFFEU, true);  // 3 steps: bit 28 next
  img.draw_line(0, 1, 0, 7, 1, 0, one, 1, 0, false);
  EXPECT_EQ(changed(img).size(), 3U);
  img.draw_line(5, 5, 0, 5, 5, 0, one, 1, 0x10000000U, false);  // bit 28
  EXPECT_EQ(img(5, 5), 1);
  img.draw_line(0, 7, 0, 3, 7, 0, one, 1, ~0U, false);  // 4 steps: bit 23 next
  img.draw_line(6, 3, 0, 6, 3, 0, one, 1, 0x00800000U, false);
  EXPECT_EQ(img(6, 3), 1);
}

TEST(Lines, OutlinedRectangle) {
  // Clockwise from the top-left corner, the dashes running on: 0xF0F0F0F0
  // over 24 border pixels of (0,0)-(7,5).
  Kelm<float> img(10, 8, 1, 1, 0.0f);
  img.draw_rectangle(7, 5, 0, 0, one, 1, 0xF0F0F0F0U);
  Pixels expected = row_pixels(0, 0, 3), bottom = row_pixels(5, 0, 3);
  expected.insert(bottom.begin(), bottom.end());
  for (int y = 1; y <= 4; ++y) expected.insert({7, y});
  EXPECT_EQ(changed(img), expected);
  // Each border pixel is drawn once: a translucent outline blends once.
  Kelm<float> t(10, 8, 1, 1, 100.0f);
  const float c200 = 200;
  t.draw_rectangle(1, 1, 8, 6, &c200, 0.5f, ~0U);
  const Pixels border = changed(t, 100);
  EXPECT_EQ(border.size(), 24U);
  for (const auto& q : border) EXPECT_EQ(t(q.first, q.second), 150);
  // Two rows only, or one line.
  Kelm<float> flat(10, 8, 1, 1, 0.0f);
  flat.draw_rectangle(1, 1, 5, 2, one, 1, ~0U);
  Pixels two = row_pixels(1, 1, 5), second = row_pixels(2, 1, 5);
  two.insert(second.begin(), second.end());
  EXPECT_EQ(changed(flat), two);
  Kelm<float> thin(10, 8, 1, 1, 0.0f);
  thin.draw_rectangle(3, 6, 3, 1, one, 1, ~0U);
  EXPECT_EQ(changed(thin).size(), 6U);
  kelm_test::expect_message([&] { thin.draw_rectangle(0, 0, 3, 3, nullptr, 1, ~0U); },
                            kelm_test::message_of(thin, "draw_line(): Specified color is (null)."));
}
