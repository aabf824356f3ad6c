// Vector functions: copy() with steps, opacity and bounds, products,
// searches, resize, reverse, shift, sort by chunks, and the list-image forms
// of find(), resize(), sort() and stats().
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
// Checks functions that work on whole vectors or on images, by evaluating a text and comparing
// every element or a chosen one. Many copy() cases end in ";A", so the value of the expression is
// the changed destination. Image cases go through evi() with an input image or a list, and some of
// them modify that image or list, so later lines in the same test depend on earlier ones.
// Out-of-range copies, and a resize of the image being filled, have to raise an argument exception
// when the program runs.
typedef std::vector<double> V;

TEST(MathFnVectors, Copy) {
  EXPECT_EQ(evv("A=[0,0,0,0,0];B=[1,2,3,4,5];copy(A,B);A"), (V{1, 2, 3, 4, 5}));
  // A scalar source writes one element and leaves the others alone.
  EXPECT_EQ(evv("A=[0,0,0];copy(A,7);A"), (V{7, 0, 0}));
  // The arguments after the source are length, destination step and source step. Two values with
  // destination step 2 go to A[0] and A[2].
  EXPECT_EQ(evv("A=[0,0,0,0,0];B=[1,2,3,4,5];copy(A,B,2,2,1);A"), (V{1, 0, 2, 0, 0}));
  EXPECT_EQ(evv("A=[0,0,0,0,0];B=[1,2,3,4,5];copy(A,B,3,1,2);A"), (V{1, 3, 5, 0, 0}));
  // An opacity of 0.5 mixes both sides equally: 2 and 4 give 3.
  EXPECT_EQ(evv("A=[2,4,6];B=[4,8,10];copy(A,B,3,1,1,0.5);A"), (V{3, 6, 8}));
  // A negative opacity adds the weighted source to the full destination: 2 + 0.5*4 = 4 and 6 +
  // 0.5*10 = 11.
  EXPECT_EQ(evv("A=[2,4,6];B=[4,8,10];copy(A,B,3,1,1,-0.5);A"), (V{4, 8, 11}));
  // Overlapping ranges of one vector, with and without unit steps.
  EXPECT_EQ(evv("A=[1,2,3,4,5];copy(A[1],A,4);A"), (V{1, 1, 2, 3, 4}));
  // Destination A[2], A[1], A[0] takes 1, 2, 3. The third read is A[2], which the first write has
  // already changed, so the source values must be kept apart from the writes.
  EXPECT_EQ(evv("A=[1,2,3,4,5,6];copy(A[2],A,3,-1,1);A"), (V{3, 2, 1, 4, 5, 6}));
  EXPECT_EQ(evv("A=[1,2,3];k=1;copy(A[k],[8,9]);A"), (V{1, 8, 9}));
  EXPECT_EQ(evv("A=[1,2,3];copy(A,[8,9],0);A"), (V{1, 2, 3}));
  EXPECT_NE(error_of("A=[1,2];copy(A,[1,2],1,1,1,[1])").find("Function 'copy()': Sixth argument"),
            std::string::npos);
  kelm_library::kelm::Exception_mode_scope quiet(0);
  // Three values into the last two elements of a vector at the end of the
  // slot memory: past its end.
  try {
    // 3e9 does not fit a signed 32-bit integer, and the message has to show the length in full.
    ev("A=[1,2,3];k=1;copy(A[k],A,3e9)");
    ADD_FAILURE();
  } catch (const kelm_library::KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Function 'copy()': Out-of-bounds variable pointer (length: 3000000000"),
              std::string::npos);
  }
  // A negative destination step runs below the start of the vector, so the lower bound is checked
  // as well as the upper one.
  EXPECT_THROW(ev("A=[1,2,3];copy(A,A,1e6,-1)"), kelm_library::KelmArgumentException);
  // 9e18 is close to the largest signed 64-bit integer, which tries the bounds check with an
  // extreme offset.
  EXPECT_THROW(ev("A=[1,2,3];k=9e18;copy(A[k],[8,9])"), kelm_library::KelmArgumentException);
  // Image values: into and out of the input image.
  Kelm<float> img = image_of(4, 1, 1, 1, {1, 2, 3, 4});
  EXPECT_EQ(evi("A=[0,0];copy(A,i[1],2);A", img), (V{2, 3}));
  // The copy writes into img itself, and i[3] then reads the new value 8. The next line finds the
  // 7 in the C++ object.
  EXPECT_EQ(evi("copy(i[2],[7,8],2);i[3]", img), (V{8}));
  EXPECT_EQ(img[2], 7);
  try {
    // Two values starting at offset 3 would need offset 4, but a four-pixel image ends at 3.
    evi("A=[0,0];copy(A,i[3],2);A", img);
    ADD_FAILURE();
  } catch (const kelm_library::KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Out-of-bounds image pointer (length: 2, increment: 1, offset start: 3, "
                                         "offset end: 4, offset max: 3)"),
              std::string::npos);
  }
}

