// Filling a float image from a text: one number, a value list, or an
// expression evaluated per value (or per pixel for a vector result), with the
// prefixes that choose the order and whether the input is copied first.
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/abort.h"
#include "helpers.h"

using namespace kelm_test;
using kelm_library::KelmAbortException;
using kelm_library::KelmArgumentException;

namespace {
Kelm<float> image(unsigned int w, unsigned int h, unsigned int s, std::vector<float> v) {
  Kelm<float> img(w, h, 1, s);
  std::memcpy(img.data, v.data(), img.size() * sizeof(float));
  return img;
}
std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }
std::string fill_error(Kelm<float>& img, const char* text, bool allow = true, const char* caller = "fill") {
  try {
    img.fill_from_expression(text, true, allow, nullptr, nullptr, caller, nullptr);
  } catch (const KelmArgumentException& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(MathFill, NumbersAndValueLists) {
  Kelm<float> img(2, 2, 1, 1, 9.0f);
  img.fill_from_expression("5", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), std::vector<float>(4, 5.0f));
  img.fill_from_expression(" -0 ", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_TRUE(std::signbit(img[3]));
  img.fill_from_expression("nan", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_TRUE(std::isnan(img[0]) && std::isnan(img[3]));
  img.fill_from_expression("", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_TRUE(std::isnan(img[0]));
  // Lists, repeated or not.
  img.fill_from_expression("1,2,3", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{1, 2, 3, 1}));
  img.fill_from_expression("4;5,6", false, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{4, 5, 6, 1}));
  img.fill_from_expression("1,2,3,4,5", true, false, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{1, 2, 3, 4}));
  img.fill_from_expression(" 7 , inf,-2e1", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{7, INFINITY, -20, 7}));
  // A final separator is an error while the image is not full.
  Kelm<float> three(3, 1, 1, 1, 0.0f), two(2, 1, 1, 1, 0.0f);
  kelm_library::kelm::Exception_mode_scope quiet(0);
  const std::string msg = fill_error(three, "1,2,");
  EXPECT_NE(msg.find(",non-shared)] Kelm<float>::fill(): Invalid sequence of filling values '1,2,'."),
            std::string::npos);
  EXPECT_EQ(msg.find("[instance(3,1,1,1,0x"), 0u);
  EXPECT_EQ(fill_error(two, "1,2,"), "");
  EXPECT_EQ(values(two), (std::vector<float>{1, 2}));
  for (const char* bad : {"1,zz", "1,,2", "1,2 3 x", "1,2;x"})
    EXPECT_NE(fill_error(three, bad).find("Invalid sequence of filling values"), std::string::npos) << bad;
  // Not allowed to be an expression: the caller's name in the message.
  EXPECT_NE(fill_error(three, "x+y", false, "operator+=").find("Kelm<float>::operator+=(): Invalid sequence of "
                                                                "filling values 'x+y'."),
            std::string::npos);
}

TEST(MathFill, ExpressionsByValue) {
  Kelm<float> img(3, 2, 1, 1, 0.0f);
  img.fill_from_expression("x+y", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{0, 1, 2, 1, 2, 3}));
  img.fill_from_expression("0", true, true, nullptr, nullptr, "fill", nullptr);
  img.fill_from_expression("<x+y", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{0, 1, 2, 1, 2, 3}));
  Kelm<float> multi(2, 1, 2, 2, 0.0f);
  multi.fill_from_expression("x+10*z+100*c", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(multi), (std::vector<float>{0, 1, 10, 11, 100, 101, 110, 111}));
  const Kelm<float> built(2, 2, 1, 1, "x*y+1", true);
  EXPECT_EQ(values(built), (std::vector<float>{1, 1, 1, 2}));
}

