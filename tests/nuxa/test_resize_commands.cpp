// The resize command: sizes of a reference image, explicit sizes,
// percentages and references per axis, the options and their ranges, the
// interactive fallback, messages, '+' copies and sizes that no image can
// hold. Target sizes are worked out by hand; resampled values come from the
// library's resize called with those sizes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

Image ramp(unsigned int w, unsigned int h = 1, unsigned int d = 1, unsigned int s = 1) {
  Image img(w, h, d, s, 0.0f);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>(l);
  return img;
}

Sizes sizes(const Image& img) { return {img.width, img.height, img.depth, img.spectrum}; }

Run_result run(const char* line, const Images& images) {
  Runner runner;
  return runner.run(line, images, letters(images.width));
}

const char* const interactive = "in interactive mode (skipped, no display support).";

TEST(ResizeCommand, PercentagesAndFallbacks) {
  // 50% of a width of 5 is floor(2.5 + 0.5) = 3; the other sizes stay.
  Run_result r = run("resize 50%", list_of({ramp(5, 2, 1, 2)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(sizes(r.images[0]), (Sizes{3, 2, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Resize image [0] to 50%x100%x100%x100% , with nearest-neighbor interpolation, "
                                  "dirichlet boundary conditions and alignment (0,0,0,0)."))
      << r.console;
  // 0.4% of 100 rounds to 0, which becomes 1; a percentage per image.
  r = run("resize 0.4%,150%", list_of({ramp(100, 2), ramp(10, 4)}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{1, 3, 1, 1}));
  EXPECT_EQ(sizes(r.images[1]), (Sizes{1, 6, 1, 1}));
  // Sizes below 1 pixel round too; 0 and negative sizes match no form and
  // the argument runs next.
  r = run("resize 0.7,2", list_of({ramp(3)}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{1, 2, 1, 1}));
  for (const char* line : {"resize 0", "resize -50", "resize 50%,0%", "resize 3,x"}) {
    r = run(line, list_of({ramp(3)}));
    EXPECT_TRUE(contains(r.console, std::string("Resize image [0] ") + interactive)) << line << ": " << r.console;
    EXPECT_EQ(sizes(r.images[0]), (Sizes{3, 1, 1, 1})) << line;
  }
  r = run("resize mirror x", list_of({ramp(3)}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images[0][0], 2.0f);
}

TEST(ResizeCommand, References) {
  // [0]: the four sizes of image 0, nearest-neighbor by default.
  const Image a = ramp(2, 2), b(1, 1, 1, 1, 7.0f);
  Run_result r = run("resize [0]", list_of({a, b}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same(r.images[0], a));
  EXPECT_TRUE(same(r.images[1], Image(2, 2, 1, 1, 7.0f)));
  EXPECT_TRUE(contains(r.console, "Resize images [0,1] to 2x2x1x1, with nearest-neighbor interpolation, dirichlet "
                                  "boundary conditions and alignment (0,0,0,0)."))
      << r.console;
  r = run("resize[1] [0],3,1,1,0.5", list_of({a, ramp(4, 1, 1, 2)}));
  EXPECT_TRUE(same(r.images[1], ramp(4, 1, 1, 2).get_resize(2, 2, 1, 1, 3, 1, 1, 0.5f, 0, 0)));
  EXPECT_TRUE(contains(r.console, "to 2x2x1x1, with linear interpolation, neumann boundary conditions and "
                                  "alignment (1,0.5,0,0)."))
      << r.console;
  // Interpolation 7 is out of range: the argument is read as sizes, the
  // width from image 0 and a height of 7 pixels.
  r = run("resize[1] [0],7", list_of({a, b}));
  EXPECT_EQ(sizes(r.images[1]), (Sizes{2, 7, 1, 1}));
  EXPECT_TRUE(contains(r.console, "Resize image [1] to 2x7x100%x100% , with")) << r.console;
  r = run("resize[0] 50%,[1],[1],[1]", list_of({ramp(4, 5, 2), ramp(3, 2, 3, 2)}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{2, 2, 3, 2}));
  // A reference to several images matches no form; an undefined label fails.
  r = run("resize [0-1]", list_of({a, b}));
  EXPECT_TRUE(contains(r.console, interactive)) << r.console;
  EXPECT_TRUE(same(r.images[1], b));
  r = run("resize [foo]", list_of({a, b}));
  EXPECT_TRUE(contains(r.error, "undefined label 'foo'")) << r.error;
}

TEST(ResizeCommand, OptionsAndCopies) {
  const Image src = ramp(2, 2);
  Run_result r = run("resize 100,100,1,3,3,0,0.5,0.5", list_of({src}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same(r.images[0], src.get_resize(100, 100, 1, 3, 3, 0, 0.5f, 0.5f, 0, 0)));
  EXPECT_TRUE(contains(r.console, "Resize image [0] to 100x100x1x3, with linear interpolation, dirichlet boundary "
                                  "conditions and alignment (0.5,0.5,0,0)."))
      << r.console;
  // Raw resize (-1) keeps the values in memory order.
  r = run("resize 3,1,1,1,-1", list_of({src}));
  EXPECT_EQ(sizes(r.images[0]), (Sizes{3, 1, 1, 1}));
  EXPECT_EQ(r.images[0][2], 2.0f);
  EXPECT_TRUE(contains(r.console, "to 3x1x1x1, with no interpolation")) << r.console;
  // Codes or alignments outside their ranges match no form.
  for (const char* line : {"resize 2,2,1,1,7", "resize 2,2,1,1,-2", "resize 2,2,1,1,1,4", "resize 2,2,1,1,1,0,1.5",
                           "resize 2,2,1,1,1,0,0,0,0,-0.1", "resize [0],1,0,2"}) {
    r = run(line, list_of({src}));
    EXPECT_TRUE(contains(r.console, interactive)) << line << ": " << r.console;
    EXPECT_TRUE(same(r.images[0], src)) << line;
  }
  // '+' appends enlarged copies named with the copy mark.
  r = run("+resize 200%,200%", list_of({src, ramp(1, 3)}));
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same(r.images[0], src));
  EXPECT_EQ(sizes(r.images[2]), (Sizes{4, 4, 1, 1}));
  EXPECT_EQ(sizes(r.images[3]), (Sizes{2, 6, 1, 1}));
  EXPECT_EQ(r.names, (Names{"A", "B", "A~", "B~"}));
}

TEST(ResizeCommand, SizesThatNoImageCanHoldFail) {
  // Targets are computed in 64 bits: 2^32 + 5 is not 5, 6e9 (a percentage
  // of 3) does not wrap, and an infinite size fails too.
  for (const char* line : {"resize 4294967301", "resize 200000000000%", "resize 1,1e999", "resize 3000000000"}) {
    const Run_result r = run(line, list_of({ramp(3)}));
    EXPECT_TRUE(r.is_error) << line;
    EXPECT_TRUE(contains(r.error, "Command 'resize': [instance(3,1,1,1,")) << line << ": " << r.error;
    EXPECT_TRUE(contains(r.error, "<float>::resize(): Failed to allocate memory")) << line << ": " << r.error;
    EXPECT_EQ(sizes(r.images[0]), (Sizes{3, 1, 1, 1})) << line;
  }
}

}  // namespace
