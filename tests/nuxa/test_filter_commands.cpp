// The blur and linear filter commands (blur, boxfilter, deriche, vanvliet,
// convolve, correlate, bilateral, guided), dilate and erode (kernel and box
// forms) and median: argument forms and their checks, messages,
// percentages, operand images and the placement of results. Expected
// images come from the library's filters called with the values worked out
// by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// A deterministic image with edges and a peak (w x h, s channels).
Image pattern(unsigned int w, unsigned int h, unsigned int s = 1, unsigned int seed = 0) {
  // Values are a base of 0 to 16 plus 40 on the column x == w / 2. In a 5 x 5 image with seed 0,
  // pixel (2, 1) has (14 + 13) % 17 = 10 and lies on that column, so it becomes 50. No randomness
  // is involved, so a test can build the same image twice and compare.
  Image img(w, h, 1, s, 0.0f);
  for (unsigned int c = 0; c < s; ++c)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x)
        img(x, y, 0, c) = static_cast<float>(((x * 7 + y * 13 + c * 5 + seed * 3) % 17) + (x == w / 2 ? 40 : 0));
  return img;
}

// A command line run on one image, compared with the library operation.
struct Case {
  const char* line;
  // Applied in place to an image equal to the input, with the numbers already worked out by hand.
  // The comparison therefore covers the command's parsing and rounding rather than repeating them.
  std::function<void(Image&)> expected;
};

// Each line must run without error, leave exactly one image, match the expected operation and
// differ from the input. An input that the operation leaves as it is would fail the last check, so
// the tests pass a pattern with edges.
void expect_cases(const Image& input, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new Runner for each case keeps one line's console text and state out of the next.
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({input}), {"A"});
    // A failed ASSERT returns from this helper, so the remaining cases of the list are not run.
    // The EXPECT checks below let the loop go on.
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    ASSERT_EQ(r.images.width, 1U) << c.line;
    // The expected image needs pixels of its own: the operation runs in place, while input is
    // compared against below and reused by the next case.
    Image expected(input, false);
    c.expected(expected);
    EXPECT_TRUE(same(r.images[0], expected)) << c.line;
    // Without this check a command that ignored its arguments could pass wherever the expected
    // operation also did nothing.
    EXPECT_FALSE(same(r.images[0], input)) << c.line << ": nothing changed";
  }
}

// Runs the command once for each argument string, on a 20 x 10 image. Callers rely on that size:
// 3e37 fits in a float, but 3e37 * 20 = 6e38 is above the float maximum of about 3.4e38, so the
// huge percentages in their lists depend on the width of 20.
void expect_invalid(const char* command, const std::vector<const char*>& arguments) {
  const Image input = pattern(20, 10);
  for (const char* a : arguments) {
    Runner runner;
    // The joined string is a temporary that lives until the end of the full expression, so the
    // pointer from c_str() stays valid during the call.
    const Run_result r = runner.run((std::string(command) + " " + a).c_str(), list_of({input}), {"A"});
    EXPECT_TRUE(r.is_error) << command << " " << a;
    // The error has to name this command and this argument, so a failure for some other reason
    // does not count as a refusal.
    EXPECT_TRUE(contains(r.error, invalid(command, a))) << r.error;
    // A refused command must leave the list usable, with its image unchanged.
    EXPECT_TRUE(same(r.images[0], input)) << command << " " << a;
  }
}

