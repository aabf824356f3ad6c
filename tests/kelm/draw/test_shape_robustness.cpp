// Shapes at hostile positions: ends, vertices and centres on every edge, just
// outside it and at the ends of the int range draw only inside the image
// (the sanitizer build checks every access), and long fills and large shapes
// stop when the run is cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

const int W = 7, H = 5;
const int positions[] = {-2147483647 - 1, -1000000000, -70000, -1, 0, 3, W - 1, W, H, 70000, 1000000000, 2147483647};

// Every value of the target stays either its initial value or a colour.
void expect_only(const Kelm<float>& img, float a, float b, float c = 0, float d = 0) {
  for (const float v : img) ASSERT_TRUE(v == a || v == b || v == c || v == d) << v;
}

std::atomic<bool> raised(true);
std::atomic<bool>* raised_flag() { return &raised; }

}  // namespace

TEST(ShapeRobustness, LinesAndCircles) {
  const float c = 1;
  const unsigned char b = 1;
  const Kelm<float> tex(3, 3, 1, 1, 1.0f);
  Kelm<float> img(W, H, 1, 1, 0.0f), zb(W, H, 1, 1, 0.0f), vol(W, H, 3, 1, 0.0f);
  for (const int a : positions)
    for (const int d : positions) {
      img.draw_line(a, d, 3, 2, &c);
      img.draw_line(d, a, a, d, &b, 1, 0xF0F0F0F0U, false);
      img.draw_line(zb, a, d, 1.0f, d, a, 2.0f, &c);
      img.draw_line(a, 2, d, 3, tex, a, d, d, a);
      img.draw_line(zb, a, d, 0.5f, 3, 3, 1e-30f, tex, d, 0, a, 0);
      img.draw_rectangle(a, d, d, a, &c, 1, 0xFF00FF00U);
      vol.draw_line(a, d, a, d, a, d, &c);
      img.draw_circle(a, d, 3, &c);
      img.draw_circle(d, a, 70000, &c, 1, ~0U);
      img.draw_circle(3, 2, a < 0 ? -a - 1 : a, &b);
      img.draw_ellipse(a, d, 1e30f, 3.5f, 33, &c);
      img.draw_ellipse(3, 2, std::numeric_limits<float>::infinity(), 2.5f, 0, &c, 1, ~0U);
      img.draw_ellipse(a, 2, std::numeric_limits<float>::quiet_NaN(), 2.5f, 0, &c);
    }
  expect_only(img, 0, 1);
  expect_only(vol, 0, 1);
}

TEST(ShapeRobustness, TrianglesPolygonsGraphsFills) {
  const float c = 1;
  const Kelm<float> tex(3, 3, 1, 1, 1.0f), light(3, 3, 1, 1, 1.0f);
  Kelm<float> img(W, H, 1, 1, 0.0f), zb(W, H, 1, 1, 0.0f);
  for (const int a : positions)
    for (const int d : positions) {
      img.draw_triangle(a, d, d, a, 3, 2, &c);
      img.draw_triangle(zb, a, d, 1.0f, d, 2, 1.0f, 2, a, 1.0f, &c);
      img.draw_triangle(a, d, 3, a, d, 2, &c, 1.0f, 1.0f, 1.0f);
      img.draw_triangle(zb, a, 0, 1.0f, d, 4, 1.0f, 0, a, 1.0f, &c, light, a, d, d, a, 0, 1);
      img.draw_triangle(a, d, 1.0f, d, a, 2.0f, 3, 2, 1.0f, tex, a, d, d, a, 1, 1);
      img.draw_triangle(zb, a, d, 1.0f, d, a, 2.0f, 3, 2, 1.0f, tex, a, d, d, a, 1, 1, 1.0f, 1.0f, 1.0f);
      img.draw_triangle(zb, a, 2, 1.0f, 3, d, 2.0f, d, a, 1.0f, tex, a, d, d, a, 1, 1, light, d, a, a, d, 0, 0);
      const int xs[5] = {a, d, 3, a, 0}, ys[5] = {d, a, 2, 2, a};
      Kelm<int> pts(5, 2, 1, 1);
      for (int k = 0; k < 5; ++k) pts(k, 0) = xs[k], pts(k, 1) = ys[k];
      img.draw_polygon(pts, &c);
      img.draw_polygon(pts, &c, 1, 0xAAAAAAAAU);
    }
  expect_only(img, 0, 1);
  // Graphs of extreme values and bounds.
  const double huge = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
  Kelm<double> data(6, 1, 1, 1);
  const double v[6] = {huge, -huge, nan, 0, 1e-300, -1e20};
  for (int k = 0; k < 6; ++k) data[k] = v[k];
  for (unsigned int plot = 0; plot <= 3; ++plot)
    for (int vertex = 0; vertex < 8; ++vertex) {
      img.draw_graph(data, &c, 1, plot, vertex, 0, 0);
      img.draw_graph(data, &c, 1, plot, vertex, -1, 1);
      img.draw_graph(data, &c, 1, plot, vertex, DBL_MAX, -DBL_MAX);
    }
  expect_only(img, 0, 1, 1.2f, 0.4f);  // the bars' light and dark edges
  // Fills from seeds on every corner of a volume.
  Kelm<float> vol(W, H, 3, 2, 0.0f);
  Kelm<unsigned char> region;
  const float cc[2] = {1, 1};
  for (const int x : {0, W - 1})
    for (const int y : {0, H - 1})
      for (const int z : {0, 2}) {
        Kelm<float>(vol, false).draw_fill(x, y, z, cc, 1, region, 0, true);
        ASSERT_EQ(region.size(), static_cast<uint64>(W) * H * 3);
      }
}

TEST(ShapeRobustness, LongDrawingsAreCancelled) {
  // The run's abort flag stops a fill and large shapes within some rows.
  kelm::set_abort_flag_reader(raised_flag);
  raised = true;
  Kelm<float> img(300, 300, 1, 1, 0.0f);
  const float c = 1;
  Kelm<unsigned char> region;
  EXPECT_THROW(img.draw_fill(0, 0, 0, &c, 1, region), KelmAbortException);
  EXPECT_THROW(img.draw_triangle(0, 0, 299, 0, 0, 299, &c), KelmAbortException);
  EXPECT_THROW(img.draw_circle(150, 150, 140, &c), KelmAbortException);
  EXPECT_THROW(img.draw_ellipse(150, 150, 140.5f, 100.5f, 10, &c), KelmAbortException);
  Kelm<int> square(4, 2, 1, 1);
  const int sx[4] = {0, 299, 299, 0}, sy[4] = {0, 0, 299, 299};
  for (int k = 0; k < 4; ++k) square(k, 0) = sx[k], square(k, 1) = sy[k];
  EXPECT_THROW(img.draw_polygon(square, &c), KelmAbortException);
  kelm::set_abort_flag_reader(nullptr);
  // Small shapes never look at the flag.
  kelm::set_abort_flag_reader(raised_flag);
  Kelm<float> small(20, 20, 1, 1, 0.0f);
  small.draw_triangle(0, 0, 19, 0, 0, 19, &c);
  small.draw_circle(10, 10, 9, &c);
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_EQ(small(5, 5), 1);
}
