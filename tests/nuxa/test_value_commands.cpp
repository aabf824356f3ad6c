// The value-setting commands: fill, set, rand, round, cut, normalize,
// threshold and cumulate, with their argument forms, the forms that leave
// the argument as the next item, messages and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelm/core/random.h"

#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// Runs command lines through a Runner on small hand-made images and checks the pixels, names and
// console or error text of each result. A command with '+' works on copies that are appended after
// the inputs, so a test finds them at the next free index while the sources keep their values.
// Several lines chain commands, and a later one sees what the earlier ones left. The random
// generator is shared by the whole process, so the exact checks of rand seed it again before each
// use. The constant is for pixels whose comparisons are false, which cut and threshold treat
// differently.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(ValueCommands, FillForms) {
  Runner runner;
  Run_result r = runner.run("fill 7", list_of({row({1, 2}), row({3})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {7, 7}));
  EXPECT_TRUE(same_values(r.images[1], {7}));
  EXPECT_TRUE(contains(r.console, "Fill images [0,1] with 7.")) << r.console;
  // A value list is no number: it fills through the expression form.
  r = runner.run("f 1,2,3", list_of({row({0, 0, 0, 0, 0})}));
  // The list is shorter than the five pixels, so it starts again after 3.
  EXPECT_TRUE(same_values(r.images[0], {1, 2, 3, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Fill image [0] with expression '1,2,3'.")) << r.console;
  // An image fills itself from a copy of its own values; a reference with
  // '+' fills a copy, the source repeated.
  r = runner.run("fill[0] [0] +fill[1] [0]", list_of({row({1, 2}), row({0, 0, 0})}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {1, 2}));
  EXPECT_TRUE(same_values(r.images[1], {0, 0, 0}));
  // Three pixels are filled from the two values 1,2, which gives 1,2,1.
  EXPECT_TRUE(same_values(r.images[2], {1, 2, 1}));
  EXPECT_EQ(r.names[2], "B~");
  EXPECT_TRUE(contains(r.console, "Fill image [1] with values from image [0].")) << r.console;
  // Expressions with or without quotes, the dot shortcut, and '+'.
  r = runner.run("fill[0] 'x*2' fill[1] x +fill[0] .", list_of({row({0, 0, 0}), row({5, 5})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 2, 4}));
  EXPECT_TRUE(same_values(r.images[1], {0, 1}));
  EXPECT_TRUE(same_values(r.images[2], {0, 1, 0}));
  EXPECT_TRUE(contains(r.console, "Fill image [0] with expression 'x*2'.")) << r.console;
  // An empty source changes nothing; a failing expression is the command's error.
  r = runner.run("fill[0] [1]", list_of({row({4}), Fimage()}));
  EXPECT_TRUE(same_values(r.images[0], {4}));
  r = runner.run("fill 'foo('", list_of({row({4})}));
  EXPECT_TRUE(r.is_error);
  // Only the prefix with the command's name is checked; the rest is the wording of the expression
  // parser.
  EXPECT_TRUE(contains(r.error, "Command 'fill': ")) << r.error;
}

TEST(ValueCommands, Set) {
  Runner runner;
  Fimage img(101, 101, 1, 1, 0.0f);
  // A percentage refers to the last index: 50% of 100 is 50, the exact centre of 101 pixels.
  Run_result r = runner.run("set 5,50%,50%", list_of({img}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images[0](50, 50), 5);
  EXPECT_EQ(r.images[0].get_stats(0)[12], 5);  // the only value changed
  EXPECT_TRUE(contains(r.console, "Set value 5 in image [0], at coordinates (50%,50%,0,0).")) << r.console;
  // The coordinate -1 does not count from the end: it lies outside the image and nothing is
  // written. '=' then acts as set, and without coordinates it writes 3 to the first pixel.
  r = runner.run("set 5,-1 = 3", list_of({row({0, 0})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {3, 0}));
  // Pixels are stored x first and channel last, so channel 1 starts at index 2 here. 1,0,0,1 is
  // index 3 and gets the 9; 0,0,0,1 is index 2 and gets the 4, in the copy only.
  r = runner.run("set 9,1,0,0,1 +set[0] 4,0,0,0,1", list_of({image_of(2, 1, {0, 0, 0, 0}, 1, 2)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 0, 0, 9}));
  EXPECT_TRUE(same_values(r.images[1], {0, 0, 4, 9}));
  // 0.5 rounds up to 1, 100% is the last index.
  r = runner.run("set 2,0.5 set 3,100%", list_of({row({0, 0, 0})}));
  EXPECT_TRUE(same_values(r.images[0], {0, 2, 3}));
  // Coordinates beyond the integer range are outside the image.
  r = runner.run("set 1,1e30 set 2,-1e30 set 3,0,1e999 set 4,1e30%", list_of({row({0, 0})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 0}));
  // In turn: no value at all, a coordinate that is no number, a doubled percent sign, and five
  // coordinates where four are the limit.
  for (const char* line : {"set", "set 1,a", "set 1,2%%", "set 1,2,3,4,5,6"}) {
    r = runner.run(line, list_of({row({0})}));
    EXPECT_TRUE(r.is_error) << line;
    EXPECT_TRUE(contains(r.error, "Command 'set': Invalid argument '")) << r.error;
  }
}

TEST(ValueCommands, Rand) {
  Runner runner;
  Fimage a(1000, 1, 1, 1, 0.0f), b(1000, 1, 1, 1, 0.0f);
  a[0] = 50;
  b[0] = 5;
  Run_result r = runner.run("rand 0,100%", list_of({a, b}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Fill images [0,1] with random values, in range [0,100%].")) << r.console;
  for (unsigned int l = 0; l < 2; ++l) {
    // 100% is taken from each image's own maximum, so one command line has the upper bound 50 for
    // the first image and 5 for the second.
    const double top = l ? 5 : 50;
    float m = 0;
    const float M = r.images[l].max_min(m);
    EXPECT_GE(m, 0);
    EXPECT_LE(M, top);
    // With 1000 draws, a spread below nine tenths of the range is so unlikely that no fixed seed
    // is needed.
    EXPECT_GT(M - m, top * 0.9);  // spread over the range
  }
  // The reference supplies its least and greatest value, not its first and second pixel, so 7,3
  // means the range 3 to 7.
  r = runner.run("rand[0] [1]", list_of({Fimage(100, 1, 1, 1, 0.0f), row({7, 3})}));
  ASSERT_FALSE(r.is_error) << r.error;
  float m = 0;
  const float M = r.images[0].max_min(m);
  EXPECT_GE(m, 3);
  EXPECT_LE(M, 7);
  EXPECT_TRUE(contains(r.console, "Fill image [0] with random values, in range [3,7] from image [1].")) << r.console;
  r = runner.run("+rand 2,2 rand[0] [1],[1]", list_of({row({1, 1}), row({-1, 6})}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  // Without a selection '+' copies both images, so two become four. Equal bounds leave one
  // possible value, which makes the copies exactly 2,2.
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same_values(r.images[2], {2, 2}));
  EXPECT_EQ(r.names[2], "A~");
  EXPECT_GE(r.images[0].min(), -1);
  EXPECT_LE(r.images[0].max(), 6);
  // From a known seed: the values are the generator's next draws in storage
  // order, lo + r / 16777215 * (hi - lo) in double, image after image; here
  // hi - lo = 33554431 has no single-precision form.
  const double lo = -16777216, hi = 16777215;
  // The prediction below uses up draws itself, so the same seed has to be set again before the
  // command runs.
  kelm_library::kelm::_rand(4321, true);
  std::vector<double> expected_a, expected_b;
  // The first four draws belong to the 2x2 image and the last two to the row, which catches a
  // generator restarted for each image.
  for (int k = 0; k < 6; ++k)
    (k < 4 ? expected_a : expected_b).push_back(lo + kelm_library::kelm::_rand() / 16777215.0 * (hi - lo));
  kelm_library::kelm::_rand(4321, true);
  r = runner.run("rand -16777216,16777215", list_of({image_of(2, 2, {0, 0, 0, 0}), row({0, 0})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], expected_a));
  EXPECT_TRUE(same_values(r.images[1], expected_b));
  // The copy form has to use the same four draws as the form in place, and leave its source at
  // zero.
  kelm_library::kelm::_rand(4321, true);
  const Run_result again = runner.run("+rand -16777216,16777215", list_of({image_of(2, 2, {0, 0, 0, 0})}));
  EXPECT_TRUE(same_values(again.images[1], expected_a));
  EXPECT_TRUE(same_values(again.images[0], {0, 0, 0, 0}));
  r = runner.run("rand 5", list_of({row({0})}));
  EXPECT_TRUE(contains(r.error, "Command 'rand': Invalid argument '5'.")) << r.error;
  // A bound from an empty image.
  r = runner.run("rand[0] [1],1", list_of({row({0}), Fimage()}));
  // An empty image has no least or greatest value to offer as a bound, so the command fails
  // instead of choosing one.
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Empty instance.")) << r.error;
}

TEST(ValueCommands, Round) {
  Runner runner;
  struct Case {
    const char* line;
    std::vector<double> input, expected;
  };
  // Ties go up: -2.5 gives -2, and -15 in steps of 10 gives -10. A second number of 1 rounds up
  // and -1 rounds down. For 'round 0.5,-1', 1.7 / 0.5 = 3.4 goes down to 3, and 3 * 0.5 = 1.5. A
  // step of 0 leaves the values as they are.
  const Case cases[] = {
      {"round", {2.5, -2.5, 1.2}, {3, -2, 1}},      {"round 1,1", {1.2, -1.7}, {2, -1}},
      {"round 1,-1", {1.7, -1.2}, {1, -2}},          {"round 0", {1.7}, {1.7}},
      {"round 0.5,-1", {1.7, -0.2}, {1.5, -0.5}},  {"round 0.5,1", {1.6}, {2}},
      {"round 0.5", {1.2, 1.3, 1.25}, {1, 1.5, 1.5}}, {"round 10", {14, 15, -15}, {10, 20, -10}},
  };
  for (const Case& t : cases) {
    Fimage img(static_cast<unsigned int>(t.input.size()), 1, 1, 1);
    for (std::size_t k = 0; k < t.input.size(); ++k) img[k] = static_cast<float>(t.input[k]);
    const Run_result r = runner.run(t.line, list_of({img}));
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(same_values(r.images[0], t.expected)) << t.line;
  }
  // Without a valid argument: nearest integer, and the item runs next.
  Run_result r = runner.run("round abs", list_of({row({-2.6})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // -2.6 rounds to -3, and the 3 shows that abs was run as a command and not taken as an argument.
  EXPECT_TRUE(same_values(r.images[0], {3}));
  EXPECT_TRUE(contains(r.console, "Round values of image [0] by 1 and nearest rounding.")) << r.console;
  // 5 is no rounding direction, so the whole argument is refused, its valid step 2 included, and
  // the default step 1 applies.
  r = runner.run("round 2,5 abs", list_of({row({-2.6})}));
  EXPECT_TRUE(contains(r.console, "Round values of image [0] by 1 and nearest rounding.")) << r.console;
  r = runner.run("+round 0.5,-1", list_of({row({1.7})}), letters(1));
  EXPECT_TRUE(same_values(r.images[1], {1.5}));
  EXPECT_EQ(r.names[1], "A~");
  EXPECT_TRUE(contains(r.console, "Round values of image [0] by 0.5 and backward rounding.")) << r.console;
}

TEST(ValueCommands, CutAndNormalize) {
  Runner runner;
  const Fimage values = row({-5, 100, 300, nan_value});
  Run_result r = runner.run("cut[0] 0,255 c[1] 255,0", list_of({values, values}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 100, 255, nan_value}));
  // Reversed bounds cut to the same range, while the message repeats them in the order typed. NaN
  // passes through unchanged.
  EXPECT_TRUE(same_values(r.images[1], {0, 100, 255, nan_value}));
  EXPECT_TRUE(contains(r.console, "Cut image [1] in range [255,0].")) << r.console;
  // 10% and 90% of the range 0 to 100 are 10 and 90. The second cut starts from that result,
  // 10,50,90, and takes its bounds 40 and 60 from image 1.
  r = runner.run("cut[0] 10%,90% +cut[0] [1]", list_of({row({0, 50, 100}), row({40, 60})}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {10, 50, 90}));
  EXPECT_TRUE(same_values(r.images[2], {40, 50, 60}));
  EXPECT_EQ(r.names[2], "A~");
  EXPECT_TRUE(contains(r.console, "Cut image [0] in range [10%,90%].")) << r.console;
  EXPECT_TRUE(contains(r.console, "Cut image [0] in range [40,60].")) << r.console;
  // Without a range: the interactive form, skipped; the item runs next.
  r = runner.run("cut abs", list_of({row({-300})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {300}));
  EXPECT_TRUE(contains(r.console, "Cut image [0] in interactive mode (skipped, no display support).")) << r.console;

  // In image 0, 4 lies halfway between 2 and 6 and becomes 0.5. The reference [0] is read after
  // that step, so image 1 is scaled to 0..1 and not to 2..6. Image 2 has no spread to divide by.
  r = runner.run("normalize[0] 0,1 n[1] [0] +normalize[2] 5,-5", list_of({row({2, 4, 6}), row({1, 3}), row({7, 7})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 0.5, 1}));
  EXPECT_TRUE(same_values(r.images[1], {0, 1}));
  EXPECT_TRUE(same_values(r.images[3], {5, 5}));  // a constant image takes the first bound
  EXPECT_TRUE(contains(r.console, "Normalize image [0] in range [0,1].")) << r.console;
  r = runner.run("normalize", list_of({row({1})}));
  // Unlike cut, normalize has no form without a range, so a missing argument is an error.
  EXPECT_TRUE(contains(r.error, "Command 'normalize': Invalid argument ''.")) << r.error;
  r = runner.run("normalize 0,1,2", list_of({row({1})}));
  EXPECT_TRUE(contains(r.error, "Command 'normalize': Invalid argument '0,1,2'.")) << r.error;
}

TEST(ValueCommands, Threshold) {
  Runner runner;
  Run_result r = runner.run("threshold 2", list_of({row({1, 2, 3, nan_value})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // A value equal to the threshold counts as reached, so 2 gives 1. NaN compares false and gives
  // 0.
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 1, 0}));
  EXPECT_TRUE(contains(r.console, "Hard-threshold image [0] by 2.")) << r.console;
  r = runner.run("threshold 2,1", list_of({row({-8, -1, 2, 8, nan_value})}));
  // The soft form moves values toward zero by the threshold and stops there: -8 becomes -6, 8
  // becomes 6, and -1 and 2 become 0.
  EXPECT_TRUE(same_values(r.images[0], {-6, 0, 0, 6, 0}));
  // The percentage is taken within each image's range. For 0,2,10 it is 5, so only 10 is left, as
  // 10 - 5 = 5; for 0,3,4 it is 2, so 3 and 4 give 1.
  r = runner.run("threshold[0] 50%,1 +threshold[1] 50%", list_of({row({0, 2, 10}), row({0, 3, 4})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 0, 5}));
  EXPECT_TRUE(same_values(r.images[1], {0, 3, 4}));
  EXPECT_TRUE(same_values(r.images[2], {0, 1, 1}));
  EXPECT_TRUE(contains(r.console, "Soft-threshold image [0] by 50%.")) << r.console;
  // An invalid soft flag is no form: the interactive message only.
  r = runner.run("threshold 3,2 abs", list_of({row({-1})}));
  EXPECT_TRUE(contains(r.console, "Threshold image [0] in interactive mode (skipped, no display support)."))
      << r.console;
}

TEST(ValueCommands, Cumulate) {
  Runner runner;
  // Along x the rows 1,2 and 3,4 become 1,3 and 3,7; along y the second row becomes 4,10. The copy
  // starts from that result, so x alone turns 1,3 and 4,10 into 1,4 and 4,14.
  Run_result r = runner.run("cumulate[0] xy +cumulate[0] x", list_of({image_of(2, 2, {1, 2, 3, 4})}), letters(1));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {1, 3, 4, 10}));
  EXPECT_TRUE(same_values(r.images[1], {1, 4, 4, 14}));
  EXPECT_EQ(r.names[1], "A~");
  EXPECT_TRUE(contains(r.console, "Cumulate values of image [0] along the 'xy'-axes.")) << r.console;
  EXPECT_TRUE(contains(r.console, "Cumulate values of image [0] along the 'x'-axis.")) << r.console;
  // Without axes: running sums over the buffer; the item runs next.
  r = runner.run("cumulate abs", list_of({image_of(2, 2, {1, -2, 3, -4})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // The sums are 1,-1,2,-2 before abs runs. They carry on from the first row into the second.
  EXPECT_TRUE(same_values(r.images[0], {1, 1, 2, 2}));
  EXPECT_TRUE(contains(r.console, "Cumulate values of image [0].")) << r.console;
}

}  // namespace
