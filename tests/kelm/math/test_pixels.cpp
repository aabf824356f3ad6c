// Pixel reads and writes: offsets and coordinates with each boundary code,
// nearest and linear reads with and without clamping, vector reads of all
// channels, vector elements and sub-vectors, crop(), the bounds of writes,
// images of lists addressed by index (modulo the size of the list
// addressed), and the messages of the accessors.
#include <cmath>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
typedef std::vector<double> V;

namespace {

// Messages raised while an expression is compiled begin with this text. Those raised while the
// code runs lack the eval() part, as the end of the Errors test shows.
const std::string head = "[nuxa_math_parser] Kelm<float>::eval(): ";

// A 4x3 image of 3 channels holding 0 to 35.
Kelm<float> ramp() {
  // Each pixel holds its own offset x + 4*y + 12*c, so a wrong result shows which pixel was read.
  // Pixel (1,1) gives 5, 17 and 29 in its three channels.
  Kelm<float> img(4, 3, 1, 3);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k);
  return img;
}

}  // namespace

TEST(MathPixels, ReadsOfARow) {
  // [10,20,30,40]: boundary codes 0 zero, 1 nearest, 2 periodic, 3 mirror;
  // other codes act as 0.
  const Kelm<float> row = image_of(4, 1, 1, 1, {10, 20, 30, 40});
  // An offset of -1 wraps to 3 under code 2 and reads 40. Code 3 repeats the border pixel with a
  // period of twice the width: 5 becomes 8-1-5 = 2, and -6 plus 8 is also 2, so both read 30.
  // Linear reads weigh the two neighbours: 4.5 wraps to 0.5 under code 2 and gives (10+20)/2 = 15,
  // while code 3 turns it into 2.5 and gives 35.
  const struct { const char* text; double value; } cases[] = {
    {"i[-1]", 0},   {"i[-1,0]", 0},  {"i[-1,1]", 10}, {"i[-1,2]", 40}, {"i[-1,3]", 10}, {"i[-1,7]", 0},
    {"i[5,1]", 40}, {"i[5,2]", 20},  {"i[5,3]", 30},  {"i[-6,3]", 30}, {"i[9,2]", 20},  {"i[2.7]", 30},
    // Coordinates at (0,0,0,0): nearest values by truncation toward zero.
    {"j(1.9,0,0,0,0,0)", 20}, {"j(-0.5,0,0,0,0,0)", 10}, {"i(-1,0,0,0,0,0)", 0}, {"i(-1,0,0,0,0,1)", 10},
    {"i(-1,0,0,0,0,2)", 40},  {"i(5,0,0,0,0,3)", 30},   {"i(4,0,0,0,0,7)", 0},
    // Linear reads: the outside neighbour counts 0, or is clamped.
    {"j(1.5,0,0,0,1,0)", 25}, {"j(3.5,0,0,0,1,0)", 20}, {"j(3.5,0,0,0,1,1)", 40}, {"j(3.5,0,0,0,1,7)", 20},
    {"i(-0.5,0,0,0,1,0)", 5}, {"i(-0.5,0,0,0,1,1)", 10},
    {"i(4.5,0,0,0,1,2)", 15}, {"i(4.5,0,0,0,1,3)", 35}, {"i(-0.5,0,0,0,1,3)", 10},
    // Defaults from the variables interpolation and boundary.
    {"interpolation=1;i(0.5,0)", 15}, {"boundary=2;i(-1,0)", 40}, {"boundary=1;i[9]", 40},
    {"i(x,y)", 10},  {"i([x,y])", 10}, {"j()", 10}, {"j[1]", 20}, {"i", 10}, {"R", 10},
  };
  // The position is the origin in each case, so relative j reads and absolute i reads count from
  // the same pixel. Exact comparison works because the interpolated values are halves that doubles
  // represent exactly.
  for (const auto& c : cases) EXPECT_EQ(ev(c.text, 0, 0, 0, 0, row), c.value) << c.text;
}

