// The shape commands (point, line, polygon, ellipse, flood, graph) through
// the interpreter: their argument forms and defaults, positions and radii in
// percent resolved per image, colours completed to the channels, patterns,
// messages and errors. Expected images come from the library's drawing
// operations called with the positions worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// Runs shape commands through the interpreter and compares the pixels, the console text or the
// error with values worked out independently. For pixels, drawn() applies the library's own
// drawing call to a copy of the input and expect_cases() demands equal values. expect_message()
// and expect_invalid() cover what is printed and what is refused. Inputs are mostly uniform
// images, so a changed pixel can come only from the shape. Tests that need several images, an
// appended copy or an unusual error drive a Runner themselves.
Image filled(unsigned int w, unsigned int h, unsigned int s, float value) { return Image(w, h, 1, s, value); }

// The copy must not share pixels with the input: the same input is later handed to the command as
// its starting image, and expect_cases() also requires the result to differ from it.
Image drawn(const Image& input, const std::function<void(Image&)>& draw) {
  Image r(input, false);
  draw(r);
  return r;
}

struct Case {
  const char* line;
  Image input, expected;
};

// A fresh Runner per case keeps interpreter state from carrying over. The ASSERT checks leave this
// helper at the first failure, so the remaining cases of that list are skipped while the calling
// test goes on.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({c.input}), {"A"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    ASSERT_EQ(r.images.width, 1U) << c.line;
    EXPECT_TRUE(same_values(r.images[0], std::vector<double>(c.expected.begin(), c.expected.end()))) << c.line;
    // Guards against a vacuous match: if the shape fell outside the image, or had the input's own
    // value, the command and the library call would agree without proving anything.
    EXPECT_FALSE(same_values(r.images[0], std::vector<double>(c.input.begin(), c.input.end())))
        << c.line << ": nothing drawn";
  }
}

// Looks for the text anywhere in the console output and leaves the pixels unchecked, so a message
// case may use positions or patterns that have no counterpart in expect_cases().
void expect_message(const char* line, const Image& input, const char* message) {
  Runner runner;
  const Run_result r = runner.run(line, list_of({input}), {"A"});
  EXPECT_FALSE(r.is_error) << line << ": " << r.error;
  EXPECT_TRUE(contains(r.console, message)) << line << "\n" << r.console;
}

// The argument is quoted in the expected error exactly as written here, so the command has to
// report its original text and not a parsed or rounded form. An empty string tests the command
// name followed by just a space.
void expect_invalid(const char* command, const std::vector<const char*>& arguments, const Image& input) {
  for (const char* a : arguments) {
    Runner runner;
    const Run_result r = runner.run((std::string(command) + " " + a).c_str(), list_of({input}), {"A"});
    EXPECT_TRUE(contains(r.error, invalid(command, a))) << command << " " << a << ": " << r.error;
  }
}

// Four values are enough for the one to three channels of the images here. Black stands for the
// default colour, and white for a single 255 completed to the other channels.
const float black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 255};

}  // namespace

