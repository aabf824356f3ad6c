// The Fourier transform commands: pairs and a lone last image, axes, the
// plus prefix, the message with its pairs, and errors that leave the images
// as they were. Expected values come from a brute-force DFT in double.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

typedef std::complex<double> Complex;

// The forward DFT of re + i*im along x (along_x) and/or y, in double.
void dft(const Fimage& re, const Fimage& im, bool along_x, bool along_y, std::vector<double>& out_re,
         std::vector<double>& out_im) {
  const unsigned int W = re.width, H = re.height;
  out_re.assign(W * H, 0);
  out_im.assign(W * H, 0);
  const double pi = 3.14159265358979323846;
  for (unsigned int v = 0; v < H; ++v)
    for (unsigned int u = 0; u < W; ++u) {
      Complex sum = 0;
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) {
          if ((!along_x && x != u) || (!along_y && y != v)) continue;
          const double phase = -2 * pi * ((along_x ? double(u) * x / W : 0) + (along_y ? double(v) * y / H : 0));
          sum += Complex(re(x, y), im.is_empty() ? 0.0 : im(x, y)) * std::polar(1.0, phase);
        }
      out_re[u + W * v] = sum.real();
      out_im[u + W * v] = sum.imag();
    }
}

Fimage pattern(unsigned int w, unsigned int h, double seed) {
  Fimage img(w, h, 1, 1);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(std::sin(seed * (k + 1)) * 10);
  return img;
}

TEST(FourierCommands, PairForwardAndBack) {
  Runner runner;
  const Fimage re = pattern(8, 8, 0.7), im = pattern(8, 8, 1.3);
  Run_result r = runner.run("fft", list_of({re, im}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  std::vector<double> want_re, want_im;
  dft(re, im, true, true, want_re, want_im);
  EXPECT_TRUE(same_values(r.images[0], want_re, 1e-3));
  EXPECT_TRUE(same_values(r.images[1], want_im, 1e-3));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(contains(r.console, "Compute fourier transform of images [0,1] with complex pair ([0],[1]).")) << r.console;
  // ifft gives back the two images; "fft xy" is "fft" on a 2D image.
  const Run_result back = runner.run("ifft", r.images);
  ASSERT_FALSE(back.is_error) << back.error;
  EXPECT_TRUE(same_values(back.images[0], std::vector<double>(re.data, re.data + re.size()), 1e-4));
  EXPECT_TRUE(same_values(back.images[1], std::vector<double>(im.data, im.data + im.size()), 1e-4));
  EXPECT_TRUE(contains(back.console, "Compute inverse fourier transform of images [0,1] with complex pair ([0],[1]).")) << back.console;
  const Run_result xy = runner.run("fft xy", list_of({re, im}));
  ASSERT_FALSE(xy.is_error) << xy.error;
  EXPECT_TRUE(same_values(xy.images[0], want_re, 1e-3));
  EXPECT_TRUE(contains(xy.console, "along the 'xy'-axes with complex pair ([0],[1]).")) << xy.console;
}

TEST(FourierCommands, LoneImageAndAxes) {
  Runner runner;
  const Fimage a = pattern(4, 2, 0.3), b = pattern(4, 2, 0.9), c = pattern(4, 2, 1.7);
  // Three images: a pair and a lone image, whose imaginary part is inserted
  // after it.
  Run_result r = runner.run("fft x", list_of({a, b, c}), letters(3));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "C", "C~"}));
  std::vector<double> want_re, want_im;
  dft(a, b, true, false, want_re, want_im);
  EXPECT_TRUE(same_values(r.images[0], want_re, 1e-4));
  EXPECT_TRUE(same_values(r.images[1], want_im, 1e-4));
  dft(c, Fimage(), true, false, want_re, want_im);
  EXPECT_TRUE(same_values(r.images[2], want_re, 1e-4));
  EXPECT_TRUE(same_values(r.images[3], want_im, 1e-4));
  EXPECT_TRUE(contains(r.console, "Compute fourier transform of images [0,1,2] along the 'x'-axis with complex pairs "
                                  "([0],[1]), ([2],0)."))
      << r.console;
  // "c" is no axis: the transform runs over all axes and "c" runs next.
  r = runner.run("fft[0] c", list_of({a}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2U);
  dft(a, Fimage(), true, true, want_re, want_im);
  EXPECT_TRUE(same_values(r.images[0], want_re, 1e-4));
  EXPECT_TRUE(same_values(r.images[1], want_im, 1e-4));
  EXPECT_TRUE(contains(r.console, "with complex pair ([0],0).")) << r.console;
  EXPECT_TRUE(contains(r.console, "Cut images [0,1] in interactive mode")) << r.console;
  // '+' keeps the image and appends both parts with the copy mark.
  r = runner.run("+fft y", list_of({a}), letters(1));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(values_of(r.images[0]), values_of(a));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "A~", "A~"}));
  dft(a, Fimage(), false, true, want_re, want_im);
  EXPECT_TRUE(same_values(r.images[1], want_re, 1e-4));
  EXPECT_TRUE(same_values(r.images[2], want_im, 1e-4));
  r = runner.run("+fft", list_of({a, b}), letters(2));
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B", "A~", "A~"}));
}