TEST(MathFill, ReadsOfTheImageBeingFilled) {
  // No prefix: reads see the values as they were; '>' and ':' see the values
  // just written; '<' fills backwards.
  const struct { const char* text; std::vector<float> expected; } cases[] = {
    {"j[-1]+1", {1, 1, 1, 1}},  {">j[-1]+1", {1, 2, 3, 4}}, {":j[-1]+1", {1, 2, 3, 4}},
    {"*j[-1]+1", {1, 1, 1, 1}}, {"<j[1]+1", {4, 3, 2, 1}},  {"<j[-1]+1", {1, 1, 1, 1}},
    {"j[1]+1", {1, 1, 1, 1}},   {"i[x]*2", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Kelm<float> img(4, 1, 1, 1, 0.0f);
    img.fill_from_expression(c.text, true, true, nullptr, nullptr, "fill", nullptr);
    EXPECT_EQ(values(img), c.expected) << c.text;
  }
  // An input copy given by the caller is read instead of the image.
  Kelm<float> img = image(3, 1, 1, {1, 2, 3});
  const Kelm<float> other = image(3, 1, 1, {10, 20, 30});
  img.fill_from_expression("i[x]+j[0]", true, true, nullptr, nullptr, "operator+=", &other);
  EXPECT_EQ(values(img), (std::vector<float>{20, 40, 60}));
  img.fill_from_expression("i[2-x]", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{60, 40, 20}));
  // The input list serves the reads of list images.
  KelmList<float> list(1);
  list[0] = image(2, 1, 1, {5, 6});
  img.fill_from_expression("i[#0,x,1]", true, true, &list, &list, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{5, 6, 6}));
}

TEST(MathFill, VectorResultsFillTheChannels) {
  Kelm<float> one(2, 1, 1, 1, 0.0f);
  one.fill_from_expression("((x+1)^^2)+y", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(one), (std::vector<float>{1, 4}));
  Kelm<float> three = image(2, 2, 3, std::vector<float>(12, -1.0f));
  three.fill_from_expression("((x+1)^^2)+y", true, true, nullptr, nullptr, "fill", nullptr);
  // Channel 0: (x+1)^2+y, channel 1: y, channel 2 keeps its values.
  EXPECT_EQ(values(three), (std::vector<float>{1, 4, 2, 5, 0, 0, 1, 1, -1, -1, -1, -1}));
  Kelm<float> back(2, 2, 1, 2, 0.0f);
  back.fill_from_expression("<((x+1)^^2)+y", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(back), (std::vector<float>{1, 4, 2, 5, 0, 0, 1, 1}));
}

TEST(MathFill, ExpressionErrorsAndExceptionMode) {
  Kelm<float> img(2, 1, 1, 1, 3.0f);
  kelm_library::kelm::Exception_mode_scope loud(1);
  // The compile error's message, unchanged, when the text is no value list.
  std::string msg;
  try {
    img.fill_from_expression("x+foo", true, true, nullptr, nullptr, "operator-=", nullptr);
  } catch (const KelmArgumentException& e) {
    msg = e.what();
  }
  EXPECT_EQ(kelm_library::kelm::exception_mode(), 1u);
  EXPECT_EQ(msg, "[nuxa_math_parser] Kelm<float>::operator-=(): Undefined variable 'foo' in expression 'x+foo'.");
  EXPECT_EQ(values(img), (std::vector<float>{3, 3}));
  // A text that is no expression and no list: the expression's message.
  EXPECT_EQ(fill_error(img, ",1"), "[nuxa_math_parser] Kelm<float>::fill(): Unrecognized item ',1' in expression ',1'.");
  // A text that fails as an expression but reads as a value list.
  kelm_library::kelm::Exception_mode_scope quiet(0);
  img.fill_from_expression("1 2", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(img), (std::vector<float>{1, 1}));
}

namespace {
std::atomic<bool> abort_requested(false);
std::atomic<bool>* read_abort_flag() { return &abort_requested; }
}  // namespace

