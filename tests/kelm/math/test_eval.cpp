// The evaluation forms: one value, the value as a column, one value per
// point, and the function objects of a formula of x, y (and z).
#include <cmath>
#include <string>
#include <vector>

#include "kelm/math/math.h"
#include "helpers.h"

using namespace kelm_test;
using kelm_library::KelmArgumentException;

TEST(MathEval, ScalarForm) {
  const Kelm<float> img(640, 480, 1, 3, 0.0f);
  EXPECT_EQ(img.eval(nullptr, nullptr), 0);
  EXPECT_EQ(img.eval(nullptr, ""), 0);
  const struct { const char* text; double value; } props[] = {{"w", 640}, {"h", 480}, {"d", 1}, {"s", 3}, {"r", 0}};
  for (const auto& p : props) EXPECT_EQ(img.eval(nullptr, p.text), p.value) << p.text;
  const Kelm<float> view(img, true);
  EXPECT_EQ(view.eval(nullptr, "r"), 1);
  // A fill prefix is skipped; the rest is compiled with the caller name eval.
  EXPECT_EQ(img.eval(nullptr, ">x+y", 2, 3), 5);
  EXPECT_EQ(img.eval(nullptr, "*x*y", 2, 3), 6);
  EXPECT_EQ(img.eval(nullptr, ":z-c", 0, 0, 5, 1), 4);
  EXPECT_EQ(img.eval(nullptr, "<w/h"), 640.0 / 480);
  EXPECT_TRUE(std::isnan(img.eval(nullptr, "x^^2", 3)));  // a vector result: its header
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    img.eval(nullptr, ">");
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), "[nuxa_math_parser] Kelm<float>::eval(): Empty expression.");
  }
}

TEST(MathEval, VectorForm) {
  const Kelm<float> img(640, 480, 1, 3, 0.0f);
  Kelm<double> out;
  img.eval(out, nullptr, nullptr);
  EXPECT_EQ(out.height, 1u);
  EXPECT_EQ(out[0], 0);
  img.eval(out, nullptr, "s");
  EXPECT_EQ(out[0], 3);
  img.eval(out, nullptr, "x*y", 2, 3);
  EXPECT_EQ(out.width, 1u);
  EXPECT_EQ(out.height, 1u);
  EXPECT_EQ(out[0], 6);
  img.eval(out, nullptr, ">x^^2", 3);
  EXPECT_EQ(out.height, 2u);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 0);
  // A vector literal: a column of its values; the scalar form gives NaN.
  img.eval(out, nullptr, "[1,2,x]", 3);
  EXPECT_EQ(out.width, 1u);
  EXPECT_EQ(std::vector<double>(out.begin(), out.end()), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(std::isnan(img.eval(nullptr, "[1,2,3]")));
  img.eval(out, nullptr, "V=[x,y];V[0]=7;V*2", 3, 4);
  EXPECT_EQ(std::vector<double>(out.begin(), out.end()), (std::vector<double>{14, 8}));
}

TEST(MathEval, PointsForm) {
  const Kelm<float> img(4, 4, 1, 1, 0.0f);
  const double q[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Kelm<double> points(q, 9, 1, 1, 1, false);
  const Kelm<double> res = img.eval(nullptr, "x*1000+y*100+z*10+c", points);
  EXPECT_EQ(res.width, 1u);
  ASSERT_EQ(res.height, 2u);  // the ninth value is no whole point
  EXPECT_EQ(res[0], 1234);
  EXPECT_EQ(res[1], 5678);
  const Kelm<double> zeros = img.eval(nullptr, "", points);
  EXPECT_EQ(zeros.height, 2u);
  EXPECT_EQ(zeros[1], 0);
  const Kelm<double> three(q, 3, 1, 1, 1, false);
  EXPECT_TRUE(img.eval(nullptr, "end(x);x", three).is_empty());
  // The points form compiles the text as it is, prefix included.
  kelm_library::kelm::Exception_mode_scope quiet(0);
  EXPECT_THROW(img.eval(nullptr, ">x+y", points), KelmArgumentException);
}

TEST(MathEval, InputListAndEndCode) {
  Kelm<float> img(2, 1, 1, 1, 0.0f);
  KelmList<float> list(2);
  list[1].assign(1, 1, 1, 1);
  list[1][0] = 42;
  EXPECT_EQ(img.eval(nullptr, "i[#-1,0]+l", 0, 0, 0, 0, &list, &list), 44);
  // An evaluation with end() code still gives the main value.
  EXPECT_EQ(img.eval(nullptr, "end(x+1);x+2", 1), 3);
  // Errors of compiling propagate with the caller name eval.
  EXPECT_EQ(error_of("x+(1"), "[nuxa_math_parser] Kelm<float>::eval(): Unbalanced parentheses/brackets, in "
                               "expression 'x+(1'.");
}

TEST(MathEval, FunctionObjects) {
  const kelm_library::math_expression_functor2d f2("x*y");
  EXPECT_EQ(f2(2, 3), 6.0f);
  EXPECT_EQ(f2(-1, 4), -4.0f);
  const kelm_library::math_expression_functor3d f3("x*y+z+c");
  EXPECT_EQ(f3(1, 2, 3), 5.0f);
  const kelm_library::math_expression_functor2d sizes("w+h+d+s+z");
  EXPECT_EQ(sizes(0, 0), 0.0f);  // over an empty image
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    kelm_library::math_expression_functor2d bad("x+");
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()),
              "[nuxa_math_parser] Kelm<float>::kelm_math_parser(): Unrecognized item 'x+' in expression 'x+'.");
  }
}

TEST(MathEval, ExtCallback) {
  char line[] = "echo 1";
  KelmList<float> list;
  EXPECT_TRUE(std::isnan(kelm_library::kelm::run_math_ext(line, list)));
  kelm_library::kelm::set_math_ext_callback([](char* command, const KelmList<float>&) {
    return static_cast<double>(std::string(command).size());
  });
  EXPECT_EQ(kelm_library::kelm::run_math_ext(line, list), 6);
  kelm_library::kelm::set_math_ext_callback(nullptr);
}