// Without an axis, one deviation goes to x, y and z alike. With an axis string, each letter adds
// the deviation once more to its own axis, so "xx,3" gives 6 along x and 0 elsewhere. The two
// flags that follow are the boundary conditions (default 1) and the gaussian kernel (default 0).
TEST(BlurCommand, FormsAxesAndPercentages) {
  // Width and height differ so that a percentage taken from the wrong side shows up: 10% is 20
  // along x but 10 along y.
  const Image img = pattern(200, 100, 3);
  expect_cases(img, {
                        {"blur 3", [](Image& i) { i.blur(3, 3, 3, true, false); }},
                        {"blur 3,1,0", [](Image& i) { i.blur(3, 3, 3, true, false); }},
                        {"blur 3,0", [](Image& i) { i.blur(3, 3, 3, false, false); }},
                        {"blur 3,1,1", [](Image& i) { i.blur(3, 3, 3, true, true); }},
                        {"blur x,3", [](Image& i) { i.blur(3, 0, 0, 0, true, false); }},
                        {"blur xx,3", [](Image& i) { i.blur(6, 0, 0, 0, true, false); }},
                        {"blur xyc,2", [](Image& i) { i.blur(2, 2, 0, 2, true, false); }},
                        // 10% of max(200, 100, 1) along x and y; 10% of the height with an axis.
                        {"blur 10%", [](Image& i) { i.blur(20, 20, 20, true, false); }},
                        {"blur y,10%", [](Image& i) { i.blur(0, 10, 0, 0, true, false); }},
                        {"blur xy,10%,0,1", [](Image& i) { i.blur(20, 10, 0, 0, false, true); }},
                        {"b 3", [](Image& i) { i.blur(3, 3, 3, true, false); }},
                    });
}

TEST(BlurCommand, PlusPrefixAppendsAndLeavesTheSource) {
  const Image img = pattern(200, 100);
  Runner runner;
  // The second command names [0] because the first has already appended an image; without the
  // selection it would blur both and the list would end with four images. Its 5% along x is 5% of
  // 200, that is 10.
  const Run_result r = runner.run("+blur 10% +blur[0] x,5%", list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  // Must be an ASSERT: the checks below index images 1 and 2.
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "A~", "A~"}));
  EXPECT_TRUE(same(r.images[0], img));
  Image expected(img, false);
  expected.blur(20, 20, 20, true, false);
  EXPECT_TRUE(same(r.images[1], expected));
  // Starts again from the source, since the second result is a blur of image 0 and not of the
  // first result.
  expected = img;
  expected.blur(10, 0, 0, 0, true, false);
  EXPECT_TRUE(same(r.images[2], expected));
}

// Console messages of command lines run on one image.
struct Message_case {
  const char* line;
  // Looked up as a part of the console text, so it may stop before the end of the full message.
  const char* message;
};

// Checks only the console text; the resulting pixels are left to expect_cases.
void expect_messages(const Image& input, const std::vector<Message_case>& cases) {
  for (const Message_case& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({input}), {"A"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, c.message)) << c.line << "\n" << r.console;
  }
}

// A plus form appends its result and leaves the source as it was.
void expect_appended(const Image& input, const char* line, const Image& expected) {
  Runner runner;
  const Run_result r = runner.run(line, list_of({input}), {"A"});
  // The error text is printed here because a failed command would show up first as a wrong image
  // count.
  ASSERT_EQ(r.images.width, 2U) << line << ": " << r.error;
  EXPECT_TRUE(same(r.images[1], expected)) << line;
  EXPECT_TRUE(same(r.images[0], input)) << line;
}

TEST(BlurCommand, Messages) {
  // Percentages are echoed as typed, not as the pixels they stand for, while the iteration count
  // is shown after rounding: 2.4 prints as 2. The singular "iteration" belongs to 1 alone; 0 takes
  // the plural.
  expect_messages(pattern(20, 10), {
      {"blur 3", "Blur image [0] with standard deviation 3, neumann boundary conditions and quasi-gaussian kernel."},
      {"blur x,2.5%,0,1",
       "Blur image [0] along the 'x'-axis, with standard deviation 2.5%, dirichlet boundary conditions and gaussian "
       "kernel."},
      {"blur xy,3", "Blur image [0] along the 'xy'-axes, with standard deviation 3, neumann boundary conditions"},
      {"boxfilter 3,0,1,2.4",
       "Blur image [0] with normalized box filter of size 3, order 0 and neumann boundary conditions (2 iterations)."},
      {"boxfilter y,5%,1,0,1",
       "Blur image [0] along the 'y'-axis, with normalized box filter of size 5%, order 1 and dirichlet boundary "
       "conditions (1 iteration)."},
      {"boxfilter 3,0,1,0", "(0 iterations)."},
      {"deriche 2,1,x",
       "Apply 1-order Deriche filter on image [0], along axis 'x' with standard deviation 2 and neumann boundary "
       "conditions."},
      {"vanvliet 10%,3,y,0",
       "Apply 3-order Vanvliet filter on image [0], along axis 'y' with standard deviation 10% and dirichlet boundary "
       "conditions."},
  });
}

