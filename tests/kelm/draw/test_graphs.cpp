// Graphs: the vertical scale (given bounds either way round, automatic
// bounds, constant data), segments, the spline, shaded bars, the markers,
// values that are not numbers, and empty data.
#include <gtest/gtest.h>

#include <cmath>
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
const double nan_value = std::numeric_limits<double>::quiet_NaN();

Kelm<double> values(const std::vector<double>& v) {
  Kelm<double> d(static_cast<unsigned int>(v.size()), 1, 1, 1);
  for (unsigned int i = 0; i < v.size(); ++i) d[i] = v[i];
  return d;
}

Pixels box(int x0, int y0, int x1, int y1) {
  Pixels p;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

}  // namespace

TEST(Graphs, VerticalScale) {
  // Given bounds: the first on row 0, the second on the last row.
  Kelm<float> a(11, 11, 1, 1, 0.0f), b(11, 11, 1, 1, 0.0f);
  a.draw_graph(values({0, 10}), one, 1, 0, 1, 0, 10);
  b.draw_graph(values({0, 10}), one, 1, 0, 1, 10, 0);
  EXPECT_EQ(changed(a), (Pixels{{0, 0}, {10, 10}}));
  EXPECT_EQ(changed(b), (Pixels{{0, 10}, {10, 0}}));
  // Equal bounds: the data's own range, the largest value on top.
  Kelm<float> c(3, 3, 1, 1, 0.0f);
  c.draw_graph(values({1, 2, 3}), one, 1, 0, 1, 5, 5);
  EXPECT_EQ(changed(c), (Pixels{{0, 2}, {1, 1}, {2, 0}}));
  // A constant sequence lies on row trunc(1/ca): 50 of 101.
  Kelm<float> d(5, 101, 1, 1, 0.0f);
  d.draw_graph(values({7, 7, 7}), one, 1, 1, 0, 0, 0);
  EXPECT_EQ(changed(d), box(0, 50, 4, 50));
  // Float data as double data.
  Kelm<float> e(40, 30, 1, 1, 0.0f), f(40, 30, 1, 1, 0.0f);
  const Kelm<double> dv = values({0.5, -3, 2.25, 8, 1});
  e.draw_graph(dv, one, 1, 2, 3, 0, 0);
  f.draw_graph(Kelm<float>(dv), one, 1, 2, 3, 0, 0);
  EXPECT_EQ(changed(e), changed(f));
}

TEST(Graphs, OneValue) {
  // Segments and spline: a row across the width; a bar across the width;
  // the marker on column 0, or on width/2 for a bar.
  for (unsigned int plot : {1U, 2U}) {
    Kelm<float> img(9, 11, 1, 1, 0.0f);
    img.draw_graph(values({4}), one, 1, plot, 0, 0, 10);
    EXPECT_EQ(changed(img), box(0, 4, 8, 4)) << plot;
  }
  Kelm<float> bar(9, 11, 1, 1, 0.0f);
  bar.draw_graph(values({4}), one, 1, 3, 0, 0, 10);
  EXPECT_EQ(changed(bar), box(0, 0, 8, 4));  // from the row of 0 to the row of 4
  Kelm<float> m(9, 11, 1, 1, 0.0f), mb(9, 11, 1, 1, 0.0f);
  m.draw_graph(values({4}), one, 1, 0, 1, 0, 10);
  mb.draw_graph(values({4}), one, 1, 3, 1, 0, 10);
  EXPECT_EQ(changed(m), (Pixels{{0, 4}}));
  EXPECT_EQ(mb(4, 4), 1);  // the dot over the dark lower edge
  EXPECT_FLOAT_EQ(mb(3, 4), 0.4f);
}

TEST(Graphs, SegmentsAndSpline) {
  // Segments from (0, Y) to (trunc(k*width/steps) - 1, Y): the last point on
  // the last column.
  Kelm<float> img(21, 11, 1, 1, 0.0f);
  img.draw_graph(values({0, 10, 0}), one, 1, 1, 0, 0, 10);
  EXPECT_EQ(img(0, 0), 1);
  EXPECT_EQ(img(9, 10), 1);
  EXPECT_EQ(img(20, 0), 1);
  // The spline passes through the values (t integer on even columns) and
  // reproduces a straight sequence.
  Kelm<float> s(9, 41, 1, 1, 0.0f);
  const std::vector<double> v = {0, 30, 10, 40, 20};
  s.draw_graph(values(v), one, 1, 2, 0, 0, 40);
  for (int x = 0; x < 9; x += 2) EXPECT_EQ(s(x, static_cast<int>(v[x / 2])), 1) << x;
  Kelm<float> lin(9, 9, 1, 1, 0.0f);
  lin.draw_graph(values({0, 2, 4, 6, 8}), one, 1, 2, 0, 0, 8);
  EXPECT_EQ(lin(3, 3), 1);  // halfway between values inside the sequence
  EXPECT_EQ(lin(5, 5), 1);
  // The pattern runs on from segment to segment.
  Kelm<float> dash(21, 3, 1, 1, 0.0f);
  dash.draw_graph(values({1, 1, 1}), one, 1, 1, 0, 0, 2, 0xFFFF0000U);
  EXPECT_EQ(changed(dash), box(0, 1, 14, 1));  // 10 pixels, then 6 of 12 from x = 9
}

