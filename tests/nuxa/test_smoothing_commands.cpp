// The noise, sharpen, smooth and denoise commands: argument forms and their
// checks, messages, percentages, operand fields and the plus prefix.
#include <gtest/gtest.h>

#include <string>

#include "tests/nuxa/run_helper.h"
#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// Runs the noise, sharpen, smooth and denoise commands on small images with fixed, repeatable
// values and checks pixels, messages and refusals. Sharpen, smooth and denoise are compared with
// direct calls to the library; noise is random, so its tests check that values change or which
// values can occur. ramp() supplies the noise input: 256 values counting from 0 to 49 over and
// over, which fixes its minimum and maximum. Each command also gets a list of bad arguments that
// must be quoted in the error and leave the image as it was.
Image ramp() {
  Image img(16, 8, 1, 2);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>(l % 50);
  return img;
}

TEST(NoiseCommand, FormsMessagesAndChecks) {
  const Image img = ramp();
  // One case per noise type, 0 to 4, the first being the default. The random result cannot be
  // predicted, so a case checks the message and that something changed.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      { "noise 3", "Add gaussian noise to image [0], with standard deviation 3." },
      { "noise 2.5,1", "Add uniform noise to image [0], with standard deviation 2.5." },
      { "noise 10%,2", "Add salt&pepper noise to image [0], with standard deviation 10%." },
      { "noise 1,3", "Add poisson noise to image [0], with standard deviation 1." },
      { "noise 5%,4", "Add rice noise to image [0], with standard deviation 5%." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img }), { "A" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    EXPECT_FALSE(same(r.images[0], img)) << t.line;
  }
  // Salt and pepper on every value: each one becomes the minimum or the
  // maximum; with the plus prefix on a copy appended at the end.
  Runner runner;
  // For type 2 the amount acts as a percentage of the values hit, so 100 replaces them all. The
  // replacements are the image's own extremes, 0 and 49 for ramp().
  Run_result r = runner.run("+noise 100,2", list_of({ img }), { "A" });
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], img));
  for (unsigned long l = 0; l < img.size(); ++l) EXPECT_TRUE(r.images[1][l] == 0 || r.images[1][l] == 49) << l;
  // A deviation of 0 is valid and leaves the image unchanged, in contrast to the negative one
  // below.
  r = runner.run("noise 0", list_of({ img }), { "A" });
  EXPECT_TRUE(same(r.images[0], img));
  // Type numbers must be whole and from 0 to 4. Amounts such as 1e308 and 1e39% are finite as
  // double but exceed the float range, and are refused like inf.
  for (const char* a : { "-1", "3,5", "3,-1", "x", "3%%", "3,1.5", "3,", "inf", "1e308,1", "1e39%" }) {
    Runner bad;
    r = bad.run((std::string("noise ") + a).c_str(), list_of({ img }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'noise': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
}

TEST(SharpenCommand, FormsMessagesChecksAndPlusPrefix) {
  // Two images of different size and channel count, so that results swapped between them in the
  // plus-prefix test could not compare equal.
  Image img(12, 10, 1, 2), other(6, 5, 3, 1);
  // Since 37 and 23 have no common factor, the values jump about in 0 to 22, starting 0, 14, 5,
  // 19, and give the filter edges to work on.
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>((l * 37) % 23);
  for (unsigned long l = 0; l < other.size(); ++l) other[l] = static_cast<float>((l * 11) % 7);
  auto sharpened = [](const Image& src, float a, bool is_shock, float e, float al, float si) {
    Image res(src, false);
    res.sharpen(a, is_shock, e, al, si);
    return res;
  };
  // The fields after the message are the arguments of sharpened(), though in another order:
  // is_shock comes first here and second there.
  const struct {
    const char* line;
    const char* message;
    bool is_shock;
    // An edge of -1 means no edge was given and selects inverse diffusion, so "3,-1" equals "3".
    // Zero is already a real edge: "100,0" switches to shock filters. The {1+2} case shows that
    // the expression is replaced by 3 before the command checks its argument.
    float a, e, al, si;
  } cases[] = {
      { "sharpen 100", "Sharpen image [0] with inverse diffusion and amplitude 100.", false, 100, -1, 0, 0 },
      { "sharpen {1+2}", "Sharpen image [0] with inverse diffusion and amplitude 3.", false, 3, -1, 0, 0 },
      { "sharpen 3,-1", "Sharpen image [0] with inverse diffusion and amplitude 3.", false, 3, -1, 0, 0 },
      { "sharpen 100,0", "Sharpen image [0] with shock filters, amplitude 100, edge 0, alpha 0 and sigma 0.", true,
        100, 0, 0, 0 },
      { "sharpen 5,1.5,0.8", "Sharpen image [0] with shock filters, amplitude 5, edge 1.5, alpha 0.8 and sigma 0.",
        true, 5, 1.5f, 0.8f, 0 },
      { "sharpen 5,1,0.5,1.2",
        "Sharpen image [0] with shock filters, amplitude 5, edge 1, alpha 0.5 and sigma 1.2.", true, 5, 1, 0.5f,
        1.2f },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img }), { "A" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    ASSERT_EQ(r.images.width, 1U);
    EXPECT_TRUE(same(r.images[0], sharpened(img, t.a, t.is_shock, t.e, t.al, t.si))) << t.line;
  }
  // The plus prefix works on copies appended at the end.
  Runner runner;
  // The copies are appended in the order of the selection, so the sharpened images 0 and 1 are
  // found at 2 and 3.
  Run_result r = runner.run("+sharpen 2,1", list_of({ img, other }), { "A", "B" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Sharpen images [0,1] with shock filters, amplitude 2, edge 1, alpha 0 and sigma 0."))
      << r.console;
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_TRUE(same(r.images[0], img));
  EXPECT_TRUE(same(r.images[1], other));
  EXPECT_TRUE(same(r.images[2], sharpened(img, 2, true, 1, 0, 0)));
  EXPECT_TRUE(same(r.images[3], sharpened(other, 2, true, 1, 0, 0)));
  EXPECT_FALSE(same(r.images[2], img));
  // Failed forms and checks; the dot is not taken as an image shortcut.
  for (const char* a : { "-2", "100,-2", "100,-0.5", "x", "nan", "inf", "2%", "1,", "1,2,3,4,5", "2,." }) {
    Runner bad;
    // Apart from -1, a negative edge is refused, as -2 and -0.5 show. A percentage, a trailing
    // comma and a fifth value fail as well.
    r = bad.run((std::string("sharpen ") + a).c_str(), list_of({ img }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'sharpen': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
}

// A 3-channel tensor field of w x h: the same tensor (1, 0.2, 0.5) at every
// pixel.
Image constant_field(unsigned int w, unsigned int h) {
  // The size is a parameter because a field has to match the image it guides; the error test
  // passes 5x5 for a 6x5 image on purpose.
  Image G(w, h, 1, 3);
  for (unsigned int y = 0; y < h; ++y)
    for (unsigned int x = 0; x < w; ++x) G(x, y, 0, 0) = 1, G(x, y, 0, 1) = 0.2f, G(x, y, 0, 2) = 0.5f;
  return G;
}

// Same value sequence as in the sharpen test, for a chosen size and channel count; being fixed, it
// lets the test and the command start from equal inputs.
Image speckled(unsigned int w, unsigned int h, unsigned int s) {
  Image img(w, h, 1, s);
  for (unsigned long l = 0; l < img.size(); ++l) img[l] = static_cast<float>((l * 37) % 23);
  return img;
}

TEST(SmoothCommand, FormsMessagesAndResults) {
  const Image img = speckled(12, 10, 1), G = constant_field(12, 10);
  // The parameters stand in the order of the command's argument, so a case line can be compared
  // with its call from left to right.
  auto structure = [&](float a, float sh, float an, float al, float si, float dl, float da, float pr, unsigned int i,
                       bool f) {
    Image res(img);
    res.blur_anisotropic(a, sh, an, al, si, dl, da, pr, i, f);
    return res;
  };
  // Uses the library overload that takes a ready tensor field in place of sharpness, anisotropy,
  // alpha and sigma. G is captured by reference and has to be initialised before the cases below
  // are built.
  auto along = [&](float a, float dl, float da, float pr, unsigned int i, bool f) {
    Image res(img);
    res.blur_anisotropic(G, a, dl, da, pr, i, f);
    return res;
  };
  // The expected images are computed while this table is initialised. Percentages reach the
  // library as negative numbers: 500% becomes -500, and an alpha of 5% becomes -5. With da at 0
  // the amplitude is an iteration count, rounded from 2.5 to 3 or from 2.4 to 2, and dl is
  // reported as dt. With a field the default amplitude is 0.6. The field may be given by index, by
  // name or as a dot for the last image. A trailing comma is tolerated after the complete form
  // without a field.
  const struct {
    const char* line;
    const char* message;
    Image expected;
  } cases[] = {
      { "smooth[0] 60",
        "Smooth image [0] anisotropically, with amplitude 60, sharpness 0.7, anisotropy 0.3, alpha 0.6, sigma 1.1, "
        "dl 0.8, da 30, precision 2, nearest-neighbor interpolation and fast approximation enabled.",
        structure(60, 0.7f, 0.3f, 0.6f, 1.1f, 0.8f, 30, 2, 0, true) },
      { "smooth[0] 40,0.2",
        "with amplitude 40, sharpness 0.2, anisotropy 0.3, alpha 0.6, sigma 1.1, dl 0.8, da 30, precision 2,",
        structure(40, 0.2f, 0.3f, 0.6f, 1.1f, 0.8f, 30, 2, 0, true) },
      { "smooth[0] 500%,0.5,0.2,5%,2,0.6,45,1.5,1,0",
        "Smooth image [0] anisotropically, with amplitude 500%, sharpness 0.5, anisotropy 0.2, alpha 5%, sigma 2, "
        "dl 0.6, da 45, precision 1.5, linear interpolation and fast approximation disabled.",
        structure(-500, 0.5f, 0.2f, -5, 2, 0.6f, 45, 1.5f, 1, false) },
      { "smooth[0] 20,0.4,0.6,1,10%,0.8,30,2,2,1,",
        "with amplitude 20, sharpness 0.4, anisotropy 0.6, alpha 1, sigma 10%, dl 0.8, da 30, precision 2, "
        "runge-kutta interpolation and fast approximation enabled.",
        structure(20, 0.4f, 0.6f, 1, -10, 0.8f, 30, 2, 2, true) },
      { "smooth[0] 2.5,0.7,0.3,0.6,1.1,0.4,0",
        "Smooth image [0] anisotropically, with 3 iterations, sharpness 0.7, anisotropy 0.3, alpha 0.6, sigma 1.1 "
        "and dt 0.4.",
        structure(3, 0.7f, 0.3f, 0.6f, 1.1f, 0.4f, 0, 2, 0, true) },
      { "smooth[0] [1]",
        "Smooth image [0] anisotropically, with tensor field [1], amplitude 0.6, dl 0.8, da 30, precision 2, "
        "nearest-neighbor interpolation and fast approximation enabled.",
        along(0.6f, 0.8f, 30, 2, 0, true) },
      { "smooth[0] [G],25%,0.5,45,1.5,2,0",
        "Smooth image [0] anisotropically, with tensor field [1], amplitude 25%, dl 0.5, da 45, precision 1.5, "
        "runge-kutta interpolation and fast approximation disabled.",
        along(-25, 0.5f, 45, 1.5f, 2, false) },
      { "smooth[0] .,2.4,0.5,0",
        "Smooth image [0] anisotropically, with tensor field [1], 2 iterations and dt 0.5.",
        along(2, 0.5f, 0, 2, 0, true) },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img, G }), { "A", "G" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    EXPECT_TRUE(same(r.images[0], t.expected)) << t.line;
    EXPECT_FALSE(same(r.images[0], img)) << t.line;
    // The field is an operand and must come through unmodified, even though it belongs to the same
    // image list.
    EXPECT_TRUE(same(r.images[1], G)) << t.line;
  }
}

TEST(SmoothCommand, PlusPrefixAndAFieldAmongTheSelection) {
  const Image img = speckled(12, 10, 2);
  Image expected(img);
  expected.blur_anisotropic(60, 0.7f, 0.3f, 0.6f, 1.1f, 0.8f, 30, 2, 0, true);
  Runner runner;
  Run_result r = runner.run("+smooth 60", list_of({ img }), { "A" });
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], img));
  EXPECT_TRUE(same(r.images[1], expected));
  EXPECT_FALSE(same(r.images[1], img));
  // Both images are smoothed along image 0 as it was before the command.
  const Image F0 = speckled(8, 6, 3), F1 = speckled(8, 6, 1);
  Image e0(F0), e1(F1);
  // Both calls take the untouched F0 as the field. If the command read image 0 after smoothing it,
  // the second result would differ from e1. The arguments 2, 0.3 and 0 mean two iterations with a
  // dt of 0.3.
  e0.blur_anisotropic(F0, 2, 0.3f, 0, 2, 0, true);
  e1.blur_anisotropic(F0, 2, 0.3f, 0, 2, 0, true);
  r = runner.run("smooth [0],2,0.3,0", list_of({ F0, F1 }), { "F0", "F1" });
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same(r.images[0], e0));
  EXPECT_TRUE(same(r.images[1], e1));
  EXPECT_FALSE(same(r.images[1], F1));
}

TEST(SmoothCommand, InvalidArgumentsAndFieldErrors) {
  const Image img = speckled(6, 5, 1), G = constant_field(6, 5);
  // The refusals follow the meaning of the values. 50% with da 0 fails because an iteration count
  // cannot be a percentage; anisotropy may not exceed 1; dl and precision must be above 0;
  // interpolation ends at 2 and the fast flag at 1. [0,1] and [0--1] fail because they name two
  // images where one field is needed. Unlike the form without a field, the complete field form
  // does not accept a trailing comma.
  for (const char* a :
       { "50%,0.7,0.3,0.6,1.1,0.8,0", "3,0.7,1.5", "3,0.7,0.3,0.6,1.1,0", "3,0.7,0.3,0.6,1.1,0.8,-1",
         "3,0.7,0.3,0.6,1.1,0.8,30,0", "3,0.7,0.3,0.6,1.1,0.8,30,2,3", "3,0.7,0.3,0.6,1.1,0.8,30,2,0,2", "-1",
         "3,-1", "3,0.7,-0.1", "3,0.7,0.3,-1", "3,0.7,0.3,0.6,-2%", "3,0.7,0.3,0.6,x", "x", "", "3,",
         "3,0.7,0.3,0.6,1.1,0.8,30,2,0,1,0", "3,0.7,0.3,0.6,1.1,0.8,30,2,0,1,,", "[1],-1", "[1],3,0",
         "[1],5%,0.8,0", "[1],3,0.8,-30", "[1],3,0.8,30,0", "[1],3,0.8,30,2,3", "[1],3,0.8,30,2,0,2",
         "[1],3,0.8,30,2,0,1,", "[1]x", "[0,1]", "[0--1]", "1e39", "3,0.7,0.3,0.6,1.1,0.8,30,inf",
         "[1],1e39" }) {
    Runner runner;
    const Run_result r = runner.run((std::string("smooth[0] ") + a).c_str(), list_of({ img, G }), { "A", "G" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'smooth': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
  // A field of another size or channel count is the library's error.
  Runner runner;
  // Here the argument itself is well formed, so the failure comes from blur_anisotropic() and has
  // the library's wording: first for a 5x5 field on a 6x5 image, then for four channels in place
  // of three.
  Run_result r = runner.run("smooth[0] [1],3", list_of({ img, constant_field(5, 5) }), { "A", "G" });
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "blur_anisotropic(): Invalid specified diffusion tensor field (5,5,1,3,")) << r.error;
  r = runner.run("smooth[0] [1],3", list_of({ img, speckled(6, 5, 4) }), { "A", "G" });
  EXPECT_TRUE(contains(r.error, "Invalid specified diffusion tensor field (6,5,1,4,")) << r.error;
  EXPECT_TRUE(same(r.images[0], img));
}

TEST(DenoiseCommand, FormsMessagesAndChecks) {
  const Image img = speckled(14, 11, 2);
  // Each row holds the full parameter set expected at the library, defaults included: second
  // deviation 10, patch size 5, lookup size 6, smoothness 1 and the fast mode off. Sizes are
  // rounded to whole numbers, 3.4 to 3 and 4.6 to 5. Some messages are just fragments, as the
  // check is a search.
  const struct {
    const char* line;
    float ss, sp;
    unsigned int p, l;
    float sm;
    bool fast;
    const char* message;
  } cases[] = {
      { "denoise 3", 3, 10, 5, 6, 1, false,
        "Denoise image [0] using 5x5 patchs, with standard deviations 3,10, lookup size 6 and smoothness 1." },
      { "denoise 2,20,3.4", 2, 20, 3, 6, 1, false, "using 3x3 patchs, with standard deviations 2,20, lookup size 6" },
      { "denoise 2,20,3,4.6,0", 2, 20, 3, 5, 0, false, "lookup size 5 and smoothness 0." },
      { "denoise 2,20,3,4,0.5,1", 2, 20, 3, 4, 0.5f, true, "lookup size 4 and smoothness 0.5." },
  };
  for (const auto& t : cases) {
    Runner runner;
    const Run_result r = runner.run(t.line, list_of({ img }), { "A" });
    ASSERT_FALSE(r.is_error) << t.line << ": " << r.error;
    EXPECT_TRUE(contains(r.console, t.message)) << t.line << "\n" << r.console;
    EXPECT_TRUE(same(r.images[0], img.get_blur_patch(t.ss, t.sp, t.p, t.l, t.sm, t.fast))) << t.line;
  }
  Runner runner;
  // Patch size, lookup size, smoothness and the fast flag keep their defaults when just the two
  // deviations are given.
  Run_result r = runner.run("+denoise 3,15", list_of({ img }), { "A" });
  ASSERT_EQ(r.images.width, 2U);
  EXPECT_TRUE(same(r.images[0], img));
  EXPECT_TRUE(same(r.images[1], img.get_blur_patch(3, 15, 5, 6, 1, false)));
  // Percentages are not accepted here, unlike for noise. The flag must be 0 or 1, a seventh value
  // is too many, and infinite values are refused in each of the first five places.
  for (const char* a : { "-1", "3,-1", "3,10,-1", "3,10,5,-1", "3,10,5,6,1,2", "3%", "x", "3,10,5,6,1,1,1", "inf",
                         "3,1e39", "3,10,inf", "3,10,5,inf", "3,10,5,6,inf" }) {
    Runner bad;
    r = bad.run((std::string("denoise ") + a).c_str(), list_of({ img }), { "A" });
    EXPECT_TRUE(r.is_error) << a;
    EXPECT_TRUE(contains(r.error, std::string("Command 'denoise': Invalid argument '") + a + "'.")) << r.error;
    EXPECT_TRUE(same(r.images[0], img)) << a;
  }
}

}  // namespace