TEST(MathPixels, VectorReads) {
  const Kelm<float> img = ramp();
  const struct { const char* text; double x, y; V values; } cases[] = {
    {"I", 1, 1, {5, 17, 29}},          {"J()", 1, 1, {5, 17, 29}},      {"I[0]", 1, 1, {0, 12, 24}},
    {"I[12]", 0, 0, {0, 0, 0}},        {"I[12,1]", 0, 0, {11, 23, 35}}, {"I[-1,2]", 0, 0, {11, 23, 35}},
    {"J[1]", 3, 0, {4, 16, 28}},       {"J[-1,3]", 0, 0, {0, 12, 24}},  {"I(2,1)", 0, 0, {6, 18, 30}},
    {"I([2,1])", 0, 0, {6, 18, 30}},   {"J(1,1)", 1, 0, {6, 18, 30}},   {"I(4,0,0,0,1)", 0, 0, {3, 15, 27}},
    {"I(x+0.5,y,z,1)", 1, 1, {5.5, 17.5, 29.5}},
    // At the last column the missing neighbour counts 0, or repeats the border.
    {"I(x+0.5,y,z,1)", 3, 0, {1.5, 7.5, 13.5}}, {"I(x+0.5,y,z,1,1)", 3, 0, {3, 15, 27}},
    {"I(x+0.5,y,z,1,7)", 3, 0, {1.5, 7.5, 13.5}},  // an unknown code reads as 0
    {"I(-1,0,0,0,0)", 0, 0, {0, 0, 0}}, {"I(-1,0,0,0,3)", 0, 0, {0, 12, 24}},
    // Elements of vectors.
    {"V=[1,2,3];V[2]", 0, 0, {3}},      {"V=[1,2,3];k=x;V[k]", 3, 0, {NAN}}, {"V=[1,2,3];V[1,2]", 0, 0, {2, 3}},
    {"V=[1,2,3];k=x;V[k,2]", 1, 0, {2, 3}}, {"([7,8,9])[x]", 1, 0, {8}},
    {"I=[5,6,7];I[1]", 0, 0, {6}},      {"I=5;I[1]", 0, 0, {1, 13, 25}},
  };
  for (const auto& c : cases) {
    const V got = evi(c.text, img, c.x, c.y);
    // The sizes must match before the loop below indexes both vectors, hence the assertion that
    // ends the test.
    ASSERT_EQ(got.size(), c.values.size()) << c.text;
    // NaN compares unequal to itself, so an expected NaN needs its own check.
    for (std::size_t k = 0; k < got.size(); ++k)
      if (std::isnan(c.values[k])) EXPECT_TRUE(std::isnan(got[k])) << c.text;
      else EXPECT_EQ(got[k], c.values[k]) << c.text;
  }
  // The same reads of an image of the input list; a boundary code outside 0
  // to 3 reads as 0 there too.
  KelmList<float> list(1);
  list[0] = ramp();
  // The current image is empty, so the values below can come only from the list.
  const Kelm<float> none;
  EXPECT_EQ(evi("I(#0,x+0.5,y,z,1)", none, 3, 0, 0, 0, nullptr, &list, &list), (V{1.5, 7.5, 13.5}));
  EXPECT_EQ(evi("I(#0,x+0.5,y,z,1,7)", none, 3, 0, 0, 0, nullptr, &list, &list), (V{1.5, 7.5, 13.5}));
  EXPECT_EQ(evi("I(#0,x+0.5,y,z,1,1)", none, 3, 0, 0, 0, nullptr, &list, &list), (V{3, 15, 27}));
  // At x = 3 the relative -4 gives column -1 exactly. The neighbour inside the image then has
  // weight 0, and the outside pixel counts 0 because code -1 acts as 0.
  EXPECT_EQ(evi("J(#0,-4,0,0,1,-1)", none, 3, 0, 0, 0, nullptr, &list, &list), (V{0, 0, 0}));
  // A constant element is the element slot itself: no record.
  mparser mp("V=[x,y];V[1]", "eval", none, nullptr, nullptr, nullptr, false);
  // The single record builds the vector [x,y]; V[1] adds none, since its index is known when the
  // code is compiled.
  EXPECT_EQ(mp.main_code.width, 1u);
  // A read of N channels on an image of fewer keeps the other elements.
  Reopened r;
  const Kelm<float> two = image_of(1, 1, 1, 2, {4, 5});
  r->input_image = &two;
  double* const mem = r->slot_values.data;
  // A vector at slot 50 keeps its elements in slots 51 to 53. The marker -7 goes into the third
  // one, for which the two-channel image has no value.
  mem[50 + 3] = -7;
  kelm_library::uint64 rec[] = {mparser::routine_word(mparser::mp_Ioff), 50, 0, 0, 3};
  r->current_record.data = rec;
  mparser::mp_Ioff(r.mp);
  EXPECT_EQ(V(mem + 51, mem + 54), (V{4, 5, -7}));
  // The image named two is declared after r and is destroyed first, so r must not be left pointing
  // at it.
  r->input_image = &r.img;
}

