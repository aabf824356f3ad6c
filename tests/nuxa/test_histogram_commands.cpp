// The palette, histogram, label, sort and MSE commands: index and map with
// palette images and the predefined palettes, equalize and histogram with
// their level forms, label, sort and mse, with messages and errors.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// A 1-channel row whose values index the predefined palette.
Fimage colours_of(const Fimage& palette, std::initializer_list<unsigned int> entries) {
  // The palette runs along y, so entry k is read at (0, k), while the result runs along x with one
  // three-channel pixel per requested entry, in the order given.
  Fimage img(static_cast<unsigned int>(entries.size()), 1, 1, 3);
  unsigned int x = 0;
  for (const unsigned int k : entries) {
    for (unsigned int c = 0; c < 3; ++c) img(x, 0, 0, c) = palette(0, k, 0, c);
    ++x;
  }
  return img;
}

// The argument holds the palette number, then the dithering level, then the map flag. Out-of-range
// dithering is not refused: -0.5 is reported as level 0 and, further down, 2 as level 1.
TEST(HistogramCommands, IndexWithPredefinedPalettes) {
  Runner runner;
  const Fimage& hsv = Fimage::HSV_LUT256();
  const Fimage colours = colours_of(hsv, {0, 40, 128, 255});
  // With the map flag, colours of the palette map to themselves.
  Run_result r = runner.run("index 1,-0.5,1", list_of({colours}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(values_of(r.images[0]), values_of(colours));
  EXPECT_TRUE(contains(r.console, "Index values in image [0] by HSV color LUT, with dithering level 0 and index mapping."))
      << r.console;
  // Without, each pixel becomes the number of a palette entry of its colour.
  r = runner.run("index 1", list_of({colours}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(sizes_of(r.images[0]), (std::vector<unsigned int>{4, 1, 1, 1}));
  // Compares colours instead of palette numbers, because a palette may hold the same colour more
  // than once and the command may then answer with another entry than the one the pixel was built
  // from. Looking the returned number up in the palette accepts each such answer.
  for (unsigned int x = 0; x < 4; ++x) {
    const unsigned int k = static_cast<unsigned int>(r.images[0][x]);
    for (unsigned int c = 0; c < 3; ++c) EXPECT_EQ(hsv(0, k, 0, c), colours(x, 0, 0, c)) << x;
  }
  // The plus form keeps the input and appends the result, hence the second name with a tilde after
  // the original one.
  r = runner.run("+index 7,2", list_of({colours}), letters(1));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "A~"}));
  EXPECT_TRUE(contains(r.console, "Index values in image [0] by cube color LUT, with dithering level 1.")) << r.console;
  // Refused arguments: numbers outside the predefined palettes, a missing argument, one value too
  // many, and a selection of two images where one palette is needed. The message must quote the
  // argument, which starts at offset 6 after "index "; for the bare command, line[5] is the
  // terminator and the quoted text is empty.
  for (const char* line : {"index 8", "index 9", "index", "index -1", "index 1,2,3,4", "index [0,1]"}) {
    r = runner.run(line, list_of({colours, colours}));
    EXPECT_TRUE(contains(r.error, std::string("Command 'index': Invalid argument '") + (line[5] ? line + 6 : "") +
                                      "'."))
        << line << ": " << r.error;
  }
}

TEST(HistogramCommands, IndexWithPaletteImage) {
  Runner runner;
  const Fimage palette = row({0, 10, 20});
  // Each value goes to the nearest palette entry: 1 is nearest to 0 (entry 0), 9 to 10 (entry 1),
  // 14 is 4 away from 10 but 6 from 20 (entry 1), and 30 lies past the end and takes 20 (entry 2).
  Run_result r = runner.run("index[0] [1]", list_of({row({1, 9, 14, 30}), palette}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Index values in image [0] by LUT [1], with dithering level 0.")) << r.console;
  // The first command appends its mapped result as image [2], so the dot in the second one, the
  // last image of the list, names that result as palette. The console text for LUT [2] confirms
  // it.
  r = runner.run("+index[0] [1],0,1 index[0] .,0.5", list_of({row({1, 9, 14, 30}), palette}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[2], {0, 10, 10, 20}));
  EXPECT_TRUE(contains(r.console, "Index values in image [0] by LUT [1], with dithering level 0 and index mapping."))
      << r.console;
  EXPECT_TRUE(contains(r.console, "Index values in image [0] by LUT [2], with dithering level 0.5.")) << r.console;
  // A palette with the wrong number of channels is the library's error.
  r = runner.run("index[0] [1]", list_of({row({1}), Fimage(2, 1, 1, 3, 0.0f)}));
  EXPECT_TRUE(contains(r.error, "Command 'index': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "have incompatible dimensions.")) << r.error;
}

// A one-channel image used as indices takes on the channels of the palette, so three values become
// a 3x1x1 image of three channels. The boundary condition decides what an index outside the
// palette gives.
TEST(HistogramCommands, Map) {
  Runner runner;
  const Fimage& jet = Fimage::jet_LUT256();
  Run_result r = runner.run("map 5", list_of({row({0, 255, 300})}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(sizes_of(r.images[0]), (std::vector<unsigned int>{3, 1, 1, 3}));
  for (unsigned int c = 0; c < 3; ++c) {
    EXPECT_EQ(r.images[0](0, 0, 0, c), jet(0, 0, 0, c));
    EXPECT_EQ(r.images[0](1, 0, 0, c), jet(0, 255, 0, c));
    EXPECT_EQ(r.images[0](2, 0, 0, c), 0);  // outside, dirichlet
  }
  EXPECT_TRUE(contains(r.console, "Map jet color LUT on image [0], with dirichlet boundary conditions.")) << r.console;
  // Periodic boundaries wrap the index over the 256 entries: 257 becomes entry 1.
  r = runner.run("map 0,2", list_of({row({257})}));
  ASSERT_FALSE(r.is_error) << r.error;
  for (unsigned int c = 0; c < 3; ++c) EXPECT_EQ(r.images[0][c], Fimage::default_LUT256()(0, 1, 0, c));
  EXPECT_TRUE(contains(r.console, "Map default color LUT on image [0], with periodic boundary conditions."))
      << r.console;
  // A palette image, with each boundary condition.
  const Fimage palette = row({10, 20, 30});
  // Three boundary conditions on a three-entry palette. Dirichlet gives 0 for index 5. Neumann
  // clamps, so -2 reads entry 0 (10) and 5 reads entry 2 (30). Mirror reflects with the edge entry
  // repeated, so 3 reads entry 2 (30) and 4 reads entry 1 (20). The first two replace their image
  // in place, which keeps the palette at [3]; the last appends its result as [4].
  r = runner.run("map[0] [3] map[1] [3],1 +map[2] [3],3", list_of({row({0, 1, 5}), row({-2, 5}), row({3, 4}), palette}),
                 letters(4));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {10, 20, 0}));
  EXPECT_TRUE(same_values(r.images[1], {10, 30}));
  EXPECT_TRUE(same_values(r.images[4], {30, 20}));
  EXPECT_EQ(r.names[4], "C~");
  EXPECT_TRUE(contains(r.console, "Map LUT [3] on image [2], with mirror boundary conditions.")) << r.console;
  EXPECT_TRUE(contains(r.console, "Map LUT [3] on image [1], with neumann boundary conditions.")) << r.console;
  // "mirror" only with a palette image; palettes 0 to 7, boundaries to 3.
  for (const char* line : {"map 0,3", "map 8", "map [1],4", "map", "map 1,1,1"}) {
    r = runner.run(line, list_of({row({0}), palette}));
    EXPECT_TRUE(contains(r.error, std::string("Command 'map': Invalid argument '") + (line[3] ? line + 4 : "") + "'."))
        << line << ": " << r.error;
  }
}

TEST(HistogramCommands, Histogram) {
  Runner runner;
  Fimage ramp(256, 1, 1, 1);
  for (unsigned int k = 0; k < 256; ++k) ramp[k] = static_cast<float>(k);
  // 50% of the 256 values of the range gives 128 levels; the counts by a
  // brute-force double reference (the top value in the last level).
  Run_result r = runner.run("histogram 50%", list_of({ramp}));
  ASSERT_FALSE(r.is_error) << r.error;
  std::vector<double> counts(128, 0);
  // Level of v is floor(v * 128 / 255): 1 gives 0.50 and level 0, 2 gives 1.004 and level 1. The
  // maximum 255 would give 128, one past the end, so it is folded into level 127, which also holds
  // 254.
  for (unsigned int v = 0; v < 256; ++v) ++counts[v == 255 ? 127 : static_cast<unsigned int>(std::floor(v * 128.0 / 255))];
  EXPECT_EQ(sizes_of(r.images[0]), (std::vector<unsigned int>{128, 1, 1, 1}));
  EXPECT_TRUE(same_values(r.images[0], counts));
  EXPECT_TRUE(contains(r.console, "Compute histogram of image [0], using 50% levels in range [0%,100%].")) << r.console;
  r = runner.run("histogram 1", list_of({ramp}));
  EXPECT_TRUE(same_values(r.images[0], {256}));
  EXPECT_TRUE(contains(r.console, "using 1 level in range [0%,100%].")) << r.console;
  // With 3 levels over [0,2], 0 falls in level 0, 1 in level 1 (1 * 3 / 2 = 1.5) and both 2s,
  // being the upper bound, in the last. The 5 is outside the range and is not counted, so the
  // counts add up to 4 for 5 values.
  r = runner.run("+histogram 3,0,2", list_of({row({0, 1, 2, 2, 5})}), letters(1));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[1], {1, 1, 2}));
  EXPECT_EQ(r.names[1], "A~");
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 2, 2, 5}));
  // The ten level forms, each number a value or a percentage.
  struct Case {
    const char* argument;
    const char* shown;
  };
  // Two forms without a range, then the eight combinations of plain or percent count, lower bound
  // and upper bound. The bounds are echoed as written and not resolved to values; the last case
  // also shows that a count of 4.4% is printed as 4%.
  const Case forms[] = {
      {"4", "4 levels in range [0%,100%]"},       {"4%", "4% levels in range [0%,100%]"},
      {"4,1,3", "4 levels in range [1,3]"},       {"4%,1,3", "4% levels in range [1,3]"},
      {"4,1%,3", "4 levels in range [1%,3]"},     {"4%,1%,3", "4% levels in range [1%,3]"},
      {"4,1,3%", "4 levels in range [1,3%]"},     {"4%,1,3%", "4% levels in range [1,3%]"},
      {"4,1%,3%", "4 levels in range [1%,3%]"},   {"4.4%,1%,3%", "4% levels in range [1%,3%]"},
  };
  for (const Case& t : forms) {
    r = runner.run((std::string("histogram ") + t.argument).c_str(), list_of({ramp}));
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, t.shown)) << t.argument << ": " << r.console;
  }
  // Percent bounds resolve per image: 10 levels over [10%,90%] of 0..100.
  r = runner.run("histogram 10,10%,90%", list_of({row({0, 10, 50, 90, 100})}));
  EXPECT_TRUE(same_values(r.images[0], {1, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
  // A count below 0.5 or no form: the defaults, and the item runs next.
  r = runner.run("histogram 0.4 abs", list_of({row({0, 1})}));
  EXPECT_TRUE(contains(r.console, "using 256 levels in range [0%,100%].")) << r.console;
}

TEST(HistogramCommands, Equalize) {
  Runner runner;
  // 4 levels over [0,3]: each value alone in its level, cumulative counts 1..4.
  Run_result r = runner.run("equalize 4,0,3", list_of({row({0, 1, 2, 3})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0.75, 1.5, 2.25, 3}));
  EXPECT_TRUE(contains(r.console, "Equalize histogram of image [0], with 4 levels in range [0,3].")) << r.console;
  // Without bounds the range is that of the image, here also [0,3], so the result equals the one
  // above. A count of 0 is no valid form and the second command runs with the default 256 levels.
  r = runner.run("+equalize 4 equalize[0] 0 abs", list_of({row({0, 1, 2, 3})}), letters(1));
  EXPECT_TRUE(same_values(r.images[1], {0.75, 1.5, 2.25, 3}));
  EXPECT_EQ(r.names[1], "A~");
  EXPECT_TRUE(contains(r.console, "Equalize histogram of image [0], with 256 levels in range [0%,100%].")) << r.console;
}

TEST(HistogramCommands, Label) {
  Runner runner;
  // Labels count from 0 in order of first appearance. With the default tolerance 0 only equal
  // neighbours join, so the two 1s share label 0.
  Run_result r = runner.run("label abs", list_of({row({1, 1, 2})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 0, 1}));
  EXPECT_TRUE(contains(r.console, "Label connected components on image [0], with tolerance 0 and low connectivity."))
      << r.console;
  // Tolerance 1 joins neighbours that differ by at most 1: 1 and 2 join, 2 and 4 differ by 2 and
  // do not.
  r = runner.run("label 1", list_of({row({1, 2, 4})}));
  EXPECT_TRUE(same_values(r.images[0], {0, 0, 1}));
  // Diagonal neighbours join with high connectivity only.
  const Fimage diagonal = image_of(2, 2, {1, 0, 0, 1});
  r = runner.run("label[0] 0,0 +label[1] 0,1", list_of({diagonal, diagonal}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 2, 3}));
  EXPECT_TRUE(same_values(r.images[2], {0, 1, 1, 0}));
  EXPECT_EQ(r.names[2], "B~");
  EXPECT_TRUE(contains(r.console, "with tolerance 0 and high connectivity.")) << r.console;
  r = runner.run("label -1 abs", list_of({row({1, 2})}));
  EXPECT_TRUE(contains(r.console, "with tolerance 0 and low connectivity.")) << r.console;
}

TEST(HistogramCommands, Sort) {
  Runner runner;
  // Along y whole rows move, ordered by their first value. The rows (3,0), (1,1), (2,2) come out
  // as (3,0), (2,2), (1,1); sorting each column separately would have put 2, 1, 0 in the second
  // one.
  Run_result r = runner.run("sort -,y", list_of({image_of(2, 3, {3, 0, 1, 1, 2, 2})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {3, 0, 2, 2, 1, 1}));
  EXPECT_TRUE(contains(r.console, "Sort values of image [0] in descending order, according to axis 'y'.")) << r.console;
  r = runner.run("sort - +sort[0] +", list_of({row({2, -1, 5})}), letters(1));
  EXPECT_TRUE(same_values(r.images[0], {5, 2, -1}));
  EXPECT_TRUE(same_values(r.images[1], {-1, 2, 5}));
  EXPECT_EQ(r.names[1], "A~");
  // No form: ascending over all values, and the item runs next.
  r = runner.run("sort abs", list_of({row({2, -3, 1})}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[0], {3, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Sort values of image [0] in ascending order.")) << r.console;
  // The letter w names no axis, so the argument is not taken as a form and the defaults apply; the
  // message then mentions no axis.
  r = runner.run("sort +,w", list_of({row({2, -3, 1})}));
  EXPECT_TRUE(same_values(r.images[0], {-3, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Sort values of image [0] in ascending order.")) << r.console;
}

TEST(HistogramCommands, Mse) {
  Runner runner;
  // Constant images make the matrix easy to check: entry (i, j) is the squared difference of the
  // constants, so 0 and 1 give 1, 0 and 3 give 9, 1 and 3 give 4. The diagonal is 0 and the matrix
  // symmetric.
  const Fimages three = list_of({row({0, 0}), row({1, 1}), row({3, 3})});
  Run_result r = runner.run("mse", three, letters(3));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1U);
  EXPECT_EQ(sizes_of(r.images[0]), (std::vector<unsigned int>{3, 3, 1, 1}));
  EXPECT_TRUE(same_values(r.images[0], {0, 1, 9, 1, 0, 4, 9, 4, 0}));
  EXPECT_EQ(r.names, (std::vector<std::string>{"[MSE]"}));
  EXPECT_TRUE(contains(r.console, "Compute the 3x3 matrix of MSE values, from images [0,1,2].")) << r.console;
  r = runner.run("+mse sign", three, letters(3));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "C", "[MSE]"}));
  EXPECT_TRUE(same_values(r.images[3], {0, 1, 1, 1, 0, 1, 1, 1, 0}));
  // The matrix takes the place of the first selected image.
  r = runner.run("mse[1,3]", list_of({row({7}), row({0, 0}), row({5}), row({2, 2})}), letters(4));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "[MSE]", "C"}));
  EXPECT_TRUE(same_values(r.images[1], {0, 4, 4, 0}));
  // An empty selection is no error: the command is reported, but no matrix is added and the three
  // images stay.
  r = runner.run("mse[]", three);
  EXPECT_EQ(r.images.width, 3U);
  EXPECT_TRUE(contains(r.console, "Compute the 0x0 matrix of MSE values, from image [].")) << r.console;
  r = runner.run("mse", list_of({row({0}), row({0, 0})}));
  EXPECT_TRUE(contains(r.error, "Command 'mse': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "have different dimensions.")) << r.error;
}

// Non-finite numbers in the arguments reach the library as they are and
// give results, not undefined conversions (the sanitizer build checks it).
TEST(HistogramCommands, NonFiniteArguments) {
  Runner runner;
  const double nan_value = std::nan("");
  // The first image mixes NaN and values far beyond the integer range with ordinary ones, so
  // computing a level or palette index from a pixel has to cope with them. The second is a
  // four-entry, three-channel palette and the third a one-channel one.
  const Fimages images = list_of({row({nan_value, 1e30, -1e30, 2, 3}), Fimage(1, 4, 1, 3, 0.5f), row({0, 2, 4})});
  struct Case {
    const char* line;
    unsigned int size;  // of the first image afterwards
  };
  const Case cases[] = {
      {"equalize[0] 4,nan,3", 5},   {"equalize[0] 4,-inf,inf", 5}, {"histogram[0] 4,nan,1", 4},
      {"histogram[0] 4,inf,1", 4},  {"histogram[0] 3,1e30,-1e30", 3}, {"map[0] 0", 15},
      {"map[0] 0,2", 15},           {"map[0] [1],3", 15},           {"label[0] inf", 5},
      {"index[0] [2],nan", 5},      {"sort[0] -", 5},
  };
  // Only the size is compared, since NaN never equals itself. Sizes follow from the command: a
  // histogram has as many values as levels, mapping 5 pixels through three channels gives 15, and
  // the others keep the 5 pixels.
  for (const Case& t : cases) {
    const Run_result r = runner.run(t.line, images);
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_EQ(r.images[0].size(), t.size) << t.line;
  }
}

}  // namespace