TEST(MathFill, AbortRequest) {
  kelm_library::kelm::set_abort_flag_reader(read_abort_flag);
  abort_requested = true;
  Kelm<float> img(3, 2, 1, 1, 0.0f);
  EXPECT_THROW(img.fill_from_expression("x+1", true, true, nullptr, nullptr, "fill", nullptr), KelmAbortException);
  EXPECT_EQ(img[0], 0);  // polled before the first row
  EXPECT_THROW(img.fill_from_expression("5", true, true, nullptr, nullptr, "fill", nullptr), KelmAbortException);
  EXPECT_EQ(img[5], 5);  // a number is written, then the request is seen
  abort_requested = false;
  img.fill_from_expression("x+1", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(img[2], 3);
  kelm_library::kelm::set_abort_flag_reader(nullptr);
}

TEST(MathFill, RowEvaluationGivesTheValuesOfSingleEvaluations) {
  // Fills by rows (runs of pixels at once) against one evaluation per pixel,
  // bit for bit (any NaN matching any NaN: the compiler does not keep the
  // sign of NaNs), on a width that is no multiple of the run length.
  const char* const texts[] = {
    "(x+y)*0.5-x*y/4096", "x>y?x-y:y-x",           "x*y+z",           "c-x*y",          "x*y-c",
    "x*y*z+1",            "x<y||z",                "x&&y>1",          "(x%7)^2+y^3-z^4", "x^0.5+y^0.25",
    "x/(y-1)",            "-x%3+(x|y)-(x&7)",      "~x+(x<<3)-(y>>1)", "x!=y==(z<=c)",    "x?(y?1:2):3",
    "!x+!!y",             "x*0+y*nan+c/0",         "x>=y ? x*x : -y", "c ? (z ? x : y) : x+y", "pi*x+e^y",
    "min(x,y*9)+max(x,y*7,z*80)-sum(x,c,3)", "max(x/0,nan,y)+min(nan,x)",
    "A=[25,x,y*2];B=[240,232,215];t=x/300;B[c]*(1-t)+A[c]*t+A[x%4]", "V=[7];W=[1,2];V[0]+W[c-1]+W[y]",
    "x>100?(A=[x,2,3];A[c+z]):y",
    "V=[0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1.1,1.2,1.3,1.4,1.5,1.6,1.7,1.8,1.9,2,x];W=V;W[x%22]+V[c*3]",
    "c?(z?(a=x*2;a+1):(y>1?x:-x)):(x>150?(b=y;b*3):(x<20?5:nan))", "y?x:(z?1:2)", "c==0?(z?x:y):1", "round(x*0.37-50)+round(x/7,2)+round(-x/3,1,1)+round(y-x*0.5,0.5,-1)+round(x,0)",
  };
  Kelm<float> img(300, 3, 2, 2, 0.0f);
  for (const char* text : texts) {
    {
      mparser mp(text, "fill", img, &img, nullptr, nullptr, true);
      Kelm<float> scratch(2, 1, 1, 1, 0.0f);
      EXPECT_TRUE(mp.fill_rows(scratch, false, kelm_library::kelm::abort_flag())) << text;
    }
    for (const bool backward : {false, true}) {
      const std::string t = backward ? std::string("<") + text : std::string(text);
      img.fill_from_expression(t.c_str(), true, true, nullptr, nullptr, "fill", nullptr);
      unsigned int mismatches = 0;
      for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int z = 0; z < 2; ++z)
          for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 300; ++x) {
              const float v = static_cast<float>(img.eval(nullptr, text, x, y, z, c));
              const float f = img(x, y, z, c);
              if (std::memcmp(&v, &f, sizeof v) && !(std::isnan(v) && std::isnan(f))) ++mismatches;
            }
      EXPECT_EQ(mismatches, 0u) << t;
    }
  }
  // Code that is not evaluated by rows: reads of the image by offset,
  // vector operations.
  for (const char* text : {"j[-1]+1", "x^^2", "sort([y,x])[0]"}) {
    mparser mp(text, "fill", img, &img, nullptr, nullptr, true);
    EXPECT_FALSE(mp.fill_rows(img, false, kelm_library::kelm::abort_flag())) << text;
  }
}

TEST(MathFill, RowEvaluationKeepsValuesWrittenForSomePixelsOnly) {
  // A slot written inside a conditional block keeps, where the block does
  // not run, the value of an earlier pixel: code that reads it after the
  // block is evaluated point by point.
  Kelm<float> img(3, 1, 1, 1, 0.0f);
  mparser mp("x", "fill", img, &img, nullptr, nullptr, true);
  ASSERT_GE(mp.slot_values.width, 50u);
  const auto put = [&](std::initializer_list<kelm_library::uint64> words) {
    kelm_library::uint64* const rec = mp.new_record(static_cast<unsigned int>(words.size()));
    unsigned int k = 0;
    for (const kelm_library::uint64 w : words) rec[k++] = w;
  };
  put({mparser::routine_word(mparser::mp_if), 40, 30, 41, 0, 1, 0, 0});    // x ? (41 = x+1) : 0
  put({mparser::routine_word(mparser::mp_increment), 41, 30});
  mp.run_end = mp.main_code.width;
  mp.result = mp.slot_values.data + 40;
  EXPECT_TRUE(mp.fill_rows(img, false, kelm_library::kelm::abort_flag()));  // only the select reads 41
  put({mparser::routine_word(mparser::mp_add), 42, 41, 31});                // 41 + y, after the block
  mp.run_end = mp.main_code.width;
  mp.result = mp.slot_values.data + 42;
  EXPECT_FALSE(mp.fill_rows(img, false, kelm_library::kelm::abort_flag()));
}