TEST(BlurCommand, InvalidArguments) {
  // The refusals cover flags other than 0 and 1, negative deviations, an unknown axis letter, a
  // doubled percent sign, an axis without its comma and one value too many.
  expect_invalid("blur", {"3,2", "-1", "3,1,2", "w,3", "3%%", "x3", "3,1,0,1", "-2%"});
  // Deviations beyond the float range, also once taken as a percentage of
  // the image's width (20): they turned every value into NaN.
  expect_invalid("blur", {"inf", "1e308", "1e39", "xy,inf", "inf,1,1", "3e37%", "x,3e37%"});
  // The last item: the empty argument.
  Runner runner;
  // With nothing after the command name, the argument quoted in the error is the empty string.
  const Run_result r = runner.run("blur", list_of({pattern(4, 4)}), {"A"});
  EXPECT_TRUE(contains(r.error, invalid("blur", ""))) << r.error;
}

TEST(BoxfilterCommand, FormsIterationsAndPercentages) {
  const Image img = pattern(200, 100, 2);
  // Iterations round to the nearest integer with halves going up, so 2.4 gives 2 and 2.5 gives 3.
  // Sizes add up per axis letter as in blur: "cxx,2" gives 4 along x and 2 across the channels.
  expect_cases(img, {
                        {"boxfilter 3", [](Image& i) { i.blur_box(3, 3, 3, 0, 0, true, 1); }},
                        {"boxfilter 3,0,1,2.4", [](Image& i) { i.blur_box(3, 3, 3, 0, 0, true, 2); }},
                        {"boxfilter 3,0,1,2.5", [](Image& i) { i.blur_box(3, 3, 3, 0, 0, true, 3); }},
                        {"boxfilter 4,1,0", [](Image& i) { i.blur_box(4, 4, 4, 0, 1, false, 1); }},
                        {"boxfilter 10%,2", [](Image& i) { i.blur_box(20, 20, 20, 0, 2, true, 1); }},
                        {"boxfilter x,5%", [](Image& i) { i.blur_box(10, 0, 0, 0, 0, true, 1); }},
                        {"boxfilter cxx,2", [](Image& i) { i.blur_box(4, 0, 0, 2, 0, true, 1); }},
                    });
  Runner runner;
  const Run_result r = runner.run("+boxfilter 10%,0,1,2", list_of({img}), {"A"});
  ASSERT_EQ(r.images.width, 2U);
  Image expected(img, false);
  expected.blur_box(20, 20, 20, 0, 0, true, 2);
  EXPECT_TRUE(same(r.images[1], expected));
  EXPECT_TRUE(same(r.images[0], img));
  // The order stops at 2 and the boundary flag at 1. The iteration count must be a number that is
  // not negative, and a fifth value is refused.
  expect_invalid("boxfilter", {"3,3", "3,0,2", "3,0,1,-1", "3,0,1,nan", "-3", "3,0,1,1,1"});
  // The last two items put the overflow in the iteration count instead of the size.
  expect_invalid("boxfilter", {"inf", "1e39", "3e37%", "y,inf", "3,0,1,inf", "3,0,1,1e308"});
}