TEST(FourierCommands, EmptySelectionAndErrors) {
  Runner runner;
  const Fimage odd = pattern(6, 1, 0.5), imaginary = pattern(6, 1, 0.8);
  Run_result r = runner.run("fft[]", list_of({odd}));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Compute fourier transform of image [] with complex pair ().")) << r.console;
  EXPECT_EQ(values_of(r.images[0]), values_of(odd));
  // A failing transform leaves the pair and the lone image as they were.
  for (const char* line : {"fft", "fft[0]", "ifft x"}) {
    r = runner.run(line, list_of({odd, imaginary}));
    EXPECT_TRUE(r.is_error) << line;
    EXPECT_TRUE(contains(r.error, "have non 2^N dimension along the X-axis.")) << r.error;
    ASSERT_EQ(r.images.width, 2U) << line;
    EXPECT_EQ(values_of(r.images[0]), values_of(odd));
    EXPECT_EQ(values_of(r.images[1]), values_of(imaginary));
  }
  // With several axes, a refused axis after a valid one still leaves the
  // pair as it was; the message names the axis.
  const Fimage tall = pattern(8, 6, 0.4), tall_im = pattern(8, 6, 0.6);
  struct Case {
    const char* line;
    Fimage re, im;
    const char* axis;
  };
  Fimage deep(4, 4, 3, 1, 1.0f);
  const Case cases[] = {{"fft xy", tall, tall_im, "Y"}, {"ifft x", odd, imaginary, "X"},
                        {"fft", tall, tall_im, "Y"},    {"fft xz", deep, deep, "Z"}};
  for (const Case& t : cases) {
    r = runner.run(t.line, list_of({t.re, t.im}));
    EXPECT_TRUE(contains(r.error, std::string("Command '") + (t.line[0] == 'i' ? "ifft" : "fft") +
                                      "': ")) << r.error;
    EXPECT_TRUE(contains(r.error, std::string("have non 2^N dimension along the ") + t.axis + "-axis.")) << r.error;
    ASSERT_EQ(r.images.width, 2U) << t.line;
    EXPECT_EQ(values_of(r.images[0]), values_of(t.re)) << t.line;
    EXPECT_EQ(values_of(r.images[1]), values_of(t.im)) << t.line;
  }
  r = runner.run("fft[0]", list_of({Fimage()}));
  EXPECT_TRUE(contains(r.error, "Command 'fft': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "Empty specified real part.")) << r.error;
  EXPECT_EQ(r.images.width, 1U);
}

}  // namespace
