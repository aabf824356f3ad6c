// Gaussian spots, Mandelbrot and Julia sets, and plasma fractals, against
// double-precision references and the library's generator sequence.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/random.h"

using namespace kelm_library;

namespace {

// The generator's sequence, stepped here.
struct Lcg {
  std::uint64_t state;
  explicit Lcg(std::uint64_t seed) : state(seed) {}
  // The whole 64-bit state is kept, wrapping on overflow, and its low 24 bits are returned. Seed 1
  // gives 1103527590, whose low 24 bits are 13008550. The plasma tests compare this with
  // kelm::_rand, so the constants and the mask must stay equal to the library's.
  unsigned int next() {
    state = state * 1103515245ULL + 12345ULL;
    return static_cast<unsigned int>(state & 0xFFFFFF);
  }
};

// Escape count of a point, or 0 for an inside point.
std::uint64_t escape(double zr, double zi, double cr, double ci, unsigned int iteration_max, double& m) {
  // The point is tested before it is stepped, so a start already outside the radius counts 1: z =
  // 3 returns 1 with m = 9. m keeps the last squared modulus for the smoothing formula; with
  // iteration_max 0 it is not written, so callers set it first.
  for (std::uint64_t n = 1; n <= iteration_max; ++n) {
    m = zr * zr + zi * zi;
    // A NaN compares false with 4, so it needs its own test to count as escaped.
    if (m > 4 || std::isnan(m)) return n;
    // zi must be computed from the old zr, so the new real part waits in t.
    const double t = zr * zr - zi * zi + cr;
    zi = 2 * zr * zi + ci;
    zr = t;
  }
  return 0;
}

std::atomic<bool> stop_flag(false);
// The library takes a function that returns the flag's address, so the flag lives at namespace
// scope where a plain function can reach it.
std::atomic<bool>* stop_reader() { return &stop_flag; }

}  // namespace

TEST(Gaussian, IdentityTensor) {
  Kelm<float> img(9, 7, 2, 2, -1.0f);
  const float color[2] = { 1, 3 };
  img.draw_gaussian(4, 3, Kelm<float>(2, 2, 1, 1, { 1, 0, 0, 1 }), color, 1);
  EXPECT_EQ(img(4, 3, 0, 0), 1.0f);
  for (unsigned int y = 0; y < 7; ++y)
    for (unsigned int x = 0; x < 9; ++x) {
      // With the identity tensor the exponent is minus half the squared distance: one pixel from
      // the centre gives exp(-0.5), about 0.607, and three times that in the second channel. The
      // tiny absolute term in the tolerances covers values near zero.
      const double g = std::exp(-((x - 4.0) * (x - 4.0) + (y - 3.0) * (y - 3.0)) / 2);
      EXPECT_NEAR(img(x, y, 0, 0), g, 1e-6 * g + 1e-30);
      EXPECT_NEAR(img(x, y, 0, 1), 3 * g, 3e-6 * g + 1e-30);
      EXPECT_EQ(img(x, y, 1, 0), -1.0f);  // other slices keep their values
    }
}

TEST(Gaussian, CrossTermFromOneEntryAndOpacity) {
  // T = [2 1; 0 1]: M = -(T^-1)^2 / 2 = [-0.125 0.375; 0 -0.5]; b = 0.75.
  Kelm<float> img(5, 5, 1, 1, 10.0f);
  const float color = 2;
  img.draw_gaussian(2, 2, Kelm<float>(2, 2, 1, 1, { 2, 1, 0, 1 }), &color, 0.5f);
  for (unsigned int y = 0; y < 5; ++y)
    for (unsigned int x = 0; x < 5; ++x) {
      // The cross term is twice the single entry 0.375, not the sum of both off-diagonal entries,
      // which would give 0.375. At (3, 3) the exponent is 0.75 - 0.125 - 0.5 = 0.125, so g is
      // about 1.133 and the pixel 5 + 1.133.
      const double dx = x - 2.0, dy = y - 2.0, g = std::exp(0.75 * dx * dy - 0.125 * dx * dx - 0.5 * dy * dy);
      EXPECT_NEAR(img(x, y), 10 * 0.5 + 2 * g * 0.5, 1e-5) << x << "," << y;
    }
}

