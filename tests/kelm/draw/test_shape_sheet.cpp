// Pictures of the shapes: lines and dashes, polygons, circles and ellipses,
// shaded, light-mapped and textured triangles with a depth buffer, graphs and
// flood fills, each drawn once (every call must run clean). With
// KELM_SHAPE_SHEET set to a folder, each picture is also written there as a
// PNG file, for looking at them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "kelm/core/image.h"
#include "tests/kelm/draw/png_writer.h"

using namespace kelm_library;

namespace {

void keep(const char* name, const Kelm<float>& img) {
  const char* const folder = std::getenv("KELM_SHAPE_SHEET");
  if (!folder) return;
  const std::string path = std::string(folder) + "/" + name + ".png";
  EXPECT_TRUE(kelm_test::write_png(path.c_str(), img)) << path;
}

Kelm<float> canvas(unsigned int w, unsigned int h, float v = 30) { return Kelm<float>(w, h, 1, 3, v); }

// A checkerboard texture with a coloured frame.
Kelm<float> checkerboard(unsigned int n) {
  Kelm<float> t(n, n, 1, 3);
  for (unsigned int y = 0; y < n; ++y)
    for (unsigned int x = 0; x < n; ++x) {
      const bool on = ((x / 8) + (y / 8)) % 2;
      t(x, y, 0, 0) = on ? 240.0f : 40.0f;
      t(x, y, 0, 1) = on ? 240.0f : 80.0f + 2.0f * x;
      t(x, y, 0, 2) = on ? 240.0f : 80.0f + 2.0f * y;
    }
  return t;
}

}  // namespace

TEST(ShapeSheet, Lines) {
  Kelm<float> img = canvas(400, 300);
  const float white[3] = {255, 255, 255}, red[3] = {255, 60, 60}, green[3] = {60, 255, 60}, blue[3] = {90, 90, 255};
  for (int a = 0; a < 360; a += 10) {
    const double r = a * 3.14159265358979 / 180;
    img.draw_line(100, 100, 100 + static_cast<int>(90 * std::cos(r)), 100 + static_cast<int>(90 * std::sin(r)), white);
  }
  // Dashes that run on across a polyline, and a solid line between.
  img.draw_line(220, 20, 390, 20, red, 1, 0xFF00FF00, true);
  img.draw_line(220, 30, 390, 30, green, 1, 0xF0F0F0F0, true);
  img.draw_line(220, 40, 300, 90, blue, 1, 0xFFFF0000, true);
  img.draw_line(220, 95, 390, 95, white);
  img.draw_line(300, 90, 390, 40, blue, 1, 0xFFFF0000, false);
  // Outlined rectangles, one dashed around its corners, one translucent.
  img.draw_rectangle(220, 110, 390, 190, white, 1, 0xF0F0F0F0);
  img.draw_rectangle(230, 120, 380, 180, red, 0.5f, ~0U);
  // Lines cut by every border and lines far outside.
  img.draw_line(-50, 250, 450, 200, green);
  img.draw_line(150, -100, 250, 400, red);
  img.draw_line(-2000000000, -2000000000, 2000000000, 2000000000, blue);
  img.draw_line(-100, 290, -10, 200, white);
  // A volume line through a one-slice image.
  img.draw_line(10, 290, 0, 390, 210, 0, white, 1, ~0U, true);
  keep("lines", img);
}

TEST(ShapeSheet, Polygons) {
  Kelm<float> img = canvas(400, 300);
  const float yellow[3] = {250, 220, 40}, cyan[3] = {40, 220, 250}, white[3] = {255, 255, 255};
  // A concave arrow, a star with sharp vertices, a translucent square.
  const int arrow[2][7] = {{20, 120, 120, 180, 120, 120, 20}, {80, 80, 40, 110, 180, 140, 140}};
  img.draw_polygon(Kelm<int>(&arrow[0][0], 7, 2, 1, 1, true), yellow);
  int star[2][10];
  for (int k = 0; k < 10; ++k) {
    const double r = (k % 2 ? 40 : 100), a = k * 3.14159265358979 / 5 - 3.14159265358979 / 2;
    star[0][k] = 290 + static_cast<int>(r * std::cos(a));
    star[1][k] = 140 + static_cast<int>(r * std::sin(a));
  }
  img.draw_polygon(Kelm<int>(&star[0][0], 10, 2, 1, 1, true), cyan);
  img.draw_polygon(Kelm<int>(&star[0][0], 10, 2, 1, 1, true), white, 1, 0xF0F0F0F0);
  const int square[2][4] = {{60, 200, 200, 60}, {150, 150, 280, 280}};
  img.draw_polygon(Kelm<int>(&square[0][0], 4, 2, 1, 1, true), white, 0.5f);
  // Partly outside.
  const int cut[2][4] = {{-50, 100, 30, -20}, {260, 330, 400, 290}};
  img.draw_polygon(Kelm<int>(&cut[0][0], 4, 2, 1, 1, true), cyan);
  keep("polygons", img);
}