TEST(MathFnVectors, ProductsAndSearches) {
  EXPECT_EQ(evv("cross([1,0,0],[0,1,0])"), (V{0, 0, 1}));
  EXPECT_EQ(ev("dot([1,2,3],[4,5,6])"), 32);
  EXPECT_NE(error_of("cross([1,2],[3,4,5])").find("Function 'cross()': First argument"), std::string::npos);
  EXPECT_NE(error_of("dot(1,[1])").find("Function 'dot()': First argument"), std::string::npos);
  // B must have A's size: a shorter B would be read past its end.
  EXPECT_NE(error_of("dot([1,2,3],[1,2])").find("Function 'dot()': Second argument has invalid type 'vector2' "
                                                "(should be 'vector3')"),
            std::string::npos);
  // The third argument of find() is the direction: 0 searches backwards and NaN counts as
  // forwards. The fourth is the start, so looking back from 2 finds the 1 at position 1. same()
  // compares at most the given number of elements, and with -1 all of them; a final 0 ignores
  // case, so 65 equals 97.
  const struct { const char* text; double value; } cases[] = {
    {"find([1,2,3,2],2)", 1}, {"find([1,2,3,2],2,0)", 3}, {"find([1,2,3],[2,3])", 1}, {"find([1,2],5)", -1},
    {"find([1,2],1,1,7)", -1}, {"find([3,1,4,1],[4,1])", 2}, {"find([3,1,4,1],1,0,2)", 1},
    {"find([3,1,4,1],[1,4],0)", 1}, {"find([3,1,4,1],1,nan)", 1}, {"find([1,2,3],[3,4])", -1},
    {"same([1,2],[1,2])", 1}, {"same([1,2],[1,2,3])", 0}, {"same([1,2,3],[1,2,4],2)", 1},
    {"same([65],[97],-1,0)", 1}, {"same([1,2],[1,2,3],5)", 1}, {"same([1,3],[1,2,3],5)", 0},
    {"same('Abc','aBC',-1,0)", 1}, {"size(3)", 0}, {"size([1,2,3])", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ev(c.text), c.value) << c.text;
  const Kelm<float> img = image_of(5, 1, 1, 1, {3, 1, 4, 1, 5});
  KelmList<float> list;
  list.insert(img);
  list.insert(img);
  // Image -1 is the last one of the list. A vector as second argument is searched as a run of
  // values, and a 0 after it searches backwards.
  EXPECT_EQ(evi("find(#-1,4)", img, 0, 0, 0, 0, nullptr, &list, &list)[0], 2);
  EXPECT_EQ(evi("find(#0,[1,5])", img, 0, 0, 0, 0, nullptr, &list, &list)[0], 3);
  EXPECT_EQ(evi("find(#0,1,0)", img, 0, 0, 0, 0, nullptr, &list, &list)[0], 3);
  EXPECT_NE(error_of("find(#0,1)").find("Invalid call with an empty image list"), std::string::npos);
}

TEST(MathFnVectors, ResizeReverseShiftSort) {
  // The default mode repeats values. Mode 3 interpolates, giving 2 between 1 and 3, and mode 2
  // averages, giving 1.5 from 1 and 2.
  EXPECT_EQ(evv("resize([1,2],4)"), (V{1, 1, 2, 2}));
  EXPECT_EQ(evv("resize([1,3],3,3)"), (V{1, 2, 3}));
  EXPECT_EQ(evv("resize(5,3)"), (V{5, 5, 5}));
  EXPECT_EQ(evv("resize([1,2,3,4],2,2)"), (V{1.5, 3.5}));
  EXPECT_NE(error_of("resize([1,2],0)").find("Second argument"), std::string::npos);
  // The length of a vector is part of its type, so it has to be known at compile time.
  EXPECT_NE(error_of("resize([1,2],x)").find("is not a strictly positive integer constant"), std::string::npos);
  EXPECT_EQ(ev("reverse(3)"), 3);
  EXPECT_EQ(evv("reverse([1,2,3])"), (V{3, 2, 1}));
  // The third argument chooses what enters at the free end: zeros by default, the edge value for
  // 1, the elements pushed out for 2.
  EXPECT_EQ(evv("shift([1,2,3],1)"), (V{0, 1, 2}));
  EXPECT_EQ(evv("shift([1,2,3],-1,2)"), (V{2, 3, 1}));
  EXPECT_EQ(evv("shift([1,2,3],1,1)"), (V{1, 1, 2}));
  EXPECT_EQ(evv("sort([3,1,2])"), (V{1, 2, 3}));
  EXPECT_EQ(evv("sort([3,1,2],0)"), (V{3, 2, 1}));
  EXPECT_EQ(evv("sort([5,6,1,2],1,2)"), (V{1, 2, 5, 6}));
  // Chunks of two move as units, ordered by their first element: [1,8] goes before [2,9].
  EXPECT_EQ(evv("sort([2,9,1,8],1,2)"), (V{1, 8, 2, 9}));
  EXPECT_EQ(evv("sort([1,5,9,3,4,0],0,3)"), (V{3, 4, 0, 1, 5, 9}));
  // Three elements cannot be divided into chunks of two.
  EXPECT_NE(error_of("sort([1,2,3],1,2)").find("Function 'sort()': Invalid specified chunk size (2) for first "
                                               "argument ('vector3')"),
            std::string::npos);
}

TEST(MathFnVectors, ListImages) {
  KelmList<float> list;
  list.insert(image_of(8, 6, 1, 2, {1, 2, 3}));
  list.insert(image_of(3, 1, 1, 1, {3, 1, 2}));
  const Kelm<float> none;
  // Negative sizes are percentages: 8 by 6 becomes 4 by 3, and the two channels stay because they
  // are not mentioned. The next resize starts from this result.
  evi("resize(#0,-50,-50)", none, 0, 0, 0, 0, nullptr, &list, &list);
  EXPECT_EQ(list[0].width, 4U);
  EXPECT_EQ(list[0].height, 3U);
  EXPECT_EQ(list[0].spectrum, 2U);
  evi("resize(#0,5,-100,1,1,1)", none, 0, 0, 0, 0, nullptr, &list, &list);
  EXPECT_EQ(list[0].width, 5U);
  EXPECT_EQ(list[0].spectrum, 1U);
  // The 0 sorts in descending order, leaving 3, 2, 1 in the list image.
  evi("sort(#1,0)", none, 0, 0, 0, 0, nullptr, &list, &list);
  EXPECT_EQ(list[1][0], 3);
  EXPECT_EQ(list[1][2], 1);
  EXPECT_EQ(evi("stats(#1)", none, 0, 0, 0, 0, nullptr, &list, &list).size(), 14U);
  // Element 1 is the maximum of the image.
  EXPECT_EQ(evi("stats(#1)", none, 0, 0, 0, 0, nullptr, &list, &list)[1], 3);
  EXPECT_NE(error_of("resize(#0)", none, &list, &list).find("Function 'resize()': Missing arguments"),
            std::string::npos);
  EXPECT_NE(error_of("resize(#0,1,1,1,1,1,1,1,1,1,1,1)", none, &list, &list).find("Function 'resize()': Too much "
                                                                                   "arguments"),
            std::string::npos);
  EXPECT_NE(error_of("sort(#0)").find("Invalid call with an empty image list"), std::string::npos);
  // The image being filled cannot be resized by its own expression.
  kelm_library::kelm::Exception_mode_scope quiet(0);
  // A reference into the list, so the image being filled and image #1 of the expression are the
  // same object.
  Kelm<float>& target = list[1];
  try {
    target.fill_from_expression("resize(#1,6)", true, true, &list, &list, "fill", nullptr);
    ADD_FAILURE();
  } catch (const kelm_library::KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Function 'resize()': Cannot both fill and resize image (3,1,1,1) to new "
                                         "dimensions (6,1,1,1)."),
              std::string::npos);
  }
  // The refused resize must leave the image at its old width.
  EXPECT_EQ(target.width, 3U);
}