TEST(MathFill, VectorLiteralsFillTheChannels) {
  const char* const text = "[x+1,10*(x+1),100]";
  Kelm<float> two(2, 1, 1, 2, 0.0f);
  two.fill_from_expression(text, true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(two), (std::vector<float>{1, 2, 10, 20}));
  for (const char* t : {text, "<[x+1,10*(x+1),100]"}) {
    Kelm<float> four = image(2, 1, 4, std::vector<float>(8, -1.0f));
    four.fill_from_expression(t, true, true, nullptr, nullptr, "fill", nullptr);
    EXPECT_EQ(values(four), (std::vector<float>{1, 2, 10, 20, 100, 100, -1, -1})) << t;
  }
  // The pixel's own channels, read from the values before the fill.
  Kelm<float> rg = image(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  rg.fill_from_expression("I*2+[0,J(1,0)[0]]", true, true, nullptr, nullptr, "fill", nullptr);
  EXPECT_EQ(values(rg), (std::vector<float>{2, 4, 6, 8, 12, 12, 18, 16}));
}

TEST(MathFill, NewFormsGiveTheValuesOfSingleEvaluations) {
  // Variables, vectors, loops, exits, pixel reads and random values: code
  // that the row evaluation takes or leaves, always with the values of one
  // evaluation per pixel on the image as it was.
  const char* const texts[] = {
    "a=x*2;a+y",                      "V=[x,y,z];V[1]+V[2]*2",           "s=0;for(k=0,k<x%5,++k,s+=k);s",
    "i(x,y)+1",                       "I(x,y)[1]*2+c",                   "j(-1,0)+j(1,0,0,0,1,1)",
    "crop(x,y,2,1)[1]",               "x>10?(a=1;a*x):(b=2;b+y)",        "a=x;a+=y;a*=2;a",
    "a=x;if(a%2,break(),0);a=a*10;a", "(u>=0)+x",                        "'ab'[x%2]+_'a'",
    "i[x+1]-i[x]",                    "k=0;while(k<3,k+=1;k==z+1?break());k*100+x", "whd+ia*0+w#0",
  };
  Kelm<float> img(37, 3, 2, 2);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>((k * 7) % 11);
  const Kelm<float> orig(img, false);
  KelmList<float> list(1);
  list[0].assign(3, 1, 1, 1);
  for (const char* text : texts)
    for (const bool backward : {false, true}) {
      const std::string t = backward ? std::string("<") + text : std::string(text);
      Kelm<float> filled(orig, false);
      if (backward && mparser(text, "fill", orig, nullptr, &list, &list, true).reads_input)
        continue;  // with '<' the image is read while it is written
      filled.fill_from_expression(t.c_str(), true, true, &list, &list, "fill", nullptr);
      unsigned int mismatches = 0;
      for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int z = 0; z < 2; ++z)
          for (unsigned int y = 0; y < 3; ++y)
            for (unsigned int x = 0; x < 37; ++x) {
              const float v = static_cast<float>(orig.eval(nullptr, text, x, y, z, c, &list, &list));
              const float f = filled(x, y, z, c);
              if (std::memcmp(&v, &f, sizeof v) && !(std::isnan(v) && std::isnan(f))) ++mismatches;
            }
      EXPECT_EQ(mismatches, 0u) << t;
    }
  // Writes of pixels and loops are never evaluated by rows.
  for (const char* text : {"i[0]=x;x", "s=0;for(k=0,k<x,++k,s+=k);s", "V=[x,y];V[c]+=1;V[1]"}) {
    mparser mp(text, "fill", img, &img, nullptr, nullptr, true);
    EXPECT_FALSE(mp.fill_rows(img, false, kelm_library::kelm::abort_flag())) << text;
  }
}