TEST(PointCommand, FormsPositionsAndColors) {
  const Image rgb = filled(101, 101, 3, 7), even = filled(100, 100, 3, 7), vol(6, 6, 5, 2, 7.0f);
  // A colour list shorter than the channel count is repeated from its start: 255,0 on three
  // channels gives 255,0,255.
  const float magenta[3] = {255, 0, 255}, mix[2] = {1, 2};
  // A percentage is taken of size - 1, then rounded. For width 101, 50% is 50 exactly; for depth
  // 5, 75% of 4 is slice 3, and 1.4 becomes column 1. Omitted coordinates are 0, opacity defaults
  // to 1 and the colour to black.
  expect_cases({
      {"point 50%,50%", rgb, drawn(rgb, [](Image& i) { i.draw_point(50, 50, 0, black, 1); })},
      {"point 50%,50%", even, drawn(even, [](Image& i) { i.draw_point(50, 50, 0, black, 1); })},  // 49.5 -> 50
      {"point 3", rgb, drawn(rgb, [](Image& i) { i.draw_point(3, 0, 0, black, 1); })},
      {"point 10,10,0,1,255", rgb, drawn(rgb, [](Image& i) { i.draw_point(10, 10, 0, white, 1); })},
      {"point 10,10,0,1,255,0", rgb, drawn(rgb, [&](Image& i) { i.draw_point(10, 10, 0, magenta, 1); })},
      {"point 1.4,2,75%,0.5,1,2", vol, drawn(vol, [&](Image& i) { i.draw_point(1, 2, 3, mix, 0.5f); })},
  });
  // The message repeats positions as typed, percent sign included, while an omitted z is shown as
  // 0.
  expect_message("point 50%,50%", rgb, "Draw point (50%,50%,0) on image [0], with opacity 1 and color (default).");
  expect_message("point 1,2.5,3,0.5,255,0", vol,
                 "Draw point (1,2.5,3) on image [0], with opacity 0.5 and color (255,0).");
  expect_invalid("point", {"", "a", "1,2,3,4,5,6,x", "1%%", "1,,2", "1,2,3,x"}, rgb);
}

TEST(LineCommand, PatternsAndColors) {
  const Image rgb = filled(20, 20, 3, 7);
  const float green[3] = {0, 128, 0};
  // The value after the opacity is a pattern only if it starts with 0x; otherwise the colour
  // begins there. So in 1,0,128,0 the opacity is 1 and the colour 0,128,0, with a solid line. On a
  // 20 pixel side, 100% is coordinate 19.
  expect_cases({
      {"line 0,0,10,10", rgb, drawn(rgb, [](Image& i) { i.draw_line(0, 0, 10, 10, black); })},
      {"line 0,0,10,10,1,0xF0F0F0F0", rgb,
       drawn(rgb, [](Image& i) { i.draw_line(0, 0, 10, 10, black, 1, 0xF0F0F0F0U, true); })},
      {"line 0,0,10,10,1,0,128,0", rgb, drawn(rgb, [&](Image& i) { i.draw_line(0, 0, 10, 10, green); })},
      {"line 0,0,10,10,0.5,0xFF00FF00,0,128,0", rgb,
       drawn(rgb, [&](Image& i) { i.draw_line(0, 0, 10, 10, green, 0.5f, 0xFF00FF00U, true); })},
      {"line 100%,0,0,100%,1,255", rgb, drawn(rgb, [&](Image& i) { i.draw_line(19, 0, 0, 19, white); })},
  });
  // The pattern is printed in lower-case hexadecimal however it was typed, and as 0xffffffff when
  // the argument has none.
  expect_message("line 0,0,10%,10,1,0xF0F0", rgb,
                 "Draw line (0,0) - (10%,10) on image [0], with opacity 1, pattern 0xf0f0 and color (default).");
  expect_message("line 0,0,1,1,0.5,0,128,0", rgb,
                 "Draw line (0,0) - (1,1) on image [0], with opacity 0.5, pattern 0xffffffff and color (0,128,0).");
  // An upper-case X is not a pattern (nor a colour).
  expect_invalid("line", {"", "0,0,1", "0,0,1,1,1,0XF0", "0,0,1,1,a", "0,0,1,1,1,0x", "0,0,1,q"}, rgb);
}