TEST(RecursiveFilterCommands, OrdersAxesAndBoundaries) {
  const Image img = pattern(30, 20);
  // Here a percentage reaches the library as a negative number, so 10% is written as -10 rather
  // than being worked out in pixels.
  expect_cases(img, {
                        {"deriche 2,1,x", [](Image& i) { i.deriche(2, 1, 'x', true); }},
                        {"deriche 10%,0,y,0", [](Image& i) { i.deriche(-10, 0, 'y', false); }},
                        {"vanvliet 2,3,x", [](Image& i) { i.vanvliet(2, 3, 'x', true); }},
                        {"vanvliet 1.5,0,y,1", [](Image& i) { i.vanvliet(1.5f, 0, 'y', true); }},
                    });
  // Orders run from 0 to 2 here and the axis is required, as a single lower case letter.
  expect_invalid("deriche", {"2,1,X", "2,3,x", "2,1,w", "2,1", "-2,0,x", "2,0,x,2", "2,0,xy"});
  // This filter takes order 3 as well, as used above, so 4 is the first order refused.
  expect_invalid("vanvliet", {"2,4,x", "2,1,Y"});
  expect_invalid("deriche", {"inf,0,x", "1e39,1,y", "3e37%,0,x"});
  expect_invalid("vanvliet", {"inf,0,x", "1e308,0,c"});
  Runner runner;
  const Run_result r = runner.run("+vanvliet 2,2,x", list_of({img}), {"A"});
  ASSERT_EQ(r.images.width, 2U);
  Image expected(img, false);
  expected.vanvliet(2, 2, 'x', true);
  EXPECT_TRUE(same(r.images[1], expected));
  EXPECT_TRUE(same(r.images[0], img));
}

TEST(ConvolutionCommands, SelectedKernelIsCopiedBeforeTheLoop) {
  // Sizes and seeds differ, so filtering with the wrong image as kernel, or storing a result in
  // the wrong place, changes the outcome.
  const Image a = pattern(5, 5, 1, 0), b = pattern(6, 4, 1, 1), c = pattern(7, 7, 1, 2);
  Runner runner;
  // The space matters: "convolve [0]" passes [0] as the kernel and works on the whole list, while
  // "convolve[0]" would select image 0. Image 0 is thus both kernel and target, and is overwritten
  // before images 1 and 2 are handled. Reading the kernel from the list at each step would filter
  // those two with the result.
  const Run_result r = runner.run("convolve [0]", list_of({a, b, c}), {"A", "B", "C"});
  ASSERT_FALSE(r.is_error) << r.error;
  // All three with image 0 as it was before the command.
  EXPECT_TRUE(same(r.images[0], a.get_convolve(a, true, false)));
  EXPECT_TRUE(same(r.images[1], b.get_convolve(a, true, false)));
  EXPECT_TRUE(same(r.images[2], c.get_convolve(a, true, false)));
  EXPECT_TRUE(contains(r.console,
                       "Convolve images [0,1,2] with kernel [0] and neumann boundary conditions, without "
                       "normalization."))
      << r.console;
}

