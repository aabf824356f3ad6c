// Spans and flat triangles: the walkers started at their clipped positions,
// the span direction fixed once per triangle, the brightness rule with each
// colour type's largest value, and coverage against the ideal triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "kelm/core/image.h"
#include "tests/kelm/draw/draw_test_helpers.h"

using namespace kelm_library;
using kelm_test::changed;
using kelm_test::Pixels;

namespace {

const float one[3] = {1, 1, 1};

Pixels spans(const std::vector<std::array<int, 3>>& rows) {  // {y, x0, x1}
  Pixels p;
  for (const auto& r : rows)
    for (int x = r[1]; x <= r[2]; ++x) p.insert({x, r[0]});
  return p;
}

// Signed distance of (px, py) inside the triangle (positive inside): the
// smallest distance to the three edge lines, for a triangle of either
// orientation.
double inside_distance(double px, double py, const double x[3], const double y[3]) {
  const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  double d = 1e30;
  for (int k = 0; k < 3; ++k) {
    const double ax = x[k], ay = y[k], bx = x[(k + 1) % 3], by = y[(k + 1) % 3];
    const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    d = std::min(d, (area > 0 ? cross : -cross) / std::hypot(bx - ax, by - ay));
  }
  return d;
}

}  // namespace

TEST(Triangles, WalkersAndSpans) {
  // The top above the image: rows from 0, the short walker started at x = 4.
  Kelm<float> img(12, 6, 1, 1, 0.0f);
  img.draw_triangle(0, -4, 8, 4, 0, 4, one);
  EXPECT_EQ(changed(img), spans({{0, 0, 4}, {1, 0, 5}, {2, 0, 6}, {3, 0, 7}, {4, 0, 8}}));
  // Flat top: the short walker on the lower edge from the first row.
  Kelm<float> flat(8, 8, 1, 1, 0.0f);
  flat.draw_triangle(0, 0, 6, 0, 0, 6, one);
  EXPECT_EQ(changed(flat), spans({{0, 0, 6}, {1, 0, 5}, {2, 0, 4}, {3, 0, 3}, {4, 0, 2}, {5, 0, 1}, {6, 0, 0}}));
  // Three vertices on one row: from the first to the second in sorted order,
  // nothing when the first lies right of the second.
  Kelm<float> row(14, 5, 1, 1, 0.0f);
  row.draw_triangle(2, 3, 7, 3, 12, 3, one);
  EXPECT_EQ(changed(row), spans({{3, 2, 7}}));
  Kelm<float> none(14, 5, 1, 1, 0.0f);
  none.draw_triangle(7, 3, 2, 3, 12, 3, one);
  EXPECT_TRUE(changed(none).empty());
  // Wholly above, below, left or right.
  none.draw_triangle(0, -9, 5, -1, 9, -5, one);
  none.draw_triangle(0, 9, 5, 11, 9, 15, one);
  none.draw_triangle(-9, 0, -1, 4, -5, 2, one);
  none.draw_triangle(20, 0, 25, 4, 30, 2, one);
  EXPECT_TRUE(changed(none).empty());
  // A span whose first column lies after its last draws nothing.
  none._draw_scanline(5, 3, 1, one, 1, 1, 1, 0, 14 * 5);
  EXPECT_TRUE(changed(none).empty());
}

TEST(Triangles, Brightness) {
  const float f100[1] = {100};
  const unsigned char b100[1] = {100};
  const struct {
    bool is_byte;
    float brightness, opacity, expected;
  } cases[] = {
      {true, 1.5f, 1, 177.5f},  {false, 1.5f, 1, 0.5f * 100 + 0.5f * FLT_MAX},
      {true, 3, 1, 255},        {false, 3, 1, FLT_MAX},
      {true, -1, 1, 0},         {true, -1, 0.5f, 50},  // old 100 times copacity
      {true, 0.5f, 1, 50},      {false, 1, 0.25f, 100},
  };
  for (const auto& t : cases) {
    Kelm<float> img(3, 3, 1, 1, 100.0f);
    if (t.is_byte) img.fill_triangle(0, 0, 2, 0, 0, 2, b100, t.opacity, t.brightness);
    else img.fill_triangle(0, 0, 2, 0, 0, 2, f100, t.opacity, t.brightness);
    EXPECT_EQ(img(0, 0), t.expected) << t.brightness << " " << t.opacity;
    EXPECT_EQ(img(2, 2), 100);
  }
}

TEST(Triangles, CoverageOfTheIdealTriangle) {
  // Every pixel drawn lies within a pixel of the triangle, every pixel a
  // pixel deep inside is drawn, and a translucent triangle blends each
  // pixel once. An edge cut at row 0 starts from a truncated position with
  // its error term at half its rows: within two pixels then.
  std::srand(5);
  for (int n = 0; n < 200; ++n) {
    int xi[3], yi[3];
    double x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      xi[k] = std::rand() % 70 - 10;
      yi[k] = std::rand() % 50 - 10;
      x[k] = xi[k];
      y[k] = yi[k];
    }
    if ((x[1] - x[0]) * (y[2] - y[0]) == (x[2] - x[0]) * (y[1] - y[0])) continue;  // no area
    const double slack = std::min(yi[0], std::min(yi[1], yi[2])) < 0 ? 2.0 : 1.0;
    Kelm<float> img(50, 30, 1, 1, 100.0f);
    const float c200 = 200;
    img.draw_triangle(xi[0], yi[0], xi[1], yi[1], xi[2], yi[2], &c200, 0.5f);
    for (unsigned int py = 0; py < img.height; ++py)
      for (unsigned int px = 0; px < img.width; ++px) {
        const double d = inside_distance(px, py, x, y);
        const float v = img(px, py);
        EXPECT_TRUE(v == 100 || v == 150) << v;
        if (v == 150) {
          EXPECT_GE(d, -slack) << px << "," << py << " triangle " << n;
        }
        if (d >= slack) {
          EXPECT_EQ(v, 150) << px << "," << py << " triangle " << n;
        }
      }
  }
}

TEST(Triangles, ChecksAndColours) {
  Kelm<float> img(4, 4, 1, 3, 0.0f), empty;
  empty.draw_triangle(0, 0, 3, 0, 0, 3, static_cast<const float*>(nullptr));
  kelm_test::expect_message([&] { img.draw_triangle(0, 0, 3, 0, 0, 3, static_cast<const unsigned char*>(nullptr)); },
                            kelm_test::message_of(img, "draw_triangle(): Specified color is (null)."));
  const unsigned char rgb[3] = {255, 0, 9};
  img.draw_triangle(0, 0, 3, 0, 0, 3, rgb);
  EXPECT_EQ(img(0, 0, 0, 0), 255);
  EXPECT_EQ(img(0, 0, 0, 1), 0);
  EXPECT_EQ(img(0, 0, 0, 2), 9);
}