TEST(Graphs, BarsAcrossZero) {
  // 2 and -2 between bounds 3 and -3 on 7 rows: zero on row 3. Light (120)
  // on top and right, dark (40) at the bottom and left, colour inside.
  Kelm<float> img(10, 7, 1, 1, 0.0f);
  const float c100 = 100;
  img.draw_graph(values({2, -2}), &c100, 1, 3, 0, 3, -3);
  const char* const expected[] = {
      "..........",
      "LLLLL.....",
      "DCCCL.....",
      "DDDDLLLLLL",
      ".....DCCCL",
      ".....DDDDD",
      "..........",
  };
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) {
      const char e = expected[y][x];
      const float v = e == 'L' ? 100 * 1.2f : e == 'D' ? 100 * 0.4f : e == 'C' ? 100 : 0;
      EXPECT_FLOAT_EQ(img(x, y), v) << x << "," << y;
    }
}

TEST(Graphs, Markers) {
  const struct {
    int vertex_type;
    Pixels pixels;  // around (10, 10)
  } cases[] = {
      {1, {{10, 10}}},
      {9, {{10, 10}}},
      {2, [] {
         Pixels p = box(7, 10, 13, 10), q = box(10, 7, 10, 13);
         p.insert(q.begin(), q.end());
         return p;
       }()},
      {3, [] {
         Pixels p;
         for (int k = -3; k <= 3; ++k) p.insert({10 + k, 10 + k}), p.insert({10 + k, 10 - k});
         return p;
       }()},
      {6, [] {
         Pixels p = box(7, 7, 13, 13), inner = box(8, 8, 12, 12);
         for (const auto& q : inner) p.erase(q);
         return p;
       }()},
      {7, [] {
         Pixels p;
         for (int k = 0; k <= 4; ++k)
           p.insert({10 + k, 6 + k}), p.insert({14 - k, 10 + k}), p.insert({10 - k, 14 - k}), p.insert({6 + k, 10 - k});
         return p;
       }()},
      {8, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    Kelm<float> img(21, 21, 1, 1, 0.0f);
    img.draw_graph(values({5, 5, 5}), one, 1, 0, c.vertex_type, 0, 10);
    Pixels middle;
    for (const auto& q : changed(img))
      if (q.first >= 5 && q.first <= 15) middle.insert(q);
    EXPECT_EQ(middle, c.pixels) << c.vertex_type;
  }
  // Circles of radius 3, filled and outlined.
  Kelm<float> f(21, 21, 1, 1, 0.0f), o(21, 21, 1, 1, 0.0f);
  f.draw_graph(values({5, 5, 5}), one, 1, 0, 4, 0, 10);
  o.draw_graph(values({5, 5, 5}), one, 1, 0, 5, 0, 10);
  EXPECT_EQ(f(10, 10), 1);
  EXPECT_EQ(f(13, 10), 1);
  EXPECT_EQ(o(10, 10), 0);
  EXPECT_EQ(o(13, 10), 1);
  // Nothing at all for plot type 0 without markers.
  Kelm<float> none(21, 21, 1, 1, 0.0f);
  none.draw_graph(values({5, 1, 9}), one, 1, 0, 0, 0, 10);
  EXPECT_TRUE(changed(none).empty());
}

TEST(Graphs, ValuesThatAreNotNumbers) {
  // Far outside the image: the marker nowhere (no coordinate wraps round
  // into it), the segments to and from it running off the top, a bar from
  // the zero row to row 0.
  for (int kind = 1; kind <= 7; ++kind) {
    Kelm<float> img(21, 11, 1, 1, 0.0f);
    img.draw_graph(values({nan_value, nan_value}), one, 1, 0, kind, 0, 10);
    EXPECT_TRUE(changed(img).empty()) << kind;
  }
  Kelm<float> seg(21, 11, 1, 1, 0.0f);
  seg.draw_graph(values({5, nan_value, 5}), one, 1, 1, 1, 10, 0);
  EXPECT_EQ(seg(0, 5), 1);
  EXPECT_EQ(seg(20, 5), 1);
  EXPECT_EQ(seg(0, 0), 1);  // the segment to the value runs up to row 0
  Kelm<float> bars(4, 11, 1, 1, 0.0f);
  bars.draw_graph(values({nan_value}), one, 1, 3, 0, 10, 0);
  EXPECT_EQ(changed(bars), box(0, 0, 3, 10));
  // NaN bounds scale nothing into the image.
  Kelm<float> nb(21, 11, 1, 1, 0.0f);
  nb.draw_graph(values({1, 2, 3}), one, 1, 1, 7, nan_value, 5);
  EXPECT_TRUE(changed(nb).empty());
}

TEST(Graphs, ChecksAndEmptyData) {
  // A target one row high is left alone, whatever else.
  Kelm<float> flat(10, 1, 1, 1, 0.0f);
  flat.draw_graph(values({1, 2}), nullptr, 1, 1, 1, 0, 0);
  EXPECT_TRUE(changed(flat).empty());
  Kelm<float> img(10, 10, 1, 1, 0.0f);
  expect_message([&] { img.draw_graph(values({1, 2}), nullptr); },
                 message_of(img, "draw_graph(): Specified color is (null)."));
  // Empty data with two bounds: nothing drawn; with equal bounds the
  // automatic scale has no values.
  for (unsigned int plot = 0; plot <= 3; ++plot) img.draw_graph(Kelm<double>(), one, 1, plot, 7, 0, 10);
  img.draw_graph(Kelm<float>(), one, 1, 3, 2, 1, -1);
  EXPECT_TRUE(changed(img).empty());
  try {
    img.draw_graph(Kelm<float>(), one, 1, 1, 1, 0, 0);
    ADD_FAILURE();
  } catch (const KelmInstanceException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<float>::max_min(): Empty instance."), std::string::npos) << e.what();
  }
}