TEST(MathPixels, Crop) {
  const Kelm<float> row = image_of(4, 1, 1, 1, {10, 20, 30, 40});
  const Kelm<float> img = ramp();
  // The count of numbers decides their meaning. Two are a start and a width, four are x, y, width
  // and height, eight cover x, y, z and c, and one more number is the boundary code. Sizes not
  // given extend over the whole image: crop(0,2) of the ramp has 2*3*1*3 = 18 values. In the
  // eight-number case the start (1,1,0,1) is offset 1+4+12 = 17.
  const struct { const char* text; const Kelm<float>& in; V values; } cases[] = {
    {"crop(2,4)", row, {30, 40, 0, 0}},     {"crop(2,4,1)", row, {30, 40, 40, 40}},
    {"crop()", row, {10, 20, 30, 40}},      {"crop(5)", row, {10, 20, 30, 40}},
    {"crop(-1,2)", row, {0, 10}},           {"boundary=1;crop(-1,2)", row, {10, 10}},
    {"crop(100,2,1)", row, {40, 40}},       {"crop(-100,2,1)", row, {10, 10}},
    {"crop(0,2)", img, {0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29, 32, 33}},
    {"crop(1,0,2,1)", img, {1, 2, 13, 14, 25, 26}}, {"crop([1,2],2,1)", img, {9, 10, 21, 22, 33, 34}},
    {"crop(1,1,0,1,2,1,1,2)", img, {17, 18, 29, 30}},
    {"crop(#0)", row, {5, 6}},              {"crop(#1,0,0,1,2)", row, {7, 9}},
  };
  KelmList<float> list(2);
  list[0] = image_of(2, 1, 1, 1, {5, 6});
  list[1] = image_of(2, 2, 1, 1, {7, 8, 9, 10});
  for (const auto& c : cases) EXPECT_EQ(evi(c.text, c.in, 0, 0, 0, 0, nullptr, &list, &list), c.values) << c.text;
  // An empty image gives zeros when every size is given.
  EXPECT_EQ(evi("crop(0,0,0,0,2,1,1,1)", Kelm<float>()), (V{0, 0}));
  // Sizes must be constants because they fix the length of the result vector at compile time,
  // while a start such as x may vary. Ten numbers are one more than eight coordinates and sizes
  // plus a boundary code.
  const struct { const char* text; std::string message; } errors[] = {
    {"crop(x,2.5)", "Function 'crop()': Second argument (of type 'scalar') is not a strictly positive integer "
                    "constant, in expression 'crop(x,2.5)'."},
    {"crop(0,0)", "Function 'crop()': Second argument (of type 'scalar') is not a strictly positive integer "
                  "constant, in expression 'crop(0,0)'."},
    {"crop(0,1,2,3,4,5,6,7,8,9)", "Function 'crop()': Too much arguments specified, in expression "
                                  "'crop(0,1,2,3,4,5,6,7,8,9)'."},
    {"crop(0,[1,2])", "Function 'crop()': Second argument has invalid type 'vector2' (should be 'scalar'), in "
                      "expression 'crop(0,[1,2])'."},
    {"crop()", "Function 'crop()': Cannot crop empty image when some xyzc-coordinates are unspecified, in "
               "expression 'crop()'."},
  };
  for (const auto& e : errors) EXPECT_EQ(error_of(e.text), head + e.message) << e.text;
  // The image index must be a constant too: k is a variable, so it is refused even though it holds
  // 0.
  EXPECT_EQ(error_of("k=0;crop(#k,0,2)", row, &list, &list),
            head + "Function 'crop()': First argument (of type 'scalar') is not an integer constant, in expression "
                   "'k=0;crop(#k,0,2)'.");
  // The current image row is not empty here, so the message shows that the check looks at the
  // image named by #0.
  KelmList<float> empty_first(1);
  EXPECT_EQ(error_of("crop(#0)", row, &empty_first, &empty_first),
            head + "Function 'crop()': Cannot crop empty image when some xyzc-coordinates are unspecified, in "
                   "expression 'crop(#0)'.");
}

