// Circles and ellipses: the half-widths of the filled circle row by row, the
// outline's points, each pixel drawn once, circles reaching in from outside,
// and ellipses (whole equal radii as circles, the general conic otherwise)
// against the ideal shape.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

// Half-width of each drawn row around column cx (rows must be centred).
std::map<int, int> half_widths(const Kelm<float>& img, int cx) {
  std::map<int, int> h;
  for (const auto& q : changed(img)) {
    const int d = std::abs(q.first - cx);
    if (!h.count(q.second) || d > h[q.second]) h[q.second] = d;
  }
  return h;
}

}  // namespace

TEST(Circles, FilledHalfWidths) {
  const struct {
    int radius;
    std::map<int, int> rows;  // row offset: half-width
  } cases[] = {
      {0, {{0, 0}}},
      {1, {{-1, 0}, {0, 1}, {1, 0}}},
      {3, {{-3, 1}, {-2, 2}, {-1, 3}, {0, 3}, {1, 3}, {2, 2}, {3, 1}}},
      {5, {{-5, 2}, {-4, 3}, {-3, 4}, {-2, 5}, {-1, 5}, {0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    Kelm<float> img(15, 15, 1, 1, 100.0f);
    const float c200 = 200;
    img.draw_circle(7, 7, c.radius, &c200, 0.5f);
    std::map<int, int> rows;
    Kelm<float> mask(15, 15, 1, 1, 0.0f);
    for (unsigned int y = 0; y < 15; ++y)
      for (unsigned int x = 0; x < 15; ++x) {
        EXPECT_TRUE(img(x, y) == 100 || img(x, y) == 150);  // each pixel blended once
        mask(x, y) = img(x, y) == 150;
      }
    for (const auto& r : half_widths(mask, 7)) rows[r.first - 7] = r.second;
    EXPECT_EQ(rows, c.rows) << c.radius;
    // The rows are full spans.
    EXPECT_EQ(changed(mask).size(), [&] {
      std::size_t n = 0;
      for (const auto& r : c.rows) n += 2 * r.second + 1;
      return n;
    }());
  }
}

TEST(Circles, Outline) {
  Kelm<float> img(9, 9, 1, 1, 0.0f);
  img.draw_circle(4, 4, 0, one, 1, ~0U);
  EXPECT_EQ(changed(img), (Pixels{{4, 4}}));
  Kelm<float> r1(9, 9, 1, 1, 0.0f);
  r1.draw_circle(4, 4, 1, one, 1, ~0U);
  EXPECT_EQ(changed(r1), (Pixels{{3, 4}, {5, 4}, {4, 3}, {4, 5}}));
  // Radius 1 to 30: every point within half a pixel of the circle and
  // symmetric, no pixel produced twice, consecutive points 8-connected.
  for (int r = 1; r <= 30; ++r) {
    Kelm<float> c(64, 64, 1, 1, 0.0f);
    const float c8 = 8;
    c.draw_circle(32, 32, r, &c8, 0.5f, 0xF0F0F0F0U);  // the pattern is not used
    const Pixels p = changed(c);
    for (const auto& q : p) {
      EXPECT_EQ(c(q.first, q.second), 4);
      const int dx = q.first - 32, dy = q.second - 32;
      EXPECT_LE(std::fabs(std::hypot(dx, dy) - r), 0.5 + 1e-9) << r << ": " << dx << "," << dy;
      EXPECT_TRUE(p.count({32 - dx, 32 + dy}) && p.count({32 + dy, 32 + dx})) << r;
      int neighbours = 0;
      for (int ny = -1; ny <= 1; ++ny)
        for (int nx = -1; nx <= 1; ++nx) neighbours += (nx || ny) && p.count({q.first + nx, q.second + ny});
      EXPECT_GE(neighbours, 2) << r;
    }
  }
  // Radius -1: nothing, for both circles.
  Kelm<float> none(9, 9, 1, 1, 0.0f);
  none.draw_circle(4, 4, -1, one, 1, ~0U);
  none.draw_circle(4, 4, -1, one);
  EXPECT_TRUE(changed(none).empty());
}

TEST(Circles, ReachingInFromOutside) {
  // Centred left of the image: its right part is drawn, filled or outlined.
  Kelm<float> a(10, 20, 1, 1, 0.0f), b(10, 20, 1, 1, 0.0f), ref(30, 20, 1, 1, 0.0f), refo(30, 20, 1, 1, 0.0f);
  a.draw_circle(-3, 10, 7, one);
  b.draw_circle(-3, 10, 7, one, 1, ~0U);
  ref.draw_circle(17, 10, 7, one);
  refo.draw_circle(17, 10, 7, one, 1, ~0U);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(a(x, y), ref(x + 20, y)) << x << "," << y;
      EXPECT_EQ(b(x, y), refo(x + 20, y)) << x << "," << y;
    }
  EXPECT_FALSE(changed(a).empty());
  // Huge centres and radii are cut away or clipped without overflow.
  Kelm<float> h(10, 10, 1, 1, 0.0f);
  h.draw_circle(2147483647, 5, 1000, one);
  h.draw_circle(5, -2147483647 - 1, 3, one, 1, ~0U);
  h.draw_circle(-2147483647 - 1, 5, 3, one);
  EXPECT_TRUE(changed(h).empty());
  // Radius 2^31 - 1 reaching into the image: the disc covers it, the
  // outline crosses row 0; only as many steps as the image has rows (or
  // columns) are walked, so the calls are quick.
  Kelm<float> big(10, 10, 1, 1, 0.0f), bigo(10, 10, 1, 1, 0.0f);
  big.draw_circle(2147483647, 5, 2147483647, one);
  bigo.draw_circle(5, 2147483647, 2147483647, one, 1, ~0U);
  EXPECT_EQ(changed(big).size(), 100U);
  Pixels top;
  for (int x = 0; x < 10; ++x) top.insert({x, 0});
  EXPECT_EQ(changed(bigo), top);
  const unsigned char bytes[1] = {9};
  h.draw_circle(5, 5, 2, bytes);
  EXPECT_EQ(h(5, 5), 9);
  expect_message([&] { h.draw_circle(5, 5, 2, static_cast<const float*>(nullptr)); },
                 message_of(h, "draw_circle(): Specified color is (null)."));
}

TEST(Ellipses, CirclesAndSpecialRadii) {
  // Equal whole radii: exactly the circle, filled (pattern 0) or outlined.
  for (unsigned int pattern : {0U, ~0U, 0x0F0F0F0FU}) {
    Kelm<float> e(21, 21, 1, 1, 0.0f), c(21, 21, 1, 1, 0.0f);
    e.draw_ellipse(10, 10, 5.0f, 5.0f, 30, one, 1, pattern);
    if (pattern) c.draw_circle(10, 10, 5, one, 1, ~0U);
    else c.draw_circle(10, 10, 5, one);
    EXPECT_EQ(changed(e), changed(c)) << pattern;
  }
  // A radius of 0 or below: the centre only.
  for (const float r : {0.0f, -2.5f}) {
    Kelm<float> e(9, 9, 1, 1, 0.0f);
    e.draw_ellipse(4, 4, r, 3.0f, 0, one);
    e.draw_ellipse(4, 4, 3.0f, r, 0, one, 1, ~0U);
    EXPECT_EQ(changed(e), (Pixels{{4, 4}}));
  }
  // Radii 5.5: the general path, a disc a little larger than radius 5.
  Kelm<float> e(21, 21, 1, 1, 0.0f), c(21, 21, 1, 1, 0.0f);
  e.draw_ellipse(10, 10, 5.5f, 5.5f, 0, one);
  c.draw_circle(10, 10, 5, one);
  for (const auto& q : changed(c)) EXPECT_EQ(e(q.first, q.second), 1);
  EXPECT_GT(changed(e).size(), changed(c).size());
  // The outline's dashes are not used.
  Kelm<float> solid(21, 21, 1, 1, 0.0f), dashed(21, 21, 1, 1, 0.0f);
  solid.draw_ellipse(10, 10, 7.5f, 3.5f, 20, one, 1, ~0U);
  dashed.draw_ellipse(10, 10, 7.5f, 3.5f, 20, one, 1, 0x0F0F0F0FU);
  EXPECT_EQ(changed(solid), changed(dashed));
  expect_message([&] { solid.draw_ellipse(1, 1, 2.5f, 2.5f, 0, nullptr); },
                 message_of(solid, "draw_ellipse(): Specified color is (null)."));
}

TEST(Ellipses, AgainstTheIdealEllipse) {
  // Filled: every pixel drawn lies inside the ellipse grown by a pixel and a
  // half (its ends are rounded row by row), every pixel inside it shrunk by
  // a pixel is drawn, each blended once. Outlined: the outline lies in the
  // band between the ellipse grown and shrunk by a pixel and a half.
  const float radii[][2] = {{7.5f, 3.5f}, {12.3f, 5.2f}, {4.5f, 9.5f}, {2.5f, 6.5f}, {15.0f, 15.5f}};
  const float angles[] = {0, 17, 45, 90, 130};
  for (const auto& r : radii)
    for (const float angle : angles) {
      const double t = angle * 3.14159265358979 / 180, ct = std::cos(t), st = std::sin(t);
      const auto level = [&](double x, double y, double grow) {
        const double u = (x - 20) * ct + (y - 20) * st, v = -(x - 20) * st + (y - 20) * ct;
        const double a = std::max(r[0] + grow, 0.01), b = std::max(r[1] + grow, 0.01);
        return (u / a) * (u / a) + (v / b) * (v / b);
      };
      Kelm<float> f(41, 41, 1, 1, 0.0f), o(41, 41, 1, 1, 0.0f);
      const float c8 = 8;
      f.draw_ellipse(20, 20, r[0], r[1], angle, &c8, 0.5f, 0);
      o.draw_ellipse(20, 20, r[0], r[1], angle, &c8, 0.5f, ~0U);
      for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
          EXPECT_TRUE(f(x, y) == 0 || f(x, y) == 4);
          EXPECT_TRUE(o(x, y) == 0 || o(x, y) == 4);
          if (f(x, y)) {
            EXPECT_LE(level(x, y, 1.5), 1) << r[0] << "," << r[1] << "@" << angle << ": " << x << "," << y;
          } else {
            EXPECT_GT(level(x, y, -1), 1) << r[0] << "," << r[1] << "@" << angle << ": " << x << "," << y;
          }
          if (o(x, y)) {
            EXPECT_LE(level(x, y, 1.5), 1) << "outline " << x << "," << y;
            EXPECT_GT(level(x, y, -1.5), 1) << "outline " << x << "," << y;
          }
        }
      EXPECT_FALSE(changed(o).empty());
    }
}

TEST(Ellipses, TopAboveTheImage) {
  // The first row drawn of an outline whose top lies above shows only its
  // two end points.
  Kelm<float> img(41, 20, 1, 1, 0.0f);
  img.draw_ellipse(20, 2, 15.5f, 6.5f, 0, one, 1, ~0U);
  unsigned int n = 0;
  for (int x = 0; x < 41; ++x) n += img(x, 0) != 0;
  EXPECT_EQ(n, 2U);
  EXPECT_GT(changed(img).size(), 10U);
}