TEST(Gaussian, ChecksAndScalarDivision) {
  Kelm<float> empty;
  // An empty image returns before the arguments are tested, so neither the wrong tensor nor the
  // null colour throws.
  EXPECT_NO_THROW(empty.draw_gaussian(0, 0, Kelm<float>(3, 1, 1, 1, 0.0f), nullptr, 1));
  Kelm<float> img(3, 3, 1, 1, 0.0f);
  const Kelm<float> bad(3, 1, 1, 1, 0.0f);
  try {
    // Both the tensor and the colour are wrong here, so the message tells which is tested first.
    img.draw_gaussian(0, 0, bad, nullptr, 1);  // the tensor is tested first
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[instance(3,3,1,1,%p,non-shared)] Kelm<float>::draw_gaussian(): Specified tensor "
                  "(3,1,1,1,%p) is not a 2x2 matrix.",
                  static_cast<void*>(img.data), static_cast<const void*>(bad.data));
    EXPECT_STREQ(e.what(), expected);
  }
  EXPECT_THROW(img.draw_gaussian(0, 0, Kelm<float>(2, 2, 1, 1, { 1, 0, 0, 1 }), nullptr, 1), KelmArgumentException);
  // Dividing by a double gives a double image, but 0.1 was rounded to float when stored, so the
  // expected value starts from 0.1f.
  const Kelm<double> q = Kelm<float>(3, 1, 1, 1, { 1, -3, 0.1 }) / -2.0;
  EXPECT_EQ(q[0], -0.5);
  EXPECT_EQ(q[1], 1.5);
  EXPECT_EQ(q[2], static_cast<double>(0.1f) / -2.0);
}

TEST(Mandelbrot, CountsAgainstReference) {
  const unsigned int W = 24, H = 16, imax = 30;
  for (bool julia : { false, true }) {
    Kelm<float> img(W, H, 1, 1, -7.0f);
    img.draw_mandelbrot(0, 0, W - 1, H - 1, Kelm<float>(), 1, -2.2, -1.3, 1.0, 1.5, imax, false, julia, 0.28, 0.01);
    for (unsigned int q = 0; q < H; ++q)
      for (unsigned int p = 0; p < W; ++p) {
        // The step is the window divided by W, not W - 1, so the right edge is never reached:
        // column 12 of 24 gives 12 * 3.2 / 24 - 2.2 = -0.6.
        const double x = p * (1.0 + 2.2) / W - 2.2, y = q * (1.5 + 1.3) / H - 1.3;
        double m = 0;
        // The two pairs swap roles: for Julia the pixel is the starting z and (0.28, 0.01) the
        // constant; for Mandelbrot the pixel is the constant. With an empty palette the image
        // receives the count itself.
        const std::uint64_t n = julia ? escape(x, y, 0.28, 0.01, imax, m) : escape(0.28, 0.01, x, y, imax, m);
        ASSERT_EQ(img(p, q), static_cast<float>(n)) << p << "," << q << " julia " << julia;
      }
  }
}

