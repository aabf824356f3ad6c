// The text, fractal and image-drawing commands (text, plasma, mandelbrot,
// image) with the shared drawing rules: positions in pixels or percent
// resolved per image, colours completed cyclically to the channels, and
// opacities. Expected images come from the library's drawing operations
// called with the positions, sizes and colours worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "kelm/core/random.h"
#include "nuxa/commands/drawing_arguments.h"
#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// The value is the same in every pixel and channel, so any pixel that a command touches with
// another value shows up in the comparison.
Image filled(unsigned int w, unsigned int h, unsigned int s, float value) { return Image(w, h, 1, s, value); }

// Builds one slice whose values climb from 0 to 22 times the scale and start again. The count runs
// over the whole buffer, so rows and channels begin at different values: with a width of 6 and a
// scale of 1, the rows start at 0, 6, 12, 18 and 1. A drawing shifted by a pixel or a row
// therefore differs from the expected one.
Image ramp(unsigned int w, unsigned int h, unsigned int s, float scale) {
  Image img(w, h, 1, s, 0.0f);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = scale * static_cast<float>(l % 23);
  return img;
}

// The text drawn by the library in the given colour.
Image text_by_library(const Image& target, int x, int y, const char* text, std::vector<float> color,
                      unsigned int font_height, unsigned int nb_colors, float opacity = 1) {
  // Drawing goes to a copy, because the callers use the target again as the undrawn input of the
  // command.
  Image expected(target, false);
  // The colour is passed as a bare pointer without a length, so callers must give at least one
  // value per channel of the target, already completed by hand. nb_colors is the count of values
  // written in the command, which may be smaller: "255,0" on three channels is passed as {255, 0,
  // 255} with 2.
  expected.draw_text_colored(x, y, text, color.data(), 0, opacity, font_height, nb_colors);
  return expected;
}

// Checks the two value types that the drawing commands share, without an interpreter. A percentage
// is taken of the size minus one, so 50% of 101 pixels is 0.5 * 100 = 50.
TEST(DrawingArguments, PositionsAndColors) {
  nuxa_commands::Position p;
  ASSERT_TRUE(p.read("50%"));
  EXPECT_EQ(p.pixel(101), 50);
  EXPECT_EQ(p.pixel(100), 50);  // 49.5 to the nearest integer
  // A size of 0 gives 50% of -1, that is -0.5, which must come out as 0 and not as -1.
  EXPECT_EQ(p.pixel(0), 0);
  ASSERT_TRUE(p.read("-2.5"));
  // Halves round upwards, not away from zero: -2.5 becomes -2.
  EXPECT_EQ(p.pixel(10), -2);
  // At most one percent sign may follow the number, and an exponent letter without digits is no
  // number.
  EXPECT_FALSE(p.read("5%%"));
  EXPECT_FALSE(p.read("e"));
  ASSERT_TRUE(p.read("1e30"));
  EXPECT_EQ(p.pixel(10), 2147483647);  // saturated, not undefined
  nuxa_commands::Color color;
  // A colour without text is shown by a word but still counts as one value, 0, which is repeated
  // for every channel asked for.
  EXPECT_STREQ(color.shown(), "default");
  EXPECT_EQ(color.count(), 1U);
  // The vector is kept in a named image because the next line takes two pointers into its buffer;
  // two separate calls would give pointers into different buffers.
  const Image zeros = color.vector(3);
  EXPECT_EQ(std::vector<float>(zeros.data, zeros.data + 3), (std::vector<float>{0, 0, 0}));
  color.text = "255,0";
  EXPECT_EQ(color.count(), 2U);
  // Channel c takes value c modulo the count, so channel 2 takes value 2 % 2 = 0, which is 255.
  // The count itself stays at the 2 values written.
  const Image cyclic = color.vector(3);
  EXPECT_EQ(std::vector<float>(cyclic.data, cyclic.data + 3), (std::vector<float>{255, 0, 255}));
  color.text = "1,2,3,4";
  // Values beyond the number of channels are dropped, here 3 and 4.
  const Image cut = color.vector(2);
  EXPECT_EQ(std::vector<float>(cut.data, cut.data + 2), (std::vector<float>{1, 2}));
}

