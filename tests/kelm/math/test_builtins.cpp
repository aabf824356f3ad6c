// Built-in variables: the position, sizes and constants, pixel values,
// random values, statistics and median of the input image (constants made
// once per parser), the name#index forms on input-list images (sizes in
// double, statistics cached), and the property functions that read the
// output image and list while the code runs.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
typedef std::vector<double> V;

namespace {
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";
}

TEST(MathBuiltins, NamesOfTheInputImage) {
  // 3x2x1x2, channel 0 holding 0..5 and channel 1 10..15.
  const Kelm<float> img = image_of(3, 2, 1, 2, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15});
  const struct { const char* text; V values; } cases[] = {
    {"[x,y,z,c,t]", {2, 1, 0, 1, 0}},    {"[w,h,d,s,r,l]", {3, 2, 1, 2, 0, 0}},
    {"[wh,whd,whds]", {6, 6, 12}},       {"[e,pi]", {2.718281828459045, 3.141592653589793}},
    {"i", {15}},                         {"[R,G,B,A]", {5, 15, 0, 0}},
    {"[i0,i1,i2]", {5, 15, 0}},          {"I", {5, 15}},
    {"[im,iM,ia,is]", {0, 15, 7.5, 90}}, {"[xm,ym,zm,cm,xM,yM,zM,cM]", {0, 0, 0, 0, 2, 1, 0, 1}},
    {"ip", {0}},                         {"ic", {7.5}},
    {"w=7;[w,h]", {7, 2}},               {"i0=4;i0", {4}},
  };
  for (const auto& c : cases) EXPECT_EQ(evi(c.text, img, 2, 1, 0, 1), c.values) << c.text;
}

TEST(MathBuiltins, RandomValues) {
  const Kelm<float> img;
  mparser mp("[u,g]", "eval", img, nullptr, nullptr, nullptr, false);
  double min_u = 1, max_u = 0, sum_g = 0, sum_g2 = 0;
  const unsigned int n = 20000;
  for (unsigned int k = 0; k < n; ++k) {
    mp.evaluate(0, 0, 0, 0);
    min_u = std::min(min_u, mp.result[1]);
    max_u = std::max(max_u, mp.result[1]);
    sum_g += mp.result[2];
    sum_g2 += mp.result[2] * mp.result[2];
  }
  EXPECT_GE(min_u, 0);
  EXPECT_LE(max_u, 1);
  EXPECT_LT(min_u, 0.01);
  EXPECT_GT(max_u, 0.99);
  // A standard normal law: mean 0, variance 1 (within a few standard errors).
  EXPECT_NEAR(sum_g / n, 0, 0.05);
  EXPECT_NEAR(sum_g2 / n, 1, 0.05);
}

TEST(MathBuiltins, StatisticsAreConstantsOfTheParser) {
  // [4, -1, 7, 2]: minimum -1 at x=1, maximum 7 at x=0 y=1, mean 3, variance
  // 34/3 (n - 1), sum 12, product -56, median (2+4)/2.
  Kelm<float> img = image_of(2, 2, 1, 1, {4, -1, 7, 2});
  mparser mp("[im,iM,ia,iv,is,ip,xm,ym,xM,yM,ic]", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(routines(mp), (std::vector<mparser::mp_func>{mparser::mp_vector_init}));
  const V expected = {-1, 7, 3, 34.0 / 3, 12, -56, 1, 0, 0, 1, 3};
  mp.evaluate(0, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 12), expected);
  img = img.get_fill(100.0f);
  mp.evaluate(0, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 12), expected);
  // An empty image: zeros; its pixel reads are 0 and I cannot be made.
  const Kelm<float> empty;
  EXPECT_EQ(evi("[im,iM,ia,iv,is,ip,xm,cM,ic,i,R,i3]", empty), V(12, 0.0));
  // A one-value image: variance with n - 1 = 0 divisor is 0.
  EXPECT_EQ(evi("iv", image_of(1, 1, 1, 1, {5})), V{0});
}