TEST(Mandelbrot, PaletteSmoothingAndRectangle) {
  const unsigned int W = 20, H = 12, imax = 40;
  // Three entries of two channels: counts above 2 take the last one.
  const Kelm<float> palette(3, 1, 1, 2, { 5, 6, 7, 50, 60, 70 });
  Kelm<float> img(W, H, 1, 2, 0.0f);
  img.draw_mandelbrot(0, 0, W - 1, H - 1, palette, 0.5f, -2, -1.5, 1, 1.5, imax, false, false, 0, 0);
  Kelm<float> smooth(W, H, 1, 1, 0.0f);
  smooth.draw_mandelbrot(0, 0, W - 1, H - 1, Kelm<float>(), 1, -2, -1.5, 1, 1.5, imax, true, false, 0, 0);
  for (unsigned int q = 0; q < H; ++q)
    for (unsigned int p = 0; p < W; ++p) {
      double m = 0;
      const std::uint64_t n = escape(0, 0, p * 3.0 / W - 2, q * 3.0 / H - 1.5, imax, m);
      // Inside points take entry 0, a count of 1 entry 1, higher counts entry 2. A count of 1 thus
      // gives 6 and 60, halved by the opacity over zeros to 3 and 30.
      const unsigned int k = n == 0 ? 0 : n < 2 ? static_cast<unsigned int>(n) : 2;
      EXPECT_EQ(img(p, q, 0, 0), 0.5f * palette(k, 0, 0, 0)) << p << "," << q;
      EXPECT_EQ(img(p, q, 0, 1), 0.5f * palette(k, 0, 0, 1)) << p << "," << q;
      // This is n + 1 - log2(ln m). An escaped m exceeds 4, so ln m is above 1 and the outer
      // logarithm is defined; n = 3 with m = 16 gives about 2.53.
      const double nu = n ? std::log(std::log(m)) / -std::log(2.0) + (n + 1) : 0;
      EXPECT_NEAR(smooth(p, q), nu, 1e-5 * (1 + nu)) << p << "," << q;
    }
  // The window maps the whole image whatever the rectangle; corners are
  // clamped, not reordered.
  Kelm<float> part(W, H, 1, 1, -1.0f), whole(W, H, 1, 1, -1.0f);
  whole.draw_mandelbrot(-10, -10, 10000, 10000, Kelm<float>(), 1, -2, -1.5, 1, 1.5, imax, false, false, 0, 0);
  part.draw_mandelbrot(3, 2, 9, 7, Kelm<float>(), 1, -2, -1.5, 1, 1.5, imax, false, false, 0, 0);
  for (unsigned int q = 0; q < H; ++q)
    for (unsigned int p = 0; p < W; ++p) {
      EXPECT_NE(whole(p, q), -1.0f);
      // Both corners belong to the rectangle, and inside it the values equal those of the full
      // drawing at the same pixel.
      EXPECT_EQ(part(p, q), p >= 3 && p <= 9 && q >= 2 && q <= 7 ? whole(p, q) : -1.0f);
    }
  Kelm<float> none(W, H, 1, 1, -1.0f);
  none.draw_mandelbrot(5, 0, 2, 9, Kelm<float>(), 1, -2, -1.5, 1, 1.5, imax, false, false, 0, 0);
  for (float v : none) EXPECT_EQ(v, -1.0f);
  // iteration_max 0: everything inside.
  Kelm<float> inside(W, H, 1, 2, -1.0f);
  // Smoothing is requested too, yet with no iterations the points take palette entry 0, 5 and 50.
  inside.draw_mandelbrot(0, 0, W - 1, H - 1, palette, 1, -2, -1.5, 1, 1.5, 0, true, false, 0, 0);
  for (unsigned int i = 0; i < W * H; ++i) {
    EXPECT_EQ(inside[i], 5.0f);
    EXPECT_EQ(inside[W * H + i], 50.0f);
  }
  // The whole-image form leaves this image alone.
  const Kelm<float> copy = none.get_draw_mandelbrot(Kelm<float>(), 1, -2, -1.5, 1, 1.5, imax, false, false, 0, 0);
  for (uint64 i = 0; i < copy.size(); ++i) EXPECT_EQ(copy[i], whole[i]);
  EXPECT_EQ(none[0], -1.0f);
}

TEST(Mandelbrot, ColormapChannelsAndAbort) {
  Kelm<float> img(4, 4, 1, 3, 0.0f);
  // A one-channel palette does not fit three channels and throws; an empty palette is accepted,
  // and an empty image returns before this check.
  EXPECT_THROW(img.draw_mandelbrot(0, 0, 3, 3, Kelm<float>(3, 1, 1, 1, 1.0f), 1, -2, -2, 2, 2, 10, false, false, 0, 0),
               KelmArgumentException);
  EXPECT_NO_THROW(img.draw_mandelbrot(0, 0, 3, 3, Kelm<float>(), 1, -2, -2, 2, 2, 10, false, false, 0, 0));
  Kelm<float> empty;
  EXPECT_NO_THROW(empty.draw_mandelbrot(0, 0, 3, 3, Kelm<float>(3, 1, 1, 1, 1.0f), 1, -2, -2, 2, 2, 10, false,
                                        false, 0, 0));
  // The current run's abort flag stops the drawing at the next row.
  Kelm<float> target(8, 8, 1, 1, -1.0f);
  stop_flag = true;
  kelm::set_abort_flag_reader(stop_reader);
  EXPECT_THROW(target.draw_mandelbrot(0, 0, 7, 7, Kelm<float>(), 1, -2, -2, 2, 2, 1000, false, false, 0, 0),
               KelmAbortException);
  EXPECT_THROW(target.draw_plasma(1, 0, 3), KelmAbortException);
  // The reader and flag are process-wide, so they are reset here to keep later drawings from
  // aborting.
  kelm::set_abort_flag_reader(nullptr);
  stop_flag = false;
  // The flag was set before both calls, so neither may have written a pixel.
  for (float v : target) EXPECT_EQ(v, -1.0f);
}