TEST(PolygonCommand, VerticesOpacityPatternAndColor) {
  const Image rgb = filled(20, 20, 3, 7);
  const auto points = [](std::vector<int> xy) {
    kelm_library::Kelm<int> p(static_cast<unsigned int>(xy.size() / 2), 2, 1, 1);
    // The library takes vertices as an N x 2 image, one column per vertex, with x in row 0 and y
    // in row 1; the flat x,y list is rearranged into that layout.
    for (unsigned int k = 0; k < p.width; ++k) p(k, 0) = xy[2 * k], p(k, 1) = xy[2 * k + 1];
    return p;
  };
  const float c255[3] = {255, 255, 255}, c00[3] = {0, 0, 0};
  // A pattern turns the filled polygon into an outline. In the four-vertex case 50% of 19 is 9.5,
  // which rounds to row 10. A polygon of one vertex comes out as a single point.
  expect_cases({
      {"polygon 3,0,0,10,0,5,10", rgb, drawn(rgb, [&](Image& i) { i.draw_polygon(points({0, 0, 10, 0, 5, 10}), black); })},
      {"polygon 3,0,0,10,0,5,10,1,0xFF,255", rgb,
       drawn(rgb, [&](Image& i) { i.draw_polygon(points({0, 0, 10, 0, 5, 10}), c255, 1, 0xFF); })},
      // The first value after the vertices is the opacity: 255, colour 0,0.
      {"polygon 3,0,0,10,0,5,10,255,0,0", rgb,
       drawn(rgb, [&](Image& i) { i.draw_polygon(points({0, 0, 10, 0, 5, 10}), c00, 255); })},
      {"polygon 4,0,0,100%,0,100%,50%,0,50%,0.5", rgb,
       drawn(rgb, [&](Image& i) { i.draw_polygon(points({0, 0, 19, 0, 19, 10, 0, 10}), black, 0.5f); })},
      {"polygon 1,3,4", rgb, drawn(rgb, [&](Image& i) { i.draw_point(3, 4, 0, black, 1); })},
  });
  expect_message("polygon 3,0,0,10,0,5,10", rgb,
                 "Draw 3-vertices filled polygon on image [0], with opacity 1 and color (default).");
  expect_message("polygon 3,0,0,10,0,5,10,0.5,0xff,1,2", rgb,
                 "Draw 3-vertices outlined polygon on image [0], with opacity 0.5, pattern 0xff and color (1,2).");
  // The leading count must be positive and followed by that many full pairs: 3,0,0,10,0 announces
  // three vertices but gives two, and 0 or -2 is refused whatever follows.
  expect_invalid("polygon", {"", "3,0,0,10,0", "0,1,1", "3", "-2,0,0,1,1", "2,a,0,1,1", "x,0,0"}, rgb);
  // A pattern written right after the vertices reads as an opacity of 0 and
  // a colour that is no value list.
  Runner runner;
  // Kept out of expect_invalid() because the failure has another wording: the argument itself is
  // accepted, and the error arises when x0F is read as the colour values.
  const Run_result r = runner.run("polygon 3,0,0,10,0,5,10,0x0F", list_of({rgb}), {"A"});
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'polygon': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "Invalid sequence of filling values")) << r.error;
}

TEST(EllipseCommand, CirclesEllipsesAndRadii) {
  const Image big = filled(300, 400, 1, 7), img = filled(40, 30, 3, 7);
  const float c9[3] = {9, 9, 9};
  // The centre follows the size - 1 rule, so 50% of 299 is 149.5 and rounds to 150, whereas a
  // radius in percent refers to the image diagonal. A missing second radius equals the first, and
  // equal radii give a circle whatever the angle. A pattern selects the outline, but its bits are
  // not used: 0x1 and 0xF0F0 both expect ~0U. Radii are rounded too, 12.4 to 12 and 5.5 to 6.
  expect_cases({
      // 10% of the diagonal 500: radius 50 at (150, 200).
      {"ellipse 50%,50%,10%", big, drawn(big, [](Image& i) { i.draw_circle(150, 200, 50, black, 1); })},
      {"ellipse 10,10,5,5,30,1,0x1", img, drawn(img, [](Image& i) { i.draw_circle(10, 10, 5, black, 1, ~0U); })},
      {"ellipse 20,15,12,5,30", img, drawn(img, [](Image& i) { i.draw_ellipse(20, 15, 12, 5, 30, black, 1, 0); })},
      {"ellipse 20,15,12.4,5.5,-20,0.5,0xF0F0,9", img,
       drawn(img, [&](Image& i) { i.draw_ellipse(20, 15, 12, 6, -20, c9, 0.5f, ~0U); })},
      {"ellipse 20,15,6,6,0,1,9", img, drawn(img, [&](Image& i) { i.draw_circle(20, 15, 6, c9, 1); })},
  });
  expect_message("ellipse 50%,50%,10%", big,
                 "Draw filled ellipse at (50%,50%) with radii (10%,10%) on image [0], with orientation 0 deg., "
                 "opacity 1 and color (default).");
  // Unlike the line and polygon messages, this one omits the pattern and says just "outlined".
  expect_message("ellipse 1,2,3,4,5,0.5,0x3,1", img,
                 "Draw outlined ellipse at (1,2) with radii (3,4) on image [0], with orientation 5 deg., opacity 0.5 "
                 "and color (1).");
  expect_invalid("ellipse", {"", "1,2", "1,2,r", "1,2,3,4,x", "1,2,3,4,5,6,0X1"}, img);
}