TEST(MathFill, VectorResultsOfScalarsEvaluatedByRows) {
  // A vector of scalars per pixel into the first channels (fewer elements
  // than channels, or more), in both orders, with reads of another image.
  Kelm<float> input(29, 3, 2, 3);
  for (unsigned int k = 0; k < input.size(); ++k) input[k] = static_cast<float>((k * 11) % 23);
  const char* const texts[] = {"[x+y,R*2-G,B/(z+1)]", "a=x*0.5;[a,a+c,y]", "[x-y,R]", "[R,G,B,x,y]"};
  for (const char* text : texts)
    for (const bool backward : {false, true}) {
      const std::string t = backward ? std::string("<") + text : std::string(text);
      Kelm<float> filled(29, 3, 2, 3, -1.0f);
      {
        mparser mp(text, "fill", input, &filled, nullptr, nullptr, true);
        EXPECT_TRUE(mp.fill_rows(filled, backward, kelm_library::kelm::abort_flag())) << t;
      }
      Kelm<float> expected(29, 3, 2, 3, -1.0f);
      for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int y = 0; y < 3; ++y)
          for (unsigned int x = 0; x < 29; ++x) {
            Kelm<double> v;
            input.eval(v, nullptr, text, x, y, z, 0);
            for (unsigned int k = 0; k < 3 && k < v.size(); ++k) expected(x, y, z, k) = static_cast<float>(v[k]);
          }
      Kelm<float> pointwise(29, 3, 2, 3, -1.0f);
      pointwise.fill_from_expression(t.c_str(), true, true, nullptr, nullptr, "fill", &input);
      EXPECT_EQ(values(filled), values(expected)) << t;
      EXPECT_EQ(values(pointwise), values(expected)) << t;
    }
}


namespace {

// The input of the row tests (37x5, three channels) and the list their
// expressions read: an 11x7 image of two channels and a 4x3 one of the
// given channels, all 3.
Kelm<float> row_test_input() {
  Kelm<float> input(37, 5, 1, 3);
  for (unsigned int k = 0; k < input.size(); ++k) input[k] = static_cast<float>((k * 13) % 17);
  return input;
}

KelmList<float> row_test_list(unsigned int channels) {
  KelmList<float> list(2);
  list[0].assign(11, 7, 1, 2);
  for (unsigned int k = 0; k < list[0].size(); ++k) list[0][k] = static_cast<float>((k * 5) % 9) - 2;
  list[1] = Kelm<float>(4, 3, 1, channels, 3.0f);
  return list;
}

}  // namespace
TEST(MathFill, PixelReadsEvaluatedByRows) {
  // Reads of the input and of list images at the pixel, at computed
  // positions (nearest and linear, every boundary code) and relative to the
  // pixel: by rows when the image read is not the one being filled, with
  // the values of one evaluation per pixel.
  const char* const texts[] = {
    "i*2+1",
    "R-G+B",
    "i(x+0.5,y-0.25,z,c,1,1)",
    "i(x*1.7-3,y+2,z,c,0,2)+i(x-40,y,z,c,1,3)",
    "i(#0,x,y,0,c)*i#1/255",
    "i(#1,x*0.3+y,y*1.5,0,0,1,0)",
    "j(-1,0,0,0,0,1)+j(#0,0.5,-2,0,0,1,2)",
    "i(#0,x,y,0,c,0,x%4)",
  };
  const Kelm<float> input = row_test_input();
  KelmList<float> list = row_test_list(1);
  for (const char* text : texts) {
    Kelm<float> filled(37, 5, 1, 3, 0.0f);
    {
      mparser mp(text, "fill", input, &filled, &list, &list, true);
      EXPECT_TRUE(mp.fill_rows(filled, false, kelm_library::kelm::abort_flag())) << text;
    }
    filled.fill_from_expression(text, true, true, &list, &list, "fill", &input);
    unsigned int mismatches = 0;
    for (unsigned int c = 0; c < 3; ++c)
      for (unsigned int y = 0; y < 5; ++y)
        for (unsigned int x = 0; x < 37; ++x) {
          const float v = static_cast<float>(input.eval(nullptr, text, x, y, 0, c, &list, &list));
          const float f = filled(x, y, 0, c);
          if (std::memcmp(&v, &f, sizeof v) && !(std::isnan(v) && std::isnan(f))) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0u) << text;
  }
  // The value at the pixel being filled (i) is read before it is written,
  // by rows too; other reads of the image being filled, or of a list image
  // named by a value that the code computes, are evaluated point by point.
  Kelm<float>& own = list[1];
  {
    mparser mp("i*2+x", "fill", own, &own, &list, &list, true);
    EXPECT_TRUE(mp.fill_rows(own, false, kelm_library::kelm::abort_flag()));
    EXPECT_EQ(own(0, 0), 6);
    EXPECT_EQ(own(3, 2), 9);
  }
  const Kelm<float> part = own.get_shared_rows(1, 2);
  for (const char* text : {"i(x+1,y)+1", "i(#1,x,y)*2", "i(#x%2,x,y)"}) {
    mparser mp(text, "fill", own, &own, &list, &list, true);
    EXPECT_FALSE(mp.fill_rows(own, false, kelm_library::kelm::abort_flag())) << text;
  }
  {
    mparser mp("i+1", "fill", part, &own, &list, &list, true);
    EXPECT_FALSE(mp.fill_rows(own, false, kelm_library::kelm::abort_flag()));
  }
}