TEST(Plasma, OnePixelTakesFourDraws) {
  Kelm<float> img(1, 1, 1, 1, 3.0f);
  kelm::_rand(1234, true);
  img.draw_plasma(2, 1, 1);  // one level: delta 2, amplitude 2*2 + 1
  Lcg g(1234);
  double v = 3;
  for (int i = 0; i < 4; ++i) {
    const double u = g.next() / 16777215.0;
    // The noise spans -5 to 5, since u runs from 0 to 1 inclusive. The sum is rounded to float
    // after each draw because the image stores floats between passes; rounding once at the end
    // could differ.
    v = static_cast<float>(static_cast<double>(static_cast<float>(v)) + 5 * ((u + u) - 1));
  }
  EXPECT_EQ(img[0], static_cast<float>(v));
  EXPECT_EQ(kelm::_rand(0, false), g.next());  // no further draw
}

TEST(Plasma, DrawCountsPlanesAndRepeatability) {
  // Scale 0 and 31 or more draw nothing.
  for (unsigned int scale : { 0u, 31u, 40u }) {
    Kelm<float> img(5, 5, 1, 1, 1.0f);
    kelm::_rand(7, true);
    img.draw_plasma(1, 1, scale);
    for (float v : img) EXPECT_EQ(v, 1.0f);
    // The next number is still the first one after seed 7, so nothing was drawn from the
    // generator.
    EXPECT_EQ(kelm::_rand(0, false), Lcg(7).next());
  }
  // One level consumes ceil(h/d)ceil(w/d) + ceil((h+f)/d)ceil(w/d) +
  // ceil(h/d)ceil((w+f)/d) + ceil((h+f)/d)ceil((w+f)/d) draws (f = d/2).
  const unsigned int w = 13, h = 6;
  Kelm<float> img(w, h, 1, 1, 0.0f);
  kelm::_rand(99, true);
  img.draw_plasma(1, 0.5f, 3);
  std::uint64_t draws = 0;
  // Scale 3 starts at d = 8 and halves down to 2. For 13 x 6 the levels take 15, 32 and 98 draws,
  // 145 in total; at d = 8 that is 1*2 + 2*2 + 1*3 + 2*3.
  for (unsigned int d = 8; d > 1; d /= 2) {
    const unsigned int f = d / 2;
    auto up = [d](unsigned int n) { return (n + d - 1) / d; };
    draws += up(h) * up(w) + up(h + f) * up(w) + up(h) * up(w + f) + up(h + f) * up(w + f);
  }
  Lcg g(99);
  for (std::uint64_t i = 0; i < draws; ++i) g.next();
  EXPECT_EQ(kelm::_rand(0, false), g.next());
  // Same seed and image, same result; planes in the order channel, slice,
  // each from the state the previous plane left.
  Kelm<float> multi(6, 5, 3, 2);
  for (uint64 i = 0; i < multi.size(); ++i) multi[i] = static_cast<float>(i % 7);
  Kelm<float> again(multi, false);
  kelm::_rand(5, true);
  multi.draw_plasma(0.5f, 0.25f, 2);
  kelm::_rand(5, true);
  again.draw_plasma(0.5f, 0.25f, 2);
  // Seeded once, outside the loops: each single-plane drawing must continue from the state the one
  // before left, so the loops must run channel first, then slice.
  kelm::_rand(5, true);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int z = 0; z < 3; ++z) {
      Kelm<float> plane(6, 5, 1, 1);
      for (unsigned int y = 0; y < 5; ++y)
        for (unsigned int x = 0; x < 6; ++x) plane(x, y) = again(x, y, z, c);
      Kelm<float> initial(6, 5, 1, 1);
      // Rebuilds the plane's starting values with the same index % 7 rule that filled multi, as
      // both copies have been drawn over by now.
      for (unsigned int y = 0; y < 5; ++y)
        for (unsigned int x = 0; x < 6; ++x) initial(x, y) = static_cast<float>(again.offset(x, y, z, c) % 7);
      initial.draw_plasma(0.5f, 0.25f, 2);
      for (unsigned int y = 0; y < 5; ++y)
        for (unsigned int x = 0; x < 6; ++x) {
          ASSERT_EQ(initial(x, y), multi(x, y, z, c)) << c << " " << z;
          ASSERT_EQ(plane(x, y), multi(x, y, z, c));
        }
    }
  // With no noise a constant image stays constant.
  Kelm<float> flat(9, 7, 1, 1, 4.5f);
  // Averages of equal values of 4.5 are exact in float, so exact equality can be asked for.
  flat.draw_plasma(0, 0, 4);
  for (float v : flat) EXPECT_EQ(v, 4.5f);
}
