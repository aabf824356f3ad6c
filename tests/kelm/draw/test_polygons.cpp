// Polygons: the outline's kept points and its running dash pattern, the
// fill's edge crossings (turning rows, horizontal runs, concave shapes),
// each pixel drawn once, and the point-set checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

// A point set of two (or three) rows from the coordinates given.
Kelm<int> points(const std::vector<int>& x, const std::vector<int>& y, const std::vector<int>& z = {}) {
  Kelm<int> p(static_cast<unsigned int>(x.size()), z.empty() ? 2 : 3, 1, 1);
  for (unsigned int i = 0; i < x.size(); ++i) {
    p(i, 0) = x[i];
    p(i, 1) = y[i];
    if (!z.empty()) p(i, 2) = z[i];
  }
  return p;
}

Pixels box(int x0, int y0, int x1, int y1) {
  Pixels p;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

}  // namespace

TEST(PolygonOutline, KeptPointsAndPattern) {
  // A repeated point is dropped: one line there and the closing line back,
  // the pattern running on (0xAAAAAAAA: x = 1, 3, 5 out, 4, 2 back).
  Kelm<float> img(8, 3, 1, 1, 0.0f);
  const float c8 = 8;
  img.draw_polygon(points({1, 1, 5}, {1, 1, 1}), &c8, 0.5f, 0xAAAAAAAAU);
  EXPECT_EQ(changed(img), box(1, 1, 5, 1));
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(img(x, 1), 4) << x;  // each once
  // The last point repeating the first: the closing line is that pixel, drawn
  // again (vertices are shared by the lines that meet there).
  Kelm<float> rep(8, 6, 1, 1, 0.0f);
  rep.draw_polygon(points({1, 5, 5, 1}, {1, 1, 4, 1}), &c8, 0.5f, ~0U);
  EXPECT_EQ(rep(1, 1), 7);  // three times: first line, third line, closing
  EXPECT_EQ(rep(5, 1), 6);
  EXPECT_EQ(rep(3, 1), 4);
  // 0xF0F0F0F0 over the square's 32 steps: the dashes run across every
  // vertex and the closing edge.
  Kelm<float> sq(9, 9, 1, 1, 0.0f);
  sq.draw_polygon(points({0, 7, 7, 0}, {0, 0, 7, 7}), one, 1, 0xF0F0F0F0U);
  Pixels expected = box(0, 0, 3, 0), right = box(7, 0, 7, 3), bottom = box(4, 7, 7, 7), left = box(0, 4, 0, 7);
  for (const Pixels* p : {&right, &bottom, &left}) expected.insert(p->begin(), p->end());
  EXPECT_EQ(changed(sq), expected);
}

TEST(PolygonOutline, VolumeAndChecks) {
  Kelm<float> vol(6, 6, 6, 1, 0.0f);
  vol.draw_polygon(points({0, 5, 5}, {0, 0, 5}, {0, 5, 2}), one, 1, ~0U);
  EXPECT_EQ(vol(0, 0, 0), 1);
  EXPECT_EQ(vol(5, 0, 5), 1);
  EXPECT_EQ(vol(5, 5, 2), 1);
  EXPECT_EQ(vol(0, 0, 5), 0);
  // Fewer than three points: nothing, even with one row; a null colour
  // comes from the first line.
  Kelm<float> img(4, 4, 1, 1, 0.0f);
  img.draw_polygon(Kelm<int>(2, 1, 1, 1, 0), one, 1, ~0U);
  EXPECT_TRUE(changed(img).empty());
  expect_message([&] { img.draw_polygon(Kelm<int>(3, 1, 1, 1, 0), one, 1, ~0U); },
                 message_of(img, "draw_polygon(): Invalid specified point set."));
  expect_message([&] { img.draw_polygon(points({0, 1, 2}, {0, 1, 0}), nullptr, 1, ~0U); },
                 message_of(img, "draw_line(): Specified color is (null)."));
}

