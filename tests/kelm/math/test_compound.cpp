// Compound assignments and increments: the operators on variables, vectors
// and vector elements, the complex forms, the shortcuts that emit nothing,
// the write-back to pixels of the output image and of output-list images,
// and the messages of what cannot be changed.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
typedef std::vector<double> V;

namespace {

const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";

// A 4x3 image of 3 channels holding 0 to 35.
Kelm<float> ramp() {
  Kelm<float> img(4, 3, 1, 3);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k);
  return img;
}

// Values of the output image that differ from the input ramp: offset, value.
std::vector<std::pair<unsigned int, float>> changes(const Kelm<float>& out) {
  std::vector<std::pair<unsigned int, float>> res;
  for (unsigned int k = 0; k < out.size(); ++k)
    if (out[k] != static_cast<float>(k)) res.push_back({k, out[k]});
  return res;
}

}  // namespace

TEST(MathCompound, OnVariablesVectorsAndElements) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct { const char* text; V values; } cases[] = {
    {"a=5;a+=2;a", {7}},          {"a=8;a-=3;a*=2", {10}},      {"a=9;a/=2", {4.5}},
    {"a=8;a/=0", {inf}},          {"a=7;a%=-3", {-2}},          {"a=-7;a%=3", {2}},
    {"a=5;a^=2", {25}},           {"a=5;a|=2", {7}},            {"a=6.9;a&=3", {2}},
    {"a=1;a<<=64", {1}},          {"a=1;a<<=-1", {-9223372036854775808.0}}, {"a=-8;a>>=1", {-4}},
    {"a=1;b=2;a+=b-=1;[a,b]", {2, 2}},  // the rightmost operator first: (a+=b)-=1
    {"3+=0", {3}},                {"V=[1,2,3];V+=1", {2, 3, 4}},
    {"V=[1,2,3];V+=1;V*=[1,0,2]", {2, 0, 8}},            {"[1,2]+=1", {2, 3}},
    {"V=[1,2,3];k=1;V[k]+=10", {12}}, {"V=[1,2,3];k=1;V[k]+=10;V", {1, 12, 3}},
    {"V=[1,2,3];V[0]+=10;V", {11, 2, 3}},                {"V=[1,2,3];k=2;V[k]<<=2;V", {1, 2, 12}},
    {"z=[1,2];z**=[3,4]", {-5, 10}}, {"z=[1,2];z//=[1,2]", {1, 0}}, {"z=[1,2];z**=2", {2, 4}},
    {"z=[2,4];z//=2", {1, 2}},    {"z=[2,0];z^^=2", {4, 0}},    {"z=[0,2];z^^=[2,0]", {-4, 4.898587196589413e-16}},
    {"a=1;a++", {1}},             {"a=1;a++;a", {2}},           {"a=1;++a", {2}},
    {"a=1;a--", {1}},             {"a=1;a--;a", {0}},           {"a=1;--a", {0}},
    {"V=[1,2];++V", {2, 3}},      {"V=[1,2];V++", {1, 2}},      {"V=[1,2];V++;V", {2, 3}},
    {"V=[1,2,3];k=2;V[k]++;V", {1, 2, 4}}, {"V=[1,2,3];k=2;++V[k]", {4}}, {"V=[1,2,3];V[1]--;V", {1, 1, 3}},
    {"++5", {5}},                 {"--5", {5}},
  };
  for (const auto& c : cases) {
    const V got = evv(c.text);
    ASSERT_EQ(got.size(), c.values.size()) << c.text;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], c.values[k]) << c.text;
  }
  EXPECT_TRUE(std::isnan(ev("a=7;a%=0")));
  // Shortcuts and a complex product by 1 emit nothing.
  Kelm<float> img;
  mparser mp("a=x;a-=0;a*=1;a/=1;a+=0;z=[x,y];z**=1;z//=1;a", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(routines(mp), (std::vector<mparser::mp_func>{mparser::mp_copy, mparser::mp_vector_init}));
}