TEST(FloodCommand, FormsAndCopies) {
  Image img = filled(10, 8, 1, 0);
  // Column 5 is a full-height wall that blocks both kinds of connectivity at tolerance 0. The
  // diagonal from (4,0) to (0,4) is closed to side steps but lets corner steps through, for
  // example from (3,0) to (4,1), so the two connectivity modes give different regions.
  for (int y = 0; y < 8; ++y) img(5, y) = 1;
  for (int k = 0; k < 5; ++k) img(4 - k, k) = 1;  // a diagonal wall in the left half
  const float c3[1] = {3};
  const auto fill = [&](int x, int y, float tolerance, bool is_high, float opacity) {
    return drawn(img, [&](Image& i) {
      // The library call returns the filled region through this argument, which stands before the
      // tolerance and so cannot be left out; its content is not looked at.
      kelm_library::Kelm<unsigned char> region;
      i.draw_fill(x, y, 0, c3, opacity, region, tolerance, is_high);
    });
  };
  // With tolerance 1 the walls, which differ from the start value by exactly 1, are filled as
  // well, so the last two cases cover the whole image.
  expect_cases({
      {"flood 0,0,0,0,0,1,3", img, fill(0, 0, 0, false, 1)},
      {"flood 0,0,0,0,1,1,3", img, fill(0, 0, 0, true, 1)},  // crosses the diagonal
      {"flood 100%,100%,0,1,0,0.5,3", img, fill(9, 7, 1, false, 0.5f)},
      {"flood 9,1,0,1,0,1,3", img, fill(9, 1, 1, false, 1)},
  });
  // An infinite z is accepted as a position and echoed unchanged; what it fills is not checked
  // here.
  expect_message("flood 1,2%,inf,0.5,1,0.3,1,2", img,
                 "Flood fill image [0] from (1,2%,inf), with tolerance 0.5, high connectivity, opacity 0.3 and color "
                 "(1,2).");
  expect_message("flood 1", img,
                 "Flood fill image [0] from (1,0,0), with tolerance 0, low connectivity, opacity 1 and color "
                 "(default).");
  // With '+', the filled copy is appended.
  Runner runner;
  // The original must stay as it was at index 0, with the result behind it under the name A~.
  const Run_result r = runner.run("+flood 9,7,0,1,0,0.5,3", list_of({img}), {"A"});
  ASSERT_EQ(r.images.width, 2U);
  const Image expected = fill(9, 7, 1, false, 0.5f);
  EXPECT_TRUE(same_values(r.images[0], std::vector<double>(img.begin(), img.end())));
  EXPECT_TRUE(same_values(r.images[1], std::vector<double>(expected.begin(), expected.end())));
  EXPECT_EQ(r.names[1], "A~");
  expect_invalid("flood", {"", "0,0,0,-1", "0,0,0,nan", "a", "0,0,0,0,x", "0,0,0,0,1,1,q"}, img);
}