TEST(PolygonFill, ShapesWorkedByHand) {
  const float c8 = 8;
  // A square: rows and columns 0 to 10, each pixel blended once.
  Kelm<float> sq(14, 14, 1, 1, 0.0f);
  sq.draw_polygon(points({0, 10, 10, 0}, {0, 0, 10, 10}), &c8, 0.5f);
  EXPECT_EQ(changed(sq), box(0, 0, 10, 10));
  for (const auto& q : changed(sq)) EXPECT_EQ(sq(q.first, q.second), 4);
  // A U with a notch: two spans on the notch's rows, its bottom edge
  // included in the notch.
  Kelm<float> u(8, 7, 1, 1, 0.0f);
  u.draw_polygon(points({0, 2, 2, 4, 4, 6, 6, 0}, {0, 0, 3, 3, 0, 0, 5, 5}), one);
  Pixels expected = box(0, 0, 2, 3), right = box(4, 0, 6, 3), base = box(0, 4, 6, 5);
  expected.insert(right.begin(), right.end());
  expected.insert(base.begin(), base.end());
  EXPECT_EQ(changed(u), expected);
  // A sharp top vertex gives its row one pixel.
  Kelm<float> peak(12, 12, 1, 1, 0.0f);
  peak.draw_polygon(points({5, 10, 5, 0}, {0, 10, 8, 10}), one);
  EXPECT_EQ(changed(peak).count({5, 0}), 1U);
  for (int x = 0; x < 12; ++x)
    if (x != 5) {
      EXPECT_EQ(peak(x, 0), 0) << x;
    }
  // All points on one row: the line from the smallest to the largest x.
  Kelm<float> flat(12, 4, 1, 1, 0.0f);
  flat.draw_polygon(points({4, 9, 2, 7}, {2, 2, 2, 2}), one);
  EXPECT_EQ(changed(flat), box(2, 2, 9, 2));
  // Partly above the image: its rows from 0.
  Kelm<float> cut(12, 12, 1, 1, 0.0f);
  cut.draw_polygon(points({0, 10, 10, 0}, {-5, -5, 3, 3}), one);
  EXPECT_EQ(changed(cut), box(0, 0, 10, 3));
  // Long runs (written by doubling block copies) end exactly at their
  // columns, in every channel.
  Kelm<float> wide(1000, 4, 1, 3, 0.0f);
  const float rgb[3] = {1, 2, 3};
  wide.draw_polygon(points({3, 996, 996, 3}, {1, 1, 2, 2}), rgb);
  for (unsigned int c = 0; c < 3; ++c)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 1000; ++x)
        ASSERT_EQ(wide(x, y, 0, c), y >= 1 && y <= 2 && x >= 3 && x <= 996 ? rgb[c] : 0) << x << "," << y << "," << c;
  // One, two and three points: a point, a line, a triangle.
  Kelm<float> few(8, 8, 1, 1, 0.0f);
  few.draw_polygon(points({1}, {1}), one);
  few.draw_polygon(points({0, 7}, {3, 3}), one);
  few.draw_polygon(points({0, 7, 0}, {5, 5, 7}), one);
  EXPECT_EQ(few(1, 1), 1);
  EXPECT_EQ(changed(few).count({7, 3}), 1U);
  EXPECT_EQ(few(0, 7), 1);
}

TEST(PolygonFill, CoverageOfStarShapes) {
  // Random star-shaped polygons (concave ones among them), partly outside:
  // every pixel drawn lies within a pixel of the polygon, every pixel a
  // pixel and a half inside is drawn, and each is blended once.
  std::srand(9);
  for (int n = 0; n < 100; ++n) {
    const int N = 4 + std::rand() % 9;
    std::vector<int> x(N), y(N);
    const double cx = std::rand() % 60 - 5, cy = std::rand() % 40 - 5;
    for (int k = 0; k < N; ++k) {
      const double a = 2 * 3.14159265358979 * k / N, r = 4 + std::rand() % 20;
      x[k] = static_cast<int>(std::lround(cx + r * std::cos(a)));
      y[k] = static_cast<int>(std::lround(cy + r * std::sin(a)));
    }
    Kelm<float> img(50, 30, 1, 1, 0.0f);
    const float c8 = 8;
    img.draw_polygon(points(x, y), &c8, 0.5f);
    for (int py = 0; py < 30; ++py)
      for (int px = 0; px < 50; ++px) {
        // Even-odd rule at the pixel centre, and the distance to the boundary.
        bool inside = false;
        double d = 1e30;
        for (int k = 0, j = N - 1; k < N; j = k++) {
          if ((y[k] > py) != (y[j] > py) && px < x[j] + (double)(x[k] - x[j]) * (py - y[j]) / (y[k] - y[j]))
            inside = !inside;
          const double ex = x[k] - x[j], ey = y[k] - y[j], l2 = ex * ex + ey * ey;
          double t = l2 ? ((px - x[j]) * ex + (py - y[j]) * ey) / l2 : 0;
          t = t < 0 ? 0 : t > 1 ? 1 : t;
          d = std::min(d, std::hypot(px - (x[j] + t * ex), py - (y[j] + t * ey)));
        }
        const float v = img(px, py);
        ASSERT_TRUE(v == 0 || v == 4) << v;
        if (v == 4) {
          EXPECT_TRUE(inside || d <= 1.0) << px << "," << py << " polygon " << n;
        }
        if (inside && d >= 1.5) {
          EXPECT_EQ(v, 4) << px << "," << py << " polygon " << n;
        }
      }
  }
}

TEST(PolygonFill, Checks) {
  Kelm<float> img(4, 4, 1, 1, 0.0f), empty;
  empty.draw_polygon(points({0, 3, 3, 0}, {0, 0, 3, 3}), nullptr);
  img.draw_polygon(Kelm<int>(), nullptr);
  expect_message([&] { img.draw_polygon(points({0, 3, 3, 0}, {0, 0, 3, 3}), nullptr); },
                 message_of(img, "draw_polygon(): Specified color is (null)."));
  // A set of one row is refused: its y values would be read outside it.
  for (unsigned int n : {1U, 3U, 5U})
    expect_message([&] { img.draw_polygon(Kelm<int>(n, 1, 1, 1, 0), one); },
                   message_of(img, "draw_polygon(): Invalid specified point set."));
  EXPECT_TRUE(changed(img).empty());
}