TEST(MathPixels, WritesStayInTheImage) {
  const Kelm<float> img = ramp();
  // The last member lists the offsets expected to change, with their new values. Writes outside
  // the image are dropped: j(1,0) at (3,1) addresses column 4 and does not spill into the next
  // row, whereas the offset form j[-1] at (1,0) reaches offset 0. A channel left out is the
  // current one, so i(0,0) with c = 1 writes offset 12.
  const struct { const char* text; double x, y, c; std::vector<std::pair<unsigned int, float>> written; } cases[] = {
    {"i[100]=1", 0, 0, 0, {}},                        {"i[35]=1", 0, 0, 0, {{35, 1}}},
    {"i[-1]=1", 0, 0, 0, {}},                         {"I[11]=5", 0, 0, 0, {{11, 5}, {23, 5}, {35, 5}}},
    {"I[12]=5", 0, 0, 0, {}},                         {"I[0]=[7,8,9]", 0, 0, 0, {{0, 7}, {12, 8}, {24, 9}}},
    {"I(0,0)=[1,2,3]", 2, 2, 0, {{0, 1}, {12, 2}, {24, 3}}},
    {"i(0,0)=7", 2, 2, 1, {{12, 7}}},                 {"j(1,0)=9", 3, 1, 0, {}},
    {"j(1,0)=9", 2, 1, 0, {{7, 9}}},                  {"i(-0.5,0)=-1", 0, 0, 0, {{0, -1}}},
    {"j[-1]=1", 0, 0, 0, {}},                         {"j[-1]=-1", 1, 0, 0, {{0, -1}}},
    {"J[0]=-1", 3, 2, 0, {{11, -1}, {23, -1}, {35, -1}}}, {"I(4,0)=1", 0, 0, 0, {}},
    {"i(0,0,0,3)=1", 0, 0, 0, {}},                    {"i(nan,0)=1", 0, 0, 0, {}},
    {"i(0,0,0,2)=1e40", 0, 0, 0, {{24, INFINITY}}},   {"I(1,0)=2", 0, 0, 0, {{1, 2}, {13, 2}, {25, 2}}},
  };
  for (const auto& c : cases) {
    // The output starts as a copy with its own pixels. If it shared them with img, the comparison
    // below would find no difference.
    Kelm<float> out(img, false);
    evi(c.text, img, c.x, c.y, 0, c.c, &out);
    std::vector<std::pair<unsigned int, float>> got;
    // A write that stores the value already present goes unnoticed here, so new cases need values
    // that differ from the ramp.
    for (unsigned int k = 0; k < out.size(); ++k)
      if (out[k] != img[k]) got.push_back({k, out[k]});
    EXPECT_EQ(got, c.written) << c.text << " at " << c.x << "," << c.y;
  }
  // Without an output image, a write compiles to nothing and gives its value.
  mparser mp("i[0]=5", "eval", img, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(mp.main_code.width, 0u);
  EXPECT_EQ(*mp.result, 5);
}

TEST(MathPixels, ImagesOfListsByIndex) {
  // Three input images, two output images: reads take the index modulo 3,
  // writes modulo 2.
  KelmList<float> inputs(3), outputs(2);
  // The two values repeat through the three channels, so I[#2,1] reads 21 three times.
  for (unsigned int k = 0; k < 3; ++k) inputs[k] = image_of(2, 1, 1, 3, {10.0f * k, 10.0f * k + 1});
  for (unsigned int k = 0; k < 2; ++k) outputs[k] = image_of(2, 1, 1, 1, {0});
  const Kelm<float> img;
  // Index -1 modulo 3 is 2, and the second pixel of that image is 21. Further down, #4 modulo 3 is
  // 1 and reads 11.
  EXPECT_EQ(evi("i[#-1,1]", img, 0, 0, 0, 0, nullptr, &inputs, &outputs), V{21});
  EXPECT_EQ(evi("i[#3,0]", img, 0, 0, 0, 0, nullptr, &inputs, &outputs), V{0});
  EXPECT_EQ(evi("I[#2,1]", img, 0, 0, 0, 0, nullptr, &inputs, &outputs), (V{21, 21, 21}));
  EXPECT_EQ(evi("i(#4,1)", img, 0, 0, 0, 0, nullptr, &inputs, &outputs), V{11});
  // The compound assignment uses both lists in one statement: it reads input image 5 modulo 3 = 2
  // and writes output image 5 modulo 2 = 1.
  evi("i[#2,0]=5;i[#-1,1]=6;i(#3,1)=7;i[#5,0]+=1", img, 0, 0, 0, 0, nullptr, &inputs, &outputs);
  EXPECT_EQ(outputs[0][0], 5);  // #2: image 2 modulo 2
  EXPECT_EQ(outputs[1][1], 7);  // #-1 then #3: image 1
  EXPECT_EQ(outputs[1][0], 21);  // #5: input image 2 (20) plus 1, into output image 1
  EXPECT_EQ(inputs[2][0], 20);  // inputs are never written
  // I(#k,...) = vector: the size of a vector write comes from the input image.
  KelmList<float> rgb(1);
  rgb[0] = image_of(1, 1, 1, 3, {0});
  evi("I(#0,0,0)=[1,2,3]", img, 0, 0, 0, 0, nullptr, &rgb, &rgb);
  EXPECT_EQ(std::vector<float>(rgb[0].begin(), rgb[0].end()), (std::vector<float>{1, 2, 3}));
  // Lists that become empty while the code runs: reads give 0, writes do
  // nothing.
  KelmList<float> live(2);
  live[0] = image_of(2, 1, 1, 1, {3, 4});
  live[1] = image_of(2, 1, 1, 1, {5, 6});
  mparser mp("i[#1,0]=9;[i[#1,1],w(#1),I[#0,0],im#(x),l()]", "eval", img, nullptr, &live, &live, false);
  // The list is emptied after compilation, so the code still refers to images that are gone when
  // it is evaluated.
  live.assign();
  mp.evaluate(0, 0, 0, 0);
  // Elements start one slot after the start of the result. I[#0,0] fills one of the five, because
  // its image had one channel when the code was compiled.
  EXPECT_EQ(V(mp.result + 1, mp.result + 6), (V{0, 0, 0, 0, 0}));
}

TEST(MathPixels, Errors) {
  const Kelm<float> img = ramp();
  KelmList<float> list(1);
  list[0] = image_of(2, 1, 1, 2, {1});
  // The empty images bound to the reference members live as long as the array, since aggregate
  // initialisation with braces extends the lifetime of such temporaries. A constant index like
  // V[3] is rejected at compile time, unlike the run-time index that yields NaN in VectorReads.
  const struct { const char* text; const Kelm<float>& in; std::string message; } cases[] = {
    {"V=[1,2,3];V[3]", img, "Out-of-bounds reference 'V[3]' (vector 'V' has dimension 3), in expression '...,3];V[3]'."},
    {"a=1;a[0]", img, "Value accessor '[]': Array brackets used on non-vector variable 'a', in expression 'a=1;a[0]'."},
    {"V=[1,2];V[0,0]", img, "Value accessor '[]': Second argument (of type 'scalar') is not a strictly positive "
                            "integer constant, in expression '...,2];V[0,0]'."},
    {"I(0,0)", Kelm<float>(), "Value accessor '()': Invalid construction of a 0-dimensional vector, in expression "
                              "'I(0,0)'."},
    {"I", Kelm<float>(), "Variable 'I': Invalid construction of a 0-dimensional vector, in expression 'I'."},
    {"I[[1,2]]", img, "Value accessor '[]': Left-hand operand has invalid type 'vector2' (should be 'scalar'), in "
                      "expression 'I[[1,2]]'."},
    {"I[#0,0]", img, "Value accessor '[]': Invalid call with an empty image list, in expression 'I[#0,0]'."},
    {"I[0]=[1,2]", img, "Operator '=': Right-hand operand has invalid type 'vector2' (should be 'scalar' or "
                        "'vector3'), in expression 'I[0]=[1,2]'."},
    {"I[0]=[1,2,3,4]", img, "Operator '=': Right-hand operand has invalid type 'vector4' (should be 'scalar' or "
                            "'vector3'), in expression 'I[0]=[1,2,3,4]'."},
    {"i[0]=[1,2,3]", img, "Operator '=': Right-hand operand has invalid type 'vector3' (should be 'scalar'), in "
                          "expression 'i[0]=[1,2,3]'."},
    {"i[[0,1]]=1", img, "Operator '=': Operand has invalid type 'vector2' (should be 'scalar'), in expression "
                        "'i[[0,1]]=1'."},
    {"i[#0,0]=1", img, "Operator '=': Invalid call with an empty image list, in expression 'i[#0,0]=1'."},
    {"I(0,0)=[1,2,3]", Kelm<float>(), "Operator '=': Invalid construction of a 0-dimensional vector, in expression "
                                      "'I(0,0)=[1,2,3]'."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text, c.in), head + c.message) << c.text;
  // The index depends on x, so the image, and with it the number of channels, is unknown at
  // compile time. A right-hand side of matching size does not help: the image in the list does
  // have two channels.
  EXPECT_EQ(error_of("k=x;I(#k,0,0)=[1,2]", img, &list, &list),
            head + "Operator '=': Invalid construction of a vector with possible dynamic size, in expression "
                   "'k=x;I(#k,0,0)=[1,2]'.");
  EXPECT_EQ(error_of("k=x;I[#k,0]", img, &list, &list),
            head + "Value accessor '[]': Invalid construction of a vector with possible dynamic size, in expression "
                   "'k=x;I[#k,0]'.");
  // Out-of-range sub-vectors fail while the code runs.
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    // With x = 2 the request covers elements 2 and 3 of a vector of three. FAIL() is reached only
    // when nothing was thrown.
    ev("V=[1,2,3];k=x;V[k,2]", 2);
    FAIL();
  } catch (const kelm_library::KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), "[nuxa_math_parser] Kelm<float>: Value accessor '[]': Out-of-bounds sub-vector "
                                     "request (length: 3, start: 2, sub-length: 2).");
  }
}