TEST(ShapeSheet, CirclesAndEllipses) {
  Kelm<float> img = canvas(400, 300);
  const float orange[3] = {250, 150, 40}, violet[3] = {180, 90, 250}, white[3] = {255, 255, 255};
  for (int r = 0; r <= 6; ++r) img.draw_circle(15 + r * 18, 15, r, white);
  for (int r = 0; r <= 6; ++r) img.draw_circle(15 + r * 18, 40, r, white, 1, ~0U);
  img.draw_circle(80, 130, 60, orange);
  img.draw_circle(80, 130, 60, white, 1, ~0U);
  img.draw_circle(130, 160, 50, violet, 0.5f);
  for (int k = 0; k < 6; ++k)
    img.draw_ellipse(240 + (k % 3) * 60, 90 + (k / 3) * 110, 40.5f, 15.5f, k * 30.0f, k % 2 ? violet : orange, 1,
                     k % 2 ? ~0U : 0U);
  img.draw_ellipse(60, 290, 100.5f, 40.0f, 10.0f, white, 0.3f);
  keep("circles_ellipses", img);
}

TEST(ShapeSheet, Triangles) {
  Kelm<float> img = canvas(420, 320);
  const float red[3] = {230, 50, 50}, green[3] = {50, 200, 80};
  const unsigned char blue[3] = {60, 90, 240};
  img.draw_triangle(10, 10, 130, 30, 40, 140, red);
  img.draw_triangle(150, 10, 270, 30, 180, 140, green, 0.0f, 1.0f, 1.9f);
  // Light mapping through a gaussian spot.
  Kelm<float> light(64, 64, 1, 3);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < 64; ++y)
      for (unsigned int x = 0; x < 64; ++x)
        light(x, y, 0, c) = 1.6f * std::exp(-((x - 32.0f) * (x - 32.0f) + (y - 32.0f) * (y - 32.0f)) / 300.0f);
  img.draw_triangle(290, 10, 410, 30, 320, 140, blue, light, 0, 0, 63, 0, 32, 63);
  // Textured faces in perspective: two halves of a square leaning back.
  const Kelm<float> tex = checkerboard(64);
  img.draw_triangle(20, 300, 1.0f, 180, 300, 1.0f, 150, 170, 3.0f, tex, 0, 63, 63, 63, 63, 0);
  img.draw_triangle(20, 300, 1.0f, 150, 170, 3.0f, 50, 170, 3.0f, tex, 0, 63, 63, 0, 0, 0);
  img.draw_triangle(200, 300, 1.0f, 300, 300, 1.0f, 250, 170, 2.0f, tex, 0, 63, 63, 63, 32, 0, 0.3f, 1.5f, 1.0f);
  img.draw_triangle(310, 300, 1.0f, 410, 300, 1.0f, 360, 170, 2.0f, tex, 0, 63, 63, 63, 32, 0, light, 0, 63, 63,
                    63, 32, 0);
  keep("triangles", img);

  // Two faces through each other against a depth buffer.
  Kelm<float> scene = canvas(200, 200, 0);
  Kelm<float> zbuffer(200, 200, 1, 1, 0.0f);
  scene.draw_triangle(zbuffer, 10, 10, 1.0f, 190, 40, 3.0f, 60, 190, 1.0f, red, 1.0f, 1.0f);
  scene.draw_triangle(zbuffer, 190, 10, 1.0f, 10, 100, 2.0f, 150, 190, 4.0f, green, 0.0f, 1.0f, 1.5f);
  scene.draw_line(zbuffer, 0, 100, 0.5f, 199, 100, 6.0f, blue);
  keep("zbuffer", scene);
}

TEST(ShapeSheet, Graphs) {
  Kelm<float> img = canvas(400, 300);
  const float yellow[3] = {250, 220, 40}, cyan[3] = {40, 220, 250}, white[3] = {255, 255, 255};
  Kelm<double> values(20, 1, 1, 1);
  for (unsigned int k = 0; k < values.width; ++k) values[k] = std::sin(k * 0.45) * (k % 3 ? 1 : 0.6);
  img.draw_graph(values, yellow, 1, 1, 4, 1.2, -1.2);
  img.draw_graph(values, cyan, 1, 2, 0, 1.2, -1.2);
  Kelm<float> bars(400, 140, 1, 3, 30.0f);
  const float orange[3] = {200, 120, 40};
  bars.draw_graph(values, orange, 1, 3, 7, 1.2, -1.2);
  img.draw_image(0, 150, 0, 0, bars);
  Kelm<float> marks(400, 20, 1, 3, 30.0f);
  for (int kind = 1; kind <= 7; ++kind) {
    Kelm<float> cell(56, 20, 1, 3, 30.0f);
    cell.draw_graph(Kelm<double>(3, 1, 1, 1, 0.0), white, 1, 0, kind, 1, -1);
    marks.draw_image((kind - 1) * 57, 0, 0, 0, cell);
  }
  img.draw_image(0, 290 - 10, 0, 0, marks);
  keep("graphs", img);
}

TEST(ShapeSheet, Fills) {
  Kelm<float> img = canvas(300, 200, 255);
  const float black[3] = {0, 0, 0}, red[3] = {230, 50, 50}, green[3] = {50, 200, 80}, blue[3] = {60, 90, 240};
  img.draw_circle(80, 100, 60, black, 1, ~0U);
  img.draw_line(20, 100, 140, 100, black);
  img.draw_rectangle(170, 30, 280, 170, black, 1, ~0U);
  img.draw_line(170, 30, 280, 170, black);
  Kelm<unsigned char> region;
  img.draw_fill(80, 70, 0, red, 1, region, 0, false);      // upper half of the circle
  img.draw_fill(80, 130, 0, green, 0.5f, region, 0, false);  // lower half, translucent
  img.draw_fill(250, 60, 0, blue, 1, region, 0, true);     // crosses the diagonal's gaps
  keep("fills", img);
}