TEST(ConvolutionCommands, FormsAndPlusPrefix) {
  // The kernel takes slot 0 and the image slot 1 in the runs below, so [0] and [-2] both refer to
  // the kernel in this list of two.
  const Image kernel = pattern(3, 3, 1, 4), img = pattern(12, 9, 2, 1);
  const struct {
    const char* line;
    Image expected;
  } cases[] = {
      {"convolve[1] [0]", img.get_convolve(kernel, true, false)},
      {"convolve[1] [0],0", img.get_convolve(kernel, false, false)},
      {"convolve[1] [0],1,5", img.get_convolve(kernel, true, true)},
      {"correlate[1] [0],0,0", img.get_correlate(kernel, false, false)},
      {"correlate[1] [-2],1,1", img.get_correlate(kernel, true, true)},
  };
  // The expected images were computed when the table was built. The third value is the
  // normalization flag, and a 5 there counts as true.
  for (const auto& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({kernel, img}), {"K", "A"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_TRUE(same(r.images[1], c.expected)) << c.line;
    // The kernel lies outside the selection and must come out as it went in.
    EXPECT_TRUE(same(r.images[0], kernel)) << c.line;
  }
  Runner runner;
  const Run_result r = runner.run("+correlate[1] [0],1,1", list_of({kernel, img}), {"K", "A"});
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_TRUE(same(r.images[2], img.get_correlate(kernel, true, true, false)));
  EXPECT_TRUE(contains(r.console, "Correlate image [1] with kernel [0] and neumann boundary conditions, with "
                                  "normalization."))
      << r.console;
  // A kernel has to be a bracketed reference with nothing stuck to it, so a plain 0 and "[0]x" are
  // both refused.
  expect_invalid("convolve", {"[0],2", "[0],1,x", "0", "[0]x"});
  expect_invalid("correlate", {"[0],-1"});
}

TEST(ConvolutionCommands, ReferencesOfSeveralOrNoImages) {
  Runner runner;
  // Both images exist, so the reference itself resolves; it is refused because a kernel must be
  // one single image.
  Run_result r = runner.run("convolve[0] [0,1]", list_of({pattern(4, 4), pattern(4, 4)}), {"A", "B"});
  EXPECT_TRUE(contains(r.error, invalid("convolve", "[0,1]"))) << r.error << "|" << r.console;
  // An index out of range is the selection error.
  r = runner.run("convolve [7]", list_of({pattern(4, 4)}), {"A"});
  ASSERT_TRUE(r.is_error);
  // Keeps the two failures apart: a well-formed reference to a missing image must not be reported
  // as a malformed argument.
  EXPECT_FALSE(contains(r.error, "Invalid argument")) << r.error;
  EXPECT_TRUE(contains(r.error, "selection")) << r.error;
}

// With the plus prefix the list grows while a kernel outside the selection
// is read as a shared view of its slot.
TEST(ConvolutionCommands, SharedKernelSurvivesAppends) {
  // Widths cycle through 5, 6 and 7 and each seed is different, so a result taken from the wrong
  // source would not match.
  Images images;
  std::vector<std::string> names;
  for (unsigned int l = 0; l < 20; ++l) {
    images.insert(pattern(5 + l % 3, 4, 1, l));
    names.push_back("I");
  }
  Runner runner;
  // The range 1--1 runs from image 1 to the last one, which leaves the kernel in slot 0 out of the
  // selection. The command then appends 19 results while still reading that slot; a view left
  // pointing at storage the list has given up would spoil the later ones.
  const Run_result r = runner.run("+convolve[1--1] [0]", images, names);
  ASSERT_FALSE(r.is_error) << r.error;
  // 20 sources plus 19 results. The result for source l is at 19 + l: source 1 gives image 20 and
  // source 19 gives image 38.
  ASSERT_EQ(r.images.width, 39U);
  for (unsigned int l = 1; l < 20; ++l)
    EXPECT_TRUE(same(r.images[19 + l], images[l].get_convolve(images[0], true, false))) << l;
}

TEST(BilateralCommand, FormsGuidesAndPercentages) {
  const Image img = pattern(40, 20, 2), guide = pattern(40, 20, 1, 5);
  // Spatial percentage of max(w, h, d) = 40; range percentage negated for the library.
  expect_cases(img, {
                        {"bilateral 5,10%", [](Image& i) { i.blur_bilateral(Image(i), 5, 5, 5, -10, 0, 0, 0, 0); }},
                        {"bilateral 10%,4", [](Image& i) { i.blur_bilateral(Image(i), 4, 4, 4, 4, 0, 0, 0, 0); }},
                        {"bilateral 3,5,2,4", [](Image& i) { i.blur_bilateral(Image(i), 3, 3, 3, 5, 2, 2, 2, 4); }},
                    });
  Runner runner;
  Run_result r = runner.run("bilateral[0] [1],5,10", list_of({img, guide}), {"A", "G"});
  ASSERT_FALSE(r.is_error) << r.error;
  Image expected(img, false);
  expected.blur_bilateral(guide, 5, 5, 5, 10, 0, 0, 0, 0);
  EXPECT_TRUE(same(r.images[0], expected));
  // The two blanks before "standard" belong to the expected text and must stay, since contains
  // compares the characters as they are.
  EXPECT_TRUE(contains(r.console, "Apply joint bilateral filter on image [0], with guide image [1],  standard "
                                  "deviations (5,10) and sampling (0,0)."))
      << r.console;
  r = runner.run("+bilateral[0] 10%,25%,1,2", list_of({img}), {"A"});
  ASSERT_EQ(r.images.width, 2U);
  // This call takes both percentages as negative numbers, unlike the case above where the spatial
  // one is given as 4 pixels.
  EXPECT_TRUE(same(r.images[1], img.get_blur_bilateral(img, -10, -25, 1, 2)));
  EXPECT_TRUE(contains(r.console, "Apply bilateral filter on image [0], with standard deviations (10%,25%) and "
                                  "sampling (1,2)."))
      << r.console;
  // A guide of another size: the library's error.
  r = runner.run("bilateral[0] [1],5,10", list_of({img, pattern(10, 10)}), {"A", "G"});
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'bilateral': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "Invalid size for specified guide image")) << r.error;
  // Both deviations are required and the samplings come as a pair, so "5" and "5,5,1" are too
  // short. In "[0],5" the reference counts as the guide, which leaves only one deviation.
  expect_invalid("bilateral", {"-1,5", "5,-1", "5,5,-1,0", "5", "[0],5", "5,5,1"});
  expect_invalid("bilateral", {"inf,5", "5,1e308", "3e37%,5", "5,5,inf,0", "5,5,0,inf", "[0],inf,5"});
}