TEST(MathCompound, PixelsAreWrittenBack) {
  const Kelm<float> img = ramp();
  const struct {
    const char* text;
    double x, y;
    V value;
    std::vector<std::pair<unsigned int, float>> written;
  } cases[] = {
    {"i[0]+=1", 0, 0, {1}, {{0, 1}}},
    {"i[#0,1]*=3", 0, 0, {18}, {}},                     // writes the output list, not the output image
    {"j(1,0)-=5", 1, 1, {1}, {{6, 1}}},
    {"I(0,0)*=2", 2, 2, {0, 24, 48}, {{12, 24}, {24, 48}}},
    {"I+=1", 1, 1, {6, 18, 30}, {}},                    // a value without a place: nothing written
    {"J[0]+=[1,2,3]", 1, 1, {6, 19, 32}, {{5, 6}, {17, 19}, {29, 32}}},
    {"++i(0,0)", 3, 2, {1}, {{0, 1}}},
    {"i(0,0)++", 3, 2, {0}, {{0, 1}}},
    {"i[35]--", 0, 0, {35}, {{35, 34}}},
    {"++I[11]", 0, 0, {12, 24, 36}, {{11, 12}, {23, 24}, {35, 36}}},
    {"(++i[0])+=1", 0, 0, {2}, {{0, 2}}},               // a prefix increment is itself a place
    {"p(k)=i[k];p(2)+=5", 0, 0, {7}, {{2, 7}}},         // and so is a macro call
    {"i[100]+=1", 0, 0, {1}, {}},                       // outside: the value, nothing written
  };
  for (const auto& c : cases) {
    Kelm<float> out(img, false);
    KelmList<float> list(1);
    list[0].assign(2, 1, 1, 1);
    list[0][0] = 5;
    list[0][1] = 6;
    EXPECT_EQ(evi(c.text, img, c.x, c.y, 0, 0, &out, &list, &list), c.value) << c.text;
    EXPECT_EQ(changes(out), c.written) << c.text;
    if (!std::strcmp(c.text, "i[#0,1]*=3")) {
      EXPECT_EQ(list[0][1], 18);
    }
  }
  // With no output image the value is still computed.
  EXPECT_EQ(evi("++i(1,0)", img), V{2});
}

TEST(MathCompound, Errors) {
  const struct { const char* text; std::string message; } cases[] = {
    {"3+=1", "Operator '+=': Invalid const lvalue '3', in expression '3+=1'."},
    {"x+=1", "Operator '+=': Invalid lvalue 'x', in expression 'x+=1'."},
    {"(x+1)*=2", "Operator '*=': Invalid lvalue '(x+1)', in expression '(x+1)*=2'."},
    {"a<<=1", "Undefined variable 'a' in expression 'a<<=1...'."},
    {"(2)<<=1", "Operator '<<=': Invalid const lvalue '(2)<', in expression '(2)<<=1'."},
    {"a=1;a+=[1,2]", "Operator '+=': Right-hand operand has invalid type 'vector2' (should be 'scalar'), in "
                     "expression 'a=1;a+=[1,2]'."},
    {"V=[1,2,3];V+=[1,2]", "Operator '+=': Right-hand operand has invalid type 'vector2' (should be 'scalar' or "
                           "'vector3'), in expression '...,3];V+=[1,2]'."},
    {"w=[1,2,3];w**=2", "Operator '**=': Left-hand operand has invalid type 'vector3' (should be 'vector2'), in "
                        "expression '...,3];w**=2'."},
    {"a=1;a**=[1,2]", "Operator '**=': Left-hand operand has invalid type 'scalar' (should be 'vector2'), in "
                      "expression 'a=1;a**=[1,2]'."},
    {"z=[1,2];z^^=[1,2,3]", "Operator '^^=': Right-hand operand has invalid type 'vector3' (should be 'scalar' or "
                            "'vector2'), in expression '...,2];z^^=[1,2,3]'."},
    {"5++", "Operator '++': Invalid const lvalue '5', in expression '5++'."},
    {"x++", "Operator '++': Invalid lvalue 'x', in expression 'x++'."},
    {"--(x+1)", "Operator '--': Invalid lvalue '(x+1)', in expression '--(x+1)'."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), head + c.message) << c.text;
}