TEST(MathBuiltins, ImagesOfTheInputList) {
  KelmList<float> list(3);
  list[0] = image_of(10, 20, 3, 1, {1});
  list[1] = image_of(2, 1, 1, 2, {8, 2, 5, 4});
  list[2] = image_of(1, 1, 1, 1, {9});
  const Kelm<float> img;
  const struct { const char* text; V values; } cases[] = {
    {"[w#0,h#0,d#0,s#0,r#0]", {10, 20, 3, 1, 0}}, {"[wh#0,whd#0,whds#0]", {200, 600, 600}},
    {"w#-1", {1}},                     {"w#3", {10}},                   {"w#(x)", {2}},
    {"[im#1,iM#1,ia#1,is#1,ip#1]", {2, 8, 4.75, 19, 320}},              {"[xm#1,cm#1,xM#1,cM#1]", {1, 0, 0, 0}},
    {"ic#1", {4.5}},                   {"ic#(x)", {4.5}},               {"[im#(x),yM#(x)]", {2, 0}},
    {"R#1", {2}},                      {"G#1", {4}},                    {"i#2", {0}},
    {"boundary=1;R#1", {2}},           {"I#1", {2, 4}},                 {"whd#(x-1)", {600}},
  };
  for (const auto& c : cases) EXPECT_EQ(evi(c.text, img, 1, 0, 0, 0, nullptr, &list, &list), c.values) << c.text;
  // R reads the input image with boundary 0 whatever the variable says;
  // R#index follows it.
  const Kelm<float> row = image_of(2, 1, 1, 1, {3, 6});
  EXPECT_EQ(evi("boundary=1;[R,R#2]", row, 5, 0, 0, 0, nullptr, &list, &list), (V{0, 9}));
  // Constant indexes give constants; the others records.
  mparser c("w#0+im#1+ic#1+wh#-1", "eval", img, nullptr, &list, &list, false);
  EXPECT_EQ(c.main_code.width, 0u);
  // With an empty list every name#index is 0, and I#index cannot be made.
  EXPECT_EQ(evv("[w#0,R#0,im#(x)]"), (V{0, 0, 0}));
  EXPECT_EQ(error_of("I#0"), head + " Invalid construction of a 0-dimensional vector, in expression 'I#0'.");
  EXPECT_EQ(error_of("k=x;I#k", img, &list, &list),
            head + " Invalid construction of a vector with possible dynamic size, in expression 'k=x;I#k'.");
  // The median of an empty list image fails while compiling.
  KelmList<float> with_empty(1);
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    mparser mp("ic#0", "eval", img, nullptr, &with_empty, &with_empty, false);
    FAIL();
  } catch (const kelm_library::KelmInstanceException& e) {
    EXPECT_EQ(std::string(e.what()), "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::median(): Empty instance.");
  }
}

TEST(MathBuiltins, SizesOfListImagesInDouble) {
  // A view that claims 65536 x 65536 x 2 x 3 values (never read): 32-bit
  // products would wrap to 0.
  float dummy = 0;
  Kelm<float> big;
  big.assign(&dummy, 1, 1, 1, 1, true);
  big.width = big.height = 65536;
  big.depth = 2;
  big.spectrum = 3;
  KelmList<float> list;
  list.insert(big, ~0U, true);
  const Kelm<float> img;
  EXPECT_EQ(evi("[wh#0,whd#0,whds#0]", img, 0, 0, 0, 0, nullptr, &list, &list),
            (V{4294967296.0, 8589934592.0, 25769803776.0}));
  EXPECT_EQ(evi("k=x;[wh#k,whd#k,whds#k]", img, 0, 0, 0, 0, nullptr, &list, &list),
            (V{4294967296.0, 8589934592.0, 25769803776.0}));
  EXPECT_EQ(evi("[wh(#0),whd(#0),whds(#0)]", img, 0, 0, 0, 0, nullptr, &list, &list),
            (V{4294967296.0, 8589934592.0, 25769803776.0}));
}

TEST(MathBuiltins, StatisticsOfListImagesAreCachedPerParser) {
  KelmList<float> list(2);
  list[0] = image_of(2, 1, 1, 1, {3, 5});
  list[1] = image_of(1, 1, 1, 1, {7});
  const Kelm<float> img;
  mparser mp("[iM#(x),ic#(x)]", "eval", img, nullptr, &list, &list, false);
  mp.evaluate(0, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 3), (V{5, 4}));
  list[0] = list[0].get_fill(10.0f);
  mp.evaluate(0, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 3), (V{5, 4}));  // computed once
  mp.evaluate(1, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 3), (V{7, 7}));
}

TEST(MathBuiltins, PropertyFunctionsReadTheOutputWhileRunning) {
  KelmList<float> list(2);
  list[0] = image_of(2, 1, 1, 1, {3, 5});
  list[1] = image_of(4, 3, 2, 1, {1});
  Kelm<float> out = image_of(5, 2, 1, 3, {1, 2, 3});
  const Kelm<float> img;
  mparser mp("[w(),h(),d(),s(),wh(),whd(),whds(),ic(),w(#1),h(#-1),whds(#3),ic(#0),l()]", "eval", img, &out, &list,
             &list, false);
  mp.evaluate(0, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 14), (V{5, 2, 1, 3, 10, 10, 30, 2, 4, 3, 24, 4, 2}));
  out.assign(7, 1, 1, 1);
  out = out.get_fill(6.0f);
  list.insert(Kelm<float>());
  list[1].assign(9, 1, 1, 1);
  mp.evaluate(0, 0, 0, 0);
  EXPECT_EQ(V(mp.result + 1, mp.result + 14), (V{7, 1, 1, 1, 7, 7, 7, 6, 9, 0, 2, 4, 3}));
  // With '#', an empty input list is refused; anything else is no property.
  EXPECT_EQ(error_of("w(#0)"), head + "Function 'w()': Invalid call with an empty image list, in expression 'w(#0)'.");
  EXPECT_EQ(error_of("w( )"), head + "Unrecognized function call 'w( )' in expression 'w( )'.");
  EXPECT_EQ(error_of("l(#0)"), head + "Unrecognized function call 'l(#0)' in expression 'l(#0)'.");
  kelm_library::kelm::Exception_mode_scope quiet(0);
  EXPECT_THROW(evi("ic()", img, 0, 0, 0, 0, &out.assign()), kelm_library::KelmInstanceException);
}