TEST(GuidedCommand, FormsGuidesAndPercentages) {
  const Image img = pattern(40, 20, 1), guide = pattern(40, 20, 1, 3);
  // The guide defaults to the image itself. Radius and regularization both accept a percentage and
  // hand it on negated, so "10%,20%" becomes -10 and -20.
  expect_cases(img, {
                        {"guided 2,0.5", [](Image& i) { i.blur_guided(Image(i), 2, 0.5f); }},
                        {"guided 10%,20%", [](Image& i) { i.blur_guided(Image(i), -10, -20); }},
                    });
  Runner runner;
  Run_result r = runner.run("guided[0] [1],3,1", list_of({img, guide}), {"A", "G"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same(r.images[0], img.get_blur_guided(guide, 3, 1)));
  EXPECT_TRUE(contains(r.console, "Apply guided filter on image [0], with guide image [1], radius 3 and "
                                  "regularization 1."))
      << r.console;
  r = runner.run("+guided 5%,1", list_of({img}), {"A"});
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[1], img.get_blur_guided(img, -5, 1)));
  EXPECT_TRUE(contains(r.console, "Apply guided filter on image [0], with radius 5% and regularization 1."));
  r = runner.run("guided[0] [1],3,1", list_of({img, pattern(5, 5)}), {"A", "G"});
  EXPECT_TRUE(contains(r.error, "Invalid size for specified guide image")) << r.error;
  // Radius and regularization are both required. "[0],1" fails because the reference is taken as
  // the guide and the 1 as a lone radius.
  expect_invalid("guided", {"-1,1", "1,-1", "1", "[0],1"});
  expect_invalid("guided", {"inf,1", "1,1e308", "3e37%,1", "[0],1,inf"});
}

TEST(MorphologyCommands, BoxForms) {
  const Image img = pattern(20, 15, 2);
  // One size serves x, y and z, but two sizes leave the depth at 1. Sizes round to the nearest
  // integer, so 2.6 acts as 3.
  expect_cases(img, {
                        {"dilate 3", [](Image& i) { i.dilate(3, 3, 3); }},
                        {"dilate 2.6", [](Image& i) { i.dilate(3, 3, 3); }},
                        {"dilate 5,3", [](Image& i) { i.dilate(5, 3, 1); }},
                        {"erode 3", [](Image& i) { i.erode(3, 3, 3); }},
                        {"erode 4,2,2", [](Image& i) { i.erode(4, 2, 2); }},
                    });
  // The message shows the sizes after rounding: "4.4,2,2.5" is reported as 4x2x3.
  expect_messages(img, {
      {"dilate 2.6", "Dilate image [0] with kernel of size 3 and neumann boundary conditions."},
      {"dilate 5,3", "Dilate image [0] with 5x3x1 kernel and neumann boundary conditions."},
      {"erode 4.4,2,2.5", "Erode image [0] with 4x2x3 kernel and neumann boundary conditions."},
  });
  Image expected(img, false);
  expected.erode(3, 3, 3);
  expect_appended(img, "+erode 3", expected);
  // A percentage is refused; a kernel form with b > 1 falls through to the
  // size forms, which fail on the bracket.
  expect_invalid("dilate", {"3%", "-1", "3,-2", "[0],2", "1,2,3,4"});
  expect_invalid("erode", {"[0],2", "3,x"});
  // Beyond the float range (1e30, a float, saturates: below).
  expect_invalid("dilate", {"inf", "3,inf", "3,3,1e39"});
  expect_invalid("erode", {"1e308"});
}

