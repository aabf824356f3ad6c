// The drawing functions draw(), ellipse() and polygon(): their argument
// forms and defaults, the type checks with their ordinals, the run-time
// geometry and argument errors, targets of the output list, and the images
// drawn (compared with the library's drawing of the same values).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kelm/math/helpers.h"

using namespace kelm_test;
using kelm_library::KelmArgumentException;

namespace {

typedef std::vector<float> F;

F values(const Kelm<float>& img) { return F(img.begin(), img.end()); }

// The message an expression raises while it runs ("" if none).
std::string run_error(const char* expression, Kelm<float>& out, KelmList<float>* list = nullptr) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    Kelm<float>::const_empty().eval(&out, expression, 0, 0, 0, 0, list, list);
  } catch (const KelmArgumentException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(MathFnDrawing, DrawBlocks) {
  // A 2x2 sprite into the top-left corner of list image 0; the value of
  // draw() is the sprite.
  KelmList<float> list;
  list.insert(Kelm<float>(3, 3, 1, 1, 0.0f));
  Kelm<float> none;
  EXPECT_EQ(evi("draw(#0,[1,2,3,4],0,0,0,0,2,2,1,1)", none, 0, 0, 0, 0, nullptr, &list, &list), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(values(list[0]), (F{1, 2, 0, 3, 4, 0, 0, 0, 0}));
  // The index taken modulo the list size; a vector position.
  evi("draw(#-1,[7,8],[1,2],2,1,1,1)", none, 0, 0, 0, 0, nullptr, &list, &list);
  EXPECT_EQ(values(list[0]), (F{1, 2, 0, 3, 4, 0, 0, 7, 8}));
  // draw(S): a block of the target's own sizes at the current position.
  Kelm<float> out(2, 1, 1, 2, 0.0f);
  Kelm<float>::const_empty().eval(&out, "draw([1,2,3,4])", 0, 0, 0, 0);
  EXPECT_EQ(values(out), (F{1, 2, 3, 4}));
  Kelm<float>::const_empty().eval(&out, "draw([9,9,9,9])", 1, 0, 0, 1);  // a 2x1x1x2 block at (1,0,0,1)
  EXPECT_EQ(values(out), (F{1, 2, 3, 9}));
  // Opacity, and a mask of the sprite's width and height (its value 1 is
  // opaque by default).
  Kelm<float> m(2, 2, 1, 1, 10.0f);
  Kelm<float>::const_empty().eval(&m, "draw([20,20,20,20],0,0,0,0,2,2,1,1,0.5)", 0, 0, 0, 0);
  EXPECT_EQ(values(m), (F{15, 15, 15, 15}));
  Kelm<float>::const_empty().eval(&m, "draw([0,0,0,0],0,0,0,0,2,2,1,1,1,[1,0,0.5,0])", 0, 0, 0, 0);
  EXPECT_EQ(values(m), (F{0, 15, 7.5f, 15}));
  Kelm<float>::const_empty().eval(&m, "draw([100,100,100,100],0,0,0,0,2,2,1,1,1,[2,2,2,2],4)", 0, 0, 0, 0);
  EXPECT_EQ(values(m), (F{50, 57.5f, 53.75f, 57.5f}));
  // An empty target: nothing drawn, no error.
  Kelm<float> empty;
  EXPECT_EQ(run_error("draw([1,2],0,0,0,0,2,1,1,1)", empty), "");
}

TEST(MathFnDrawing, DrawErrors) {
  KelmList<float> list;
  list.insert(Kelm<float>(3, 3, 1, 1, 0.0f));
  EXPECT_EQ(run_error("draw(#0,[1,2,3],0,0,0,0,2,2,1,1)", list[0], &list),
            "[nuxa_math_parser] Kelm<float>: Function 'draw()': Sprite dimension (3 values) and specified sprite "
            "geometry (2,2,1,1) (4 values) do not match.");
  EXPECT_EQ(run_error("draw([1,2,3,4],0,0,0,0,2,2,1,1,1,[1,1,1])", list[0]),
            "[nuxa_math_parser] Kelm<float>: Function 'draw()': Mask dimension (3 values) and specified sprite "
            "geometry (2,2,1,1) (4 values) do not match.");
  EXPECT_EQ(run_error("draw([1,2,3,4])", list[0]),
            "[nuxa_math_parser] Kelm<float>: Function 'draw()': Sprite dimension (4 values) and specified sprite "
            "geometry (3,3,1,1) (9 values) do not match.");
  EXPECT_EQ(values(list[0]), F(9, 0.0f));
  // A scalar sprite has no values to draw; the constant it names is left
  // as it was (draw() gives it back).
  EXPECT_NE(run_error("draw(5)", list[0]).find("Sprite dimension (0 values)"), std::string::npos);
  Kelm<float> out(1, 1, 1, 1, 0.0f);
  EXPECT_EQ(out.eval(&out, "draw(1,0,0,0,0,0,1,1,1)", 0, 0, 0, 0), 1);
  EXPECT_EQ(out.eval(&out, "draw(0,0,0,0,0,0,1,1,1);0", 0, 0, 0, 0), 0);
  // Type errors name the arguments by their ordinal (#index and a vector
  // position counting as one); the opacity and the mask have none.
  const Kelm<float> none;
  EXPECT_NE(error_of("draw([1,2],0,[1,2])").find("Function 'draw()': Third argument has invalid type 'vector2' "
                                                  "(should be 'scalar')"),
            std::string::npos)
      << error_of("draw([1,2],0,[1,2])");
  EXPECT_NE(error_of("draw(#0,[1,2],0,0,0,[1])", none, &list, &list).find("Sixth argument has invalid type"),
            std::string::npos)
      << error_of("draw(#0,[1,2],0,0,0,[1])", none, &list, &list);
  EXPECT_NE(error_of("draw([1,2],[0,0],[2])").find("Third argument has invalid type"), std::string::npos);
  EXPECT_NE(error_of("draw([1],0,0,0,0,1,1,1,1,[1])").find("Function 'draw()': Argument has invalid type 'vector1' "
                                                           "(should be 'scalar')"),
            std::string::npos);
  EXPECT_NE(error_of("draw([1],0,0,0,0,1,1,1,1,1,2)").find("Function 'draw()': Argument has invalid type 'scalar' "
                                                           "(should be 'vector')"),
            std::string::npos);
  EXPECT_NE(error_of("draw([1],0,0,0,0,1,1,1,1,1,[1],1,1)").find("Function 'draw()': Too much arguments"),
            std::string::npos);
  EXPECT_NE(error_of("draw(#0,[1])").find("Invalid call with an empty image list"), std::string::npos);
  EXPECT_NE(error_of("draw()"), "");
}

TEST(MathFnDrawing, EllipseAndPolygon) {
  // ellipse(10.5, 10.4, 3): the circle of radius 3 at (11, 10), colour 0.
  Kelm<float> out(24, 24, 1, 3, 5.0f), expected(out, false);
  Kelm<float>::const_empty().eval(&out, "ellipse(10.5,10.4,3)", 0, 0, 0, 0);
  const float black[3] = {0, 0, 0};
  expected.draw_ellipse(11, 10, 3, 3, 0, black);
  EXPECT_EQ(values(out), values(expected));
  // Radii, angle, opacity and colours, repeated over the channels.
  Kelm<float> e(40, 30, 1, 3, 5.0f), ee(e, false);
  Kelm<float>::const_empty().eval(&e, "ellipse(20,15,12.5,6.2,30,0.5,255,10)", 0, 0, 0, 0);
  const float c[3] = {255, 10, 255};
  ee.draw_ellipse(20, 15, 12.5f, 6.2f, 30, c, 0.5f);
  EXPECT_EQ(values(e), values(ee));
  // Vector arguments are flattened.
  Kelm<float> a(40, 30, 1, 3, 5.0f), b(40, 30, 1, 3, 5.0f);
  Kelm<float>::const_empty().eval(&a, "ellipse(20,15,[9,5,10],1,[1,2,3])", 0, 0, 0, 0);
  Kelm<float>::const_empty().eval(&b, "ellipse(20,15,9,5,10,1,1,2,3)", 0, 0, 0, 0);
  EXPECT_EQ(values(a), values(b));
  // polygon(#0, 3, ...): a filled triangle of the list image.
  KelmList<float> list;
  list.insert(Kelm<float>(12, 12, 1, 3, 5.0f));
  Kelm<float> t(list[0], false);
  const Kelm<float> none;
  evi("polygon(#0,3,0,0,10,0,0,10,1,255)", none, 0, 0, 0, 0, nullptr, &list, &list);
  Kelm<int> pts(3, 2, 1, 1);
  const int xy[6] = {0, 0, 10, 0, 0, 10};
  for (int k = 0; k < 3; ++k) pts(k, 0) = xy[2 * k], pts(k, 1) = xy[2 * k + 1];
  const float white[3] = {255, 255, 255};
  t.draw_polygon(pts, white, 1);
  EXPECT_EQ(values(list[0]), values(t));
  // Coordinates to the nearest integer, colour repeated, default opacity.
  Kelm<float> p(12, 12, 1, 3, 5.0f), pe(p, false);
  Kelm<float>::const_empty().eval(&p, "polygon(4,0.4,1,9.5,1,9.5,8.6,0,8.6,1,7,8)", 0, 0, 0, 0);
  Kelm<int> q(4, 2, 1, 1);
  const int qxy[8] = {0, 1, 10, 1, 10, 9, 0, 9};
  for (int k = 0; k < 4; ++k) q(k, 0) = qxy[2 * k], q(k, 1) = qxy[2 * k + 1];
  const float c78[3] = {7, 8, 7};
  pe.draw_polygon(q, c78, 1);
  EXPECT_EQ(values(p), values(pe));
}

TEST(MathFnDrawing, EllipseAndPolygonErrors) {
  KelmList<float> list;
  list.insert(Kelm<float>(5, 5, 1, 1, 0.0f));
  EXPECT_EQ(run_error("ellipse(#0,5,5)", list[0], &list),
            "[nuxa_math_parser] Kelm<float>: Function 'ellipse()': Invalid arguments '#0,5,5'. ");
  EXPECT_EQ(run_error("ellipse(1,2)", list[0]),
            "[nuxa_math_parser] Kelm<float>: Function 'ellipse()': Invalid arguments '1,2'. ");
  // ellipse(#0) compiles, without arguments, and fails when it runs.
  EXPECT_EQ(error_of("ellipse(#0)", Kelm<float>(), &list, &list), "");
  EXPECT_EQ(run_error("ellipse(#0)", list[0], &list),
            "[nuxa_math_parser] Kelm<float>: Function 'ellipse()': Invalid arguments '#0'. ");
  EXPECT_NE(error_of("ellipse()"), "");
  EXPECT_NE(error_of("polygon()"), "");
  const struct {
    const char* expression;
    const char* text;
  } cases[] = {
      {"polygon(0)", "0"},
      {"polygon(3,0,0,1,1,2)", "3,0,0,1,1,2"},
      {"polygon(-1,5,5)", "-1,5,5"},
      {"polygon(2.5,1,1,2)", "2.5,1,1,2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run_error(c.expression, list[0]), std::string("[nuxa_math_parser] Kelm<float>: Function 'polygon()': "
                                                            "Invalid arguments '") +
                                                    c.text + "'. ");
  EXPECT_EQ(run_error("polygon(#0,1)", list[0], &list),
            "[nuxa_math_parser] Kelm<float>: Function 'polygon()': Invalid arguments '#0,1'. ");
  EXPECT_EQ(values(list[0]), F(25, 0.0f));
  EXPECT_NE(error_of("polygon(#0,3,0,0,1,1,2,2)").find("Invalid call with an empty image list"), std::string::npos);
}