TEST(GraphCommand, FormulaAndDataset) {
  const Image img = filled(64, 40, 3, 7);
  // 'sin(x)' over (-4, 4) with 65536 samples.
  const auto curve = [](const std::function<double(double)>& f, unsigned int res, double x0, double x1) {
    kelm_library::Kelm<double> v(res, 1, 1, 1);
    // Both ends of the range are sampled, hence the division by res - 1: five samples over 0 to 1
    // give 0, 0.25, 0.5, 0.75 and 1. res must be at least 2, as 1 would divide by zero.
    for (unsigned int k = 0; k < res; ++k) v[k] = f(x0 + k * (x1 - x0) / (res - 1));
    return v;
  };
  const auto sine = [](double x) { return std::sin(x); };
  const auto identity = [](double x) { return x; };
  const float c255[3] = {255, 255, 255};
  // After the formula come resolution, plot type, vertex type, x bounds, y bounds, opacity,
  // pattern and colour. In the last case 0,1 is the x range and 2,-1 the y range, passed on in
  // that reversed order.
  expect_cases({
      {"graph 'sin(x)'", img, drawn(img, [&](Image& i) { i.draw_graph(curve(sine, 65536, -4, 4), black, 1, 1, 1, 0, 0); })},
      // Plot type 0 with vertex type 0 becomes plot type 1.
      {"graph 'x',10,0,0", img, drawn(img, [&](Image& i) { i.draw_graph(curve(identity, 10, -4, 4), black, 1, 1, 0, 0, 0); })},
      {"graph 'x',5,3,7,0,1,2,-1,0.5,0xFF00FF00,255", img,
       drawn(img, [&](Image& i) { i.draw_graph(curve(identity, 5, 0, 1), c255, 0.5f, 3, 7, 2, -1, 0xFF00FF00U); })},
  });
  // Omitted x bounds are reported as (0,0), although the sampling then runs over (-4,4) as the
  // expected curve shows.
  expect_message("graph 'sin(x)'", img,
                 "Draw graph of formula 'sin(x)' on image [0], with resolution 65536, linear contours, dot vertices, "
                 "x-range = (0,0), y-range = (0,0), opacity 1, pattern 0xffffffff and color (default).");
  // The resolution is rounded, so 9.6 is reported as 10 samples.
  expect_message("graph 'x',9.6,2,4,-1,1,0,5,0.5,1", img,
                 "Draw graph of formula 'x' on image [0], with resolution 10, spline contours, filled circle "
                 "vertices, x-range = (-1,1), y-range = (0,5), opacity 0.5, pattern 0xffffffff and color (1).");
  // A dataset: one image of the list, drawn on the others.
  Image data(4, 1, 1, 1);
  for (int k = 0; k < 4; ++k) data[k] = static_cast<float>(k * k);
  Runner runner;
  // A dataset brings its own samples, so resolution and x bounds drop out of the argument: 3,6 are
  // the plot and vertex types, 10,0 the y bounds, 1 the opacity and 9 the colour. Selecting [0]
  // keeps the dataset image itself from being drawn on.
  Run_result r = runner.run("graph[0] [1],3,6,10,0,1,9", list_of({img, data}), {"A", "B"});
  ASSERT_FALSE(r.is_error) << r.error;
  const float c9[3] = {9, 9, 9};
  const Image expected = drawn(img, [&](Image& i) { i.draw_graph(data, c9, 1, 3, 6, 10, 0); });
  EXPECT_TRUE(same_values(r.images[0], std::vector<double>(expected.begin(), expected.end())));
  EXPECT_TRUE(contains(r.console, "Draw graph of dataset [1] on image [0], with bar contours, square vertices, "
                                  "y-range = (10,0), opacity 1, pattern 0xffffffff and color (9)."))
      << r.console;
  // Types 0,0 are reported as linear contours without vertices, the same replacement of plot type
  // 0 as for a formula.
  r = runner.run("graph[0] [1],0,0", list_of({img, data}), {"A", "B"});
  EXPECT_TRUE(contains(r.console, "with linear contours, no vertices")) << r.console;
  // An empty dataset with two bounds draws nothing.
  r = runner.run("graph[0] [1],1,1,0,5", list_of({img, Image()}), {"A", "B"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], std::vector<double>(img.begin(), img.end())));
  // The limits are a plot type up to 3, a vertex type up to 7 and a positive resolution. An
  // unclosed quote is refused, and so is a lower y bound without its upper one.
  for (const char* a : {"[1],1,8", "[1],4", "'x',0", "'x',-1", "'x',10,4", "'x',10,1,8", "'x", "[1],1,1,0"}) {
    Runner run2;
    const Run_result e = run2.run((std::string("graph[0] ") + a).c_str(), list_of({img, data}), {"A", "B"});
    EXPECT_TRUE(contains(e.error, invalid("graph", a))) << a << ": " << e.error;
  }
  // A formula that does not compile fails before anything is drawn.
  r = runner.run("graph 'x+'", list_of({img}), {"A"});
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(same_values(r.images[0], std::vector<double>(img.begin(), img.end())));
}