// User numbers become integers through the saturating conversion: a box
// wider than the image takes the maximum of each whole row, then column.
TEST(MorphologyCommands, HugeSizesSaturate) {
  const Image img = pattern(9, 7, 2);
  Runner runner;
  const Run_result r = runner.run("dilate 1e30", list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  // 1e30 is clamped to 4294967295, the largest 32-bit unsigned value, which prints as 4.29497e+09
  // with six significant digits.
  EXPECT_TRUE(contains(r.console, "Dilate image [0] with kernel of size 4.29497e+09 and neumann")) << r.console;
  // The box covers the whole image from any position, so every pixel of a channel must equal that
  // channel's maximum. In channel 0 this is 56, found at (4, 3): (28 + 39) % 17 = 16, plus 40 for
  // the middle column.
  for (unsigned int c = 0; c < 2; ++c) {
    float top = img(0, 0, 0, c);
    for (unsigned int y = 0; y < 7; ++y)
      for (unsigned int x = 0; x < 9; ++x) top = std::max(top, img(x, y, 0, c));
    for (unsigned int y = 0; y < 7; ++y)
      for (unsigned int x = 0; x < 9; ++x) EXPECT_EQ(r.images[0](x, y, 0, c), top);
  }
}

// Kernel forms: the kernel image by reference, the boundary conditions
// (default neumann) and the mode (default binary, any other value real).
TEST(MorphologyCommands, KernelForms) {
  // Zero, positive and negative entries are mixed so that binary and real mode give different
  // images, which the pairwise comparison below depends on.
  Image kernel(3, 2, 1, 1, 0.0f);
  kernel(0, 0) = 4;
  kernel(2, 0) = -3;
  kernel(1, 1) = 9;
  Image img = pattern(12, 9, 2, 1);
  // Shifts the values from 0..56 to -20..36. Dirichlet conditions count pixels outside the image
  // as 0, and with no negative values a binary dilation would give the same maximum with either
  // boundary setting.
  for (float& v : img) v -= 20;
  const struct {
    const char* line;
    Image expected;
  } cases[] = {
      {"dilate[1] [0]", img.get_dilate(kernel, true, false)},
      {"dilate[1] [0],0", img.get_dilate(kernel, false, false)},
      {"dilate[1] [-2],1,1", img.get_dilate(kernel, true, true)},
      {"erode[1] [0],0,1", img.get_erode(kernel, false, true)},
      {"erode[1] [0],1,7", img.get_erode(kernel, true, true)},
      {"erode[1] [0],0,0", img.get_erode(kernel, false, false)},
  };
  for (const auto& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({kernel, img}), {"K", "A"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    ASSERT_EQ(r.images.width, 2U) << c.line;
    EXPECT_TRUE(same(r.images[1], c.expected)) << c.line;
    EXPECT_FALSE(same(r.images[1], img)) << c.line << ": nothing changed";
    EXPECT_TRUE(same(r.images[0], kernel)) << c.line;
  }
  // The flags reach the library: every case gives a different image.
  for (const auto& a : cases)
    for (const auto& b : cases)
      if (&a != &b) {
        // If two flag combinations gave equal images, a command that mixed them up could still
        // pass the loop above.
        EXPECT_FALSE(same(a.expected, b.expected)) << a.line << " / " << b.line;
      }
  Runner runner;
  Run_result r = runner.run("+erode[1] [0],0,1", list_of({kernel, img}), {"K", "A"});
  // The list holds the kernel, the source and then the appended result, so the result is image 2
  // and the source stays at 1.
  ASSERT_EQ(r.images.width, 3U) << r.error;
  EXPECT_TRUE(same(r.images[2], img.get_erode(kernel, false, true)));
  EXPECT_TRUE(same(r.images[1], img));
  EXPECT_TRUE(contains(r.console, "Erode image [1] with kernel [0] and dirichlet boundary conditions, in real mode."))
      << r.console;
  r = runner.run("dilate[1] [0]", list_of({kernel, img}), {"K", "A"});
  EXPECT_TRUE(contains(r.console, "Dilate image [1] with kernel [0] and neumann boundary conditions, in binary mode."))
      << r.console;
  // A kernel of three channels gives three channels.
  const Image deep_kernel = pattern(3, 3, 3, 2);
  r = runner.run("erode[1] [0],1,1", list_of({deep_kernel, img}), {"K", "A"});
  ASSERT_FALSE(r.is_error) << r.error;
  // The image has two channels, so the third can only come from the kernel.
  EXPECT_EQ(r.images[1].spectrum, 3U);
  EXPECT_TRUE(same(r.images[1], img.get_erode(deep_kernel, true, true)));
  // A reference of several images falls through to the size forms.
  r = runner.run("dilate[0] [0,1]", list_of({img, img}), {"A", "B"});
  EXPECT_TRUE(contains(r.error, invalid("dilate", "[0,1]"))) << r.error;
  expect_invalid("erode", {"[0],1,x", "[0],1,1,1", "[0]x"});
}

TEST(MorphologyCommands, SelectedKernelIsCopiedBeforeTheLoop) {
  // The third image has two channels and the kernel one, so the copied kernel is also used on an
  // image with more channels than its own.
  const Image a = pattern(5, 4, 1, 0), b = pattern(6, 4, 1, 1), c = pattern(7, 5, 2, 2);
  Runner runner;
  const Run_result r = runner.run("dilate [0],0,1", list_of({a, b, c}), {"A", "B", "C"});
  ASSERT_FALSE(r.is_error) << r.error;
  // All three with image 0 as it was before the command.
  EXPECT_TRUE(same(r.images[0], a.get_dilate(a, false, true)));
  EXPECT_TRUE(same(r.images[1], b.get_dilate(a, false, true)));
  EXPECT_TRUE(same(r.images[2], c.get_dilate(a, false, true)));
  EXPECT_TRUE(contains(r.console,
                       "Dilate images [0,1,2] with kernel [0] and dirichlet boundary conditions, in real mode."))
      << r.console;
}

TEST(MedianCommand, FormsMessagesAndChecks) {
  const Image img = pattern(12, 9, 2);
  // The size rounds to the nearest integer, 4.6 to 5. The threshold is optional and defaults to 0.
  expect_cases(img, {
                        {"median 3", [](Image& i) { i.blur_median(3, 0); }},
                        {"median 4.6", [](Image& i) { i.blur_median(5, 0); }},
                        {"median 3,5", [](Image& i) { i.blur_median(3, 5); }},
                    });
  // A threshold of 0 is left out of the message, so "median 3,0" reads as if no threshold had been
  // given.
  expect_messages(img, {
      {"median 4.6", "Apply median filter of size 5, on image [0]."},
      {"median 3,2.5", "Apply median filter of size 3 with threshold 2.5, on image [0]."},
      {"median 3,0", "Apply median filter of size 3, on image [0]."},
  });
  expect_appended(img, "+median 5", img.get_blur_median(5));
  // Unlike the blur commands, median takes no percentage, and a third value is refused.
  expect_invalid("median", {"-1", "3,-1", "3%", "3,2,1", "x", "inf", "1e39", "3,inf"});
}

}  // namespace