// Runs each command line and compares its image with one drawn directly by the library. The fields
// after the text are x, y, font height, opacity and then the colour, so "3,4,20.4,0.5,255,0" means
// position (3,4), height 20.4 rounded to 20, opacity 0.5 and two colour values.
TEST(TextCommand, PositionsHeightsAndColors) {
  // The backgrounds are white because the default colour is 0, which would leave no trace on a
  // black image. The two heights, 200 and 100, give the percentages different results.
  const Image rgb = filled(120, 200, 3, 255), small = filled(100, 100, 3, 255);
  const struct {
    const char* line;
    Image input, expected;
  } cases[] = {
      {"text Hello,10,10", rgb, text_by_library(rgb, 10, 10, "Hello", {0, 0, 0}, 13, 1)},
      {"t Hello,10,10", rgb, text_by_library(rgb, 10, 10, "Hello", {0, 0, 0}, 13, 1)},
      {"text Hi", rgb, text_by_library(rgb, 0, 0, "Hi", {0, 0, 0}, 13, 1)},
      // 50% of the height 200 (not 199).
      {"text Hi,0,0,50%", rgb, text_by_library(rgb, 0, 0, "Hi", {0, 0, 0}, 100, 1)},
      // 50% of width - 1 = 49.5 and of height - 1 = 49.5, both to 50.
      {"text Hi,50%,50%", small, text_by_library(small, 50, 50, "Hi", {0, 0, 0}, 13, 1)},
      {"text Hi,3,4,20.4,0.5,255,0", small,
       text_by_library(small, 3, 4, "Hi", {255, 0, 255}, 20, 2, 0.5f)},
      {"text Hi,3,4,13,1,10,20,30,40", small, text_by_library(small, 3, 4, "Hi", {10, 20, 30, 40}, 13, 4)},
  };
  for (const auto& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({c.input}), {"A"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_TRUE(same(r.images[0], c.expected)) << c.line;
    // Without this check a case would also pass if neither the command nor the library drew
    // anything, for instance with a position outside the image.
    EXPECT_FALSE(same(r.images[0], c.input)) << c.line << ": nothing drawn";
  }
}

// Messages quote positions and heights as they were written: 5% stays "5%" and is not replaced by
// the pixel it resolves to. A missing colour reads "(default)".
TEST(TextCommand, Messages) {
  Runner runner;
  Run_result r = runner.run("text Hello,10,10", list_of({filled(50, 20, 3, 0)}), {"A"});
  EXPECT_TRUE(contains(r.console, "Draw text 'Hello' at position (10,10) on image [0], with font height 13, opacity 1 "
                                  "and color (default)."))
      << r.console;
  r = runner.run("text Hi,5%,10,25%,0.5,1,2", list_of({filled(50, 20, 3, 0)}), {"A"});
  EXPECT_TRUE(contains(r.console, "Draw text 'Hi' at position (5%,10) on image [0], with font height 25%, opacity 0.5 "
                                  "and color (1,2)."))
      << r.console;
}

TEST(TextCommand, EscapesAreDecodedAfterTheMessage) {
  const Image img = filled(60, 40, 1, 255);
  Runner runner;
  // The C++ literal holds a backslash followed by the letter n, two characters. The message must
  // show both, while the drawing gets a real line break.
  const Run_result r = runner.run("text a\\nb,1,1", list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Draw text 'a\\nb' at position (1,1)")) << r.console;
  EXPECT_TRUE(same(r.images[0], text_by_library(img, 1, 1, "a\nb", {0}, 13, 1)));
}

TEST(TextCommand, ProtectedCommasStayInTheText) {
  const Image img = filled(90, 20, 1, 255);
  Runner runner;
  // The quotes keep the first comma out of the splitting. Without them b would be read as the x
  // position, and the argument would be refused.
  const Run_result r = runner.run("text \"a,b\",2,3", list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Draw text 'a,b' at position (2,3)")) << r.console;
  EXPECT_TRUE(same(r.images[0], text_by_library(img, 2, 3, "a,b", {0}, 13, 1)));
}

// The text is data, never a format: conversions in it are drawn as written.
TEST(TextCommand, TextIsNeverAFormat) {
  const Image img = filled(200, 20, 1, 255);
  Runner runner;
  const Run_result r = runner.run("text 100%d%n%s%%,0,0", list_of({img}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Draw text '100%d%n%s%%' at position (0,0)")) << r.console;
  Image expected(img, false);
  const float black = 0;
  // The reference passes the text as the argument of a "%s" format, so its conversions reach the
  // image as plain characters, including both percent signs at the end.
  expected.draw_text(0, 0, "%s", &black, 0, 1, 13, "100%d%n%s%%");
  EXPECT_TRUE(same(r.images[0], expected));
}

TEST(TextCommand, EmptyImageGetsTheTextInItsColors) {
  Runner runner;
  const Run_result r = runner.run("text Hi,0,0,13,1,255,128,0", list_of({Image()}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  const Image& out = r.images[0];
  // An empty image has no channels to complete the colour to, so the number of colour values
  // decides: three values give three channels.
  ASSERT_EQ(out.spectrum, 3U);
  EXPECT_TRUE(same(out, text_by_library(Image(), 0, 0, "Hi", {255, 128, 0}, 13, 3)));
  float m0 = 0, m1 = 0, m2 = 0;
  // max_min returns the maximum and writes the minimum to its argument. Each channel must peak at
  // its own colour value, which shows that the colours are neither mixed nor repeated from the
  // first one.
  EXPECT_EQ(out.get_shared_channels(0, 0).max_min(m0), 255.0f);
  EXPECT_EQ(out.get_shared_channels(1, 1).max_min(m1), 128.0f);
  EXPECT_EQ(out.get_shared_channels(2, 2).max_min(m2), 0.0f);
  // With '+' the drawn copy is appended and the empty image stays.
  const Run_result p = runner.run("+text Hi", list_of({Image()}), {"A"});
  ASSERT_EQ(p.images.width, 2U);
  EXPECT_TRUE(p.images[0].is_empty());
  // The default colour counts as one value, so the new image has one channel.
  EXPECT_EQ(p.images[1].spectrum, 1U);
  EXPECT_EQ(p.names[1], "A~");
}

TEST(TextCommand, InvalidArgumentsAndColorErrors) {
  const Image img = filled(20, 20, 1, 255);
  // In turn: a position that is no number, a negative height, an empty text, an opacity that is no
  // number, a doubled percent sign and a colour given by name. Each must be refused with the whole
  // argument quoted and the image left as it was.
  for (const char* a : {"Hi,a", "Hi,0,0,-1", ",0,0", "Hi,0,0,13,x", "Hi,1%%", "Hi,0,0,13,1,red"}) {
    Runner runner;
    const Run_result r = runner.run((std::string("text ") + a).c_str(), list_of({img}), {"A"});
    EXPECT_TRUE(contains(r.error, invalid("text", a))) << a << ": " << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
  Runner runner;
  Run_result r = runner.run("text", list_of({img}), {"A"});
  EXPECT_TRUE(contains(r.error, invalid("text", ""))) << r.error;
  // A colour text that is no value list: the library's fill error, nothing drawn.
  r = runner.run("text Hi,0,0,13,1,1,,2", list_of({img, img}), {"A", "B"});
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'text': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "fill(): Invalid sequence of filling values '1,,2'.")) << r.error;
  // Both selected images are checked, since a failure found only after the first drawing would
  // leave that one changed.
  EXPECT_TRUE(same(r.images[0], img));
  EXPECT_TRUE(same(r.images[1], img));
}

// The argument is optional: when it does not have the form alpha, beta, scale, the command runs
// with its defaults and leaves the item to be run next. A fractional scale is rounded, 4.5 to 5.
TEST(PlasmaCommand, FormsDefaultsAndTheOptionalArgument) {
  const Image img = filled(33, 17, 2, 10);
  const struct {
    const char* line;
    float a, b;
    unsigned int s;
    const char* message;
  } cases[] = {
      {"plasma", 1, 1, 8, "Draw plasma fractal on image [0], with alpha 1, beta 1 and scale 8."},
      {"plasma 2", 2, 1, 8, "with alpha 2, beta 1 and scale 8."},
      {"plasma 0.5,3,4.5", 0.5f, 3, 5, "with alpha 0.5, beta 3 and scale 5."},
      // Not a form (negative scale): the defaults, and the item runs next.
      {"plasma 1,1,-1", 1, 1, 8, "with alpha 1, beta 1 and scale 8."},
  };
  for (const auto& c : cases) {
    Runner runner;
    // The fractal is random, so the generator is set to the same seed before the command and again
    // before the reference drawing. Without the second call the reference would continue the
    // sequence where the command left it and differ.
    kelm_library::kelm::_rand(1234, true);
    const Run_result r = runner.run(c.line, list_of({img}), {"A"});
    kelm_library::kelm::_rand(1234, true);
    Image expected(img, false);
    expected.draw_plasma(c.a, c.b, c.s);
    EXPECT_TRUE(contains(r.console, c.message)) << c.line << "\n" << r.console;
    // In the last case the item 1,1,-1 runs by itself after the drawing and may end in an error;
    // the images are then not compared, but the message above is.
    if (!r.is_error) {
      EXPECT_TRUE(same(r.images[0], expected)) << c.line;
    }
  }
  // The argument that is no form is the next item.
  Runner runner;
  const Run_result r = runner.run("plasma echo next", list_of({img}), {"A"});
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "with alpha 1, beta 1 and scale 8.")) << r.console;
  EXPECT_TRUE(contains(r.console, "next")) << r.console;
  const Run_result plus = runner.run("+plasma", list_of({img}), {"A"});
  ASSERT_EQ(plus.images.width, 2U);
  EXPECT_TRUE(same(plus.images[0], img));
  // The generator is not reseeded here, so the appended image is only required to differ from its
  // source.
  EXPECT_FALSE(same(plus.images[1], img));
}

TEST(MandelbrotCommand, MandelbrotAndJuliaSets) {
  const Image img = filled(24, 16, 1, 0);
  // Corners are inclusive pixel coordinates, hence 23 and 15 for an image of 24 x 16. The complex
  // area is fixed at (-2,-2)-(2,2), so the cases that use this helper must write the same area.
  auto drawn = [&](unsigned int n, bool julia, double cr, double ci, float o) {
    Image e(img, false);
    e.draw_mandelbrot(0, 0, 23, 15, Image(), o, -2, -2, 2, 2, n, true, julia, cr, ci);
    return e;
  };
  // After the four area values come the iterations (100 when absent, 49.6 rounded to 50), a 0 or 1
  // that selects the julia set, the two parts of c0 and the opacity.
  const struct {
    const char* line;
    Image expected;
    const char* message;
  } cases[] = {
      {"mandelbrot -2,-2,2,2", drawn(100, false, 0, 0, 1),
       "Draw mandelbrot fractal on image [0], from complex area (-2,-2)-(2,2) with c0 = (0,0) and 100 iterations."},
      {"mandelbrot -2,-2,2,2,49.6", drawn(50, false, 0, 0, 1), "and 50 iterations."},
      {"mandelbrot -2,-2,2,2,50,1,0.3,0.5", drawn(50, true, 0.3, 0.5, 1),
       "Draw julia fractal on image [0], from complex area (-2,-2)-(2,2) with c0 = (0.3,0.5) and 50 iterations."},
      {"mandelbrot -2,-2,2,2,30,0,0,0,0.5", drawn(30, false, 0, 0, 0.5f), "and 30 iterations."},
  };
  for (const auto& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({img}), {"A"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_TRUE(same(r.images[0], c.expected)) << c.line;
    EXPECT_TRUE(contains(r.console, c.message)) << c.line << "\n" << r.console;
  }
  Runner runner;
  const Run_result r = runner.run("+mandelbrot -1,-1,1,1,20", list_of({img}), {"A"});
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], img));
  EXPECT_TRUE(same(r.images[1], img.get_draw_mandelbrot(Image(), 1, -1, -1, 1, 1, 20, true, false, 0, 0)));
  // Refused in turn: a julia flag other than 0 or 1, a negative iteration count, an area with
  // three values, and a c0 without its second part.
  for (const char* a : {"-2,-2,2,2,50,2", "-2,-2,2,2,-1", "-2,-2,2", "-2,-2,2,2,50,1,0.3"}) {
    const Run_result e = runner.run((std::string("mandelbrot ") + a).c_str(), list_of({img}), {"A"});
    EXPECT_TRUE(contains(e.error, invalid("mandelbrot", a))) << a << ": " << e.error;
  }
}

// Counts written beyond the unsigned range saturate (the point (-2,-2) of a
// one-pixel image escapes at once, and a scale of 31 or more draws nothing).
TEST(DrawingArguments, HugeCountsSaturate) {
  Runner runner;
  const Image one = filled(1, 1, 1, 7);
  Run_result r = runner.run("mandelbrot -2,-2,2,2,1e30", list_of({one}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  // Both counts stop at 4294967295; this message shows it with six significant digits, the plasma
  // one in full.
  EXPECT_TRUE(contains(r.console, "and 4.29497e+09 iterations.")) << r.console;
  r = runner.run("plasma 1,1,1e30", list_of({one}), {"A"});
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "with alpha 1, beta 1 and scale 4294967295.")) << r.console;
  EXPECT_TRUE(same(r.images[0], one));
}

TEST(ImageCommand, PositionsOpacityAndMasks) {
  // The sprite has two channels like the target, and the mask has one channel with the sprite's
  // width and height. The target's sizes make the percentages tell: 50% of 101 - 1 is 50, and 50%
  // of 40 - 1 is 19.5, rounded to 20.
  const Image target = filled(101, 40, 2, 5), sprite = ramp(10, 8, 2, 3), mask = ramp(10, 8, 1, 10);
  auto at = [&](int x, int y, int z, int c, float o) {
    Image e(target, false);
    e.draw_image(x, y, z, c, sprite, o);
    return e;
  };
  // The last parameter is the mask value that stands for full opacity. It is 1 when the command
  // does not give it, and the last case sets it to 255.
  auto masked = [&](int x, int y, float o, float mx) {
    Image e(target, false);
    e.draw_image(x, y, 0, 0, sprite, mask, o, mx);
    return e;
  };
  const struct {
    const char* line;
    Image expected;
    const char* message;
  } cases[] = {
      {"image[0] [1]", at(0, 0, 0, 0, 1), "Draw image [1] at (0,0,0,0) on image [0], with opacity 1."},
      {"j[0] [1],50%,50%", at(50, 20, 0, 0, 1), "Draw image [1] at (50%,50%,0,0) on image [0], with opacity 1."},
      {"image[0] [1],-3,4,0,100%,0.5", at(-3, 4, 0, 1, 0.5f), "at (-3,4,0,100%) on image [0], with opacity 0.5."},
      {"image[0] [1],0,0,0,0,0.5,[2]", masked(0, 0, 0.5f, 1),
       "Draw image [1] at (0,0,0,0) on image [0], with opacity 0.5 and mask [2]."},
      {"image[0] [1],2,3,0,0,1,[2],255", masked(2, 3, 1, 255), "with opacity 1 and mask [2]."},
  };
  for (const auto& c : cases) {
    Runner runner;
    const Run_result r = runner.run(c.line, list_of({target, sprite, mask}), {"A", "S", "M"});
    ASSERT_FALSE(r.is_error) << c.line << ": " << r.error;
    EXPECT_TRUE(same(r.images[0], c.expected)) << c.line;
    // The operands are in the list but not in the selection, so they must come back unchanged.
    EXPECT_TRUE(same(r.images[1], sprite) && same(r.images[2], mask)) << c.line;
    EXPECT_TRUE(contains(r.console, c.message)) << c.line << "\n" << r.console;
  }
  Runner runner;
  const Run_result r = runner.run("+image[0] [1],1,1", list_of({target, sprite}), {"A", "S"});
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_TRUE(same(r.images[0], target));
  EXPECT_TRUE(same(r.images[2], at(1, 1, 0, 0, 1)));
  // Sprite and mask must each be one bracketed image: two indices, trailing characters and bare
  // numbers are refused. In the last entry the sixth 0 stands where a mask is expected.
  for (const char* a : {"[1],a", "[0,1]", "[1],0,0,0,0,1,[0,1]", "[1],0,0,0,0,1,[2]x", "[1]x", "1,2", "[1],0,0,0,0,0,0"}) {
    const Run_result e = runner.run((std::string("image[0] ") + a).c_str(), list_of({target, sprite, mask}),
                                    {"A", "S", "M"});
    EXPECT_TRUE(contains(e.error, invalid("image", a))) << a << ": " << e.error;
    EXPECT_TRUE(same(e.images[0], target)) << a;
  }
}

// Sprite and mask are taken once, before the loop: images drawn later see
// them as they were before the command.
TEST(ImageCommand, OperandsAreTakenBeforeTheLoop) {
  // All three have the same size, so any of them can serve as target, sprite or mask for the
  // others.
  const Image a = ramp(6, 5, 1, 1), b = ramp(6, 5, 1, 2), m = ramp(6, 5, 1, 0.5f);
  Runner runner;
  Run_result r = runner.run("image[0,1] [0],1,1", list_of({a, b}), {"A", "B"});
  ASSERT_FALSE(r.is_error) << r.error;
  Image ea(a, false), eb(b, false);
  ea.draw_image(1, 1, 0, 0, Image(a, false), 1);
  // The sprite is the original a, not ea. Reading the sprite from the list inside the loop would
  // give image 1 the already drawn version of image 0.
  eb.draw_image(1, 1, 0, 0, a, 1);
  EXPECT_TRUE(same(r.images[0], ea));
  EXPECT_TRUE(same(r.images[1], eb));
  // The mask is drawn into first, then used for the other image.
  r = runner.run("image[2,0] [1],0,0,0,0,0.5,[2],10", list_of({a, b, m}), {"A", "B", "M"});
  ASSERT_FALSE(r.is_error) << r.error;
  Image em(m, false), e0(a, false);
  em.draw_image(0, 0, 0, 0, b, Image(m, false), 0.5f, 10);
  // Both references use the undrawn m, so the result must not depend on which of the two images is
  // drawn first.
  e0.draw_image(0, 0, 0, 0, b, m, 0.5f, 10);
  EXPECT_TRUE(same(r.images[2], em));
  EXPECT_TRUE(same(r.images[0], e0));
  // A mask that does not fit the sprite: the library's error.
  r = runner.run("image[0] [1],0,0,0,0,1,[2]", list_of({a, b, ramp(3, 3, 1, 1)}), {"A", "B", "M"});
  ASSERT_TRUE(r.is_error);
  // The 3 x 3 mask is well formed as an argument, so the command accepts it and the failure comes
  // from the drawing itself, reported with the command's name in front.
  EXPECT_TRUE(contains(r.error, "Command 'image': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "have incompatible dimensions")) << r.error;
}

}  // namespace