TEST(MathFill, VectorReadsChoicesAndCompoundAssignmentsByRows) {
  // All channels of a pixel (I, J, I(x,y), J(dx,dy), of the input and of
  // list images, at offsets and positions inside and outside, nearest and
  // linear, every boundary code), arg() with scalar and vector choices, and
  // compound assignments: by rows, with the values of the same code run
  // point by point (an empty loop in front keeps it from the rows).
  const char* const texts[] = {
    "V=J[-3];W=J[1];I[c]*2-V[1]+W[c]",
    "U=J(-1,0,0,0,2);W=J(#0,0.5,-2,0,1,x%4)*[1,10];U[c]+W[c%2]",
    "A=I(x-35,y+c);B=I[#0,x*7-9];C=J[#1,x-30,x%4];D=I(#1,x*0.3+y,y*1.5,0,1,x%4);A[2]+B[1]+C[0]+D[0]",
    "a=i;a+=x;a*=2;a/=y+1;a%=7;a^=0.5;b=x;b&=y*3+c;b|=1;b<<=c;b>>=1;++a;--b;a+b",
    "arg(x%5-2,x,y,c)+arg(1,y,x)*arg(-1,x,y)+arg(x%4-1,0)",
    "I*2-J[3]",
    "P=I;P*=0.5;P-=[x,y,c];P",
    "arg(x%5-2,[x,y,z],I,[1,2,3])+arg(x%2+1,[c,c,c],-I)",
    "V=[x,y,0];V[1]+=1;V*=2;V",
    "E=I(#0,x,y);F=I(x,y,0,0,1);G=J[#0,0];E[1]+F[c]+G[0]",
    "P=I;a=P[0,2]/255;b=P[1,2];x%3?(x%2?a*b:[c,y]):(C=[x,1];C*=y;C)",
    "P=I;Q=P[1,2];x>9?P:[Q,y]",
  };
  const Kelm<float> input = row_test_input();
  KelmList<float> list = row_test_list(3);
  for (const char* text : texts) {
    Kelm<float> by_rows(37, 5, 1, 3, -1.0f), by_points(37, 5, 1, 3, -1.0f);
    {
      mparser mp(text, "fill", input, &by_rows, &list, &list, true);
      EXPECT_TRUE(mp.fill_rows(by_rows, false, kelm_library::kelm::abort_flag())) << text;
    }
    const std::string looped = std::string("for(k=0,k<0,++k,0);") + text;
    {
      mparser mp(looped.c_str(), "fill", input, &by_points, &list, &list, true);
      ASSERT_FALSE(mp.fill_rows(by_points, false, kelm_library::kelm::abort_flag())) << looped;
    }
    by_points.fill_from_expression(looped.c_str(), true, true, &list, &list, "fill", &input);
    unsigned int mismatches = 0;
    for (unsigned int k = 0; k < by_rows.size(); ++k)
      if (std::memcmp(&by_rows[k], &by_points[k], sizeof(float)) && !(std::isnan(by_rows[k]) && std::isnan(by_points[k])))
        ++mismatches;
    EXPECT_EQ(mismatches, 0u) << text;
  }
  // Reads of the image being filled (written run by run) stay point by
  // point.
  KelmList<float> own(2);
  own[0] = Kelm<float>(5, 2, 1, 2, 1.0f);
  own[1] = Kelm<float>(5, 2, 1, 1, 2.0f);
  for (const char* text : {"V=I(#0,x+1,y);V[0]", "V=J[#0,1];V[c]"}) {
    mparser mp(text, "fill", own[1], &own[0], &own, &own, true);
    EXPECT_FALSE(mp.fill_rows(own[0], false, kelm_library::kelm::abort_flag())) << text;
  }
}