TEST(ShapeCommands, LibraryAxes) {
  // The script library's axes: two lines through the centre, colour 255.
  const Image img = filled(101, 51, 1, 0);
  // The axes command comes from the script library, so this Runner is built with arguments the
  // others do without.
  Runner runner(nullptr, true);
  const Run_result r = runner.run("axes", list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  // The odd sizes put the centre on whole pixels, 50% of 100 being 50 and 50% of 50 being 25, so
  // no rounding is involved. The conditional covers the whole || test: 255 on either line, 0
  // elsewhere.
  for (int y = 0; y < 51; ++y)
    for (int x = 0; x < 101; ++x) EXPECT_EQ(r.images[0](x, y), x == 50 || y == 25 ? 255 : 0) << x << "," << y;
  const Run_result r2 = runner.run("axes 9", list_of({img}), {"A"});
  ASSERT_FALSE(r2.is_error) << r2.error;
  EXPECT_EQ(r2.images[0](50, 3), 9);
  EXPECT_TRUE(contains(r2.console, "Draw axes through the centre of image [0], with color (9).")) << r2.console;
}

TEST(ShapeCommands, ExpressionDrawingFunctions) {
  // draw(), ellipse() and polygon() draw into the images of the list.
  const Image img = filled(12, 12, 3, 5);
  Runner runner;
  // The polygon call takes the image, the vertex count, the pairs, the opacity and the colour.
  // draw() places a 3x1x1x1 block at (2,11,0,0), hence in channel 0 alone. The triangle ends at
  // row 10, so row 11 shows the block by itself.
  Run_result r = runner.run("eval polygon(#0,3,0,0,10,0,0,10,1,255);draw(#0,[1,2,3],2,11,0,0,3,1,1,1)",
                            list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  Image expected(img, false);
  kelm_library::Kelm<int> pts(3, 2, 1, 1);
  const int xy[6] = {0, 0, 10, 0, 0, 10};
  for (int k = 0; k < 3; ++k) pts(k, 0) = xy[2 * k], pts(k, 1) = xy[2 * k + 1];
  expected.draw_polygon(pts, white, 1);
  for (int k = 0; k < 3; ++k) expected(2 + k, 11, 0, 0) = static_cast<float>(k + 1);
  EXPECT_TRUE(same_values(r.images[0], std::vector<double>(expected.begin(), expected.end())));
  // A centre without a radius is too short, and the error repeats the arguments as written in the
  // expression.
  r = runner.run("eval ellipse(#0,5,5)", list_of({img}), {"A"});
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Function 'ellipse()': Invalid arguments '#0,5,5'. ")) << r.error;
}
