// Fast Fourier transform: known rows, round trips, the axes and their
// order, a direct double-precision transform as reference, the list forms
// and the failures (which leave the images as they were).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

// The vector is a parameter that ends with the call, so the image must hold pixels of its own; the
// last argument, false, asks for an unshared image.
Kelm<float> row(std::vector<float> v) { return Kelm<float>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false); }
std::vector<float> values(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

// ASSERT_EQ leaves only this helper, not the calling test. It keeps the loop from reading past a
// shorter image, and the caller then goes on with its next check.
void expect_near(const Kelm<float>& img, const std::vector<double>& expected, double tolerance, const char* what) {
  ASSERT_EQ(img.size(), expected.size()) << what;
  for (unsigned int k = 0; k < expected.size(); ++k) EXPECT_NEAR(img[k], expected[k], tolerance) << what << " at " << k;
}

// The transform of one line by the definition, in double.
void direct(const std::vector<double>& re, const std::vector<double>& im, bool invert, std::vector<double>& ore,
            std::vector<double>& oim) {
  // A plain n * n sum, slow but simple enough to serve as the reference. The outputs are cleared
  // before the inputs are read, so they must be different vectors from re and im.
  const std::size_t n = re.size();
  ore.assign(n, 0);
  oim.assign(n, 0);
  const double s = invert ? 1 : -1;
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = 0; j < n; ++j) {
      // Taking k * j modulo n keeps the angle within one turn, which limits the rounding error of
      // large products. With n = 4 and k = j = 3, 9 % 4 = 1 gives a quarter turn instead of two
      // and a quarter.
      const double a = s * 2 * M_PI * static_cast<double>(k * j % n) / static_cast<double>(n);
      // Real and imaginary parts of (re + i im) * (cos a + i sin a), summed over the line.
      ore[k] += re[j] * std::cos(a) - im[j] * std::sin(a);
      oim[k] += re[j] * std::sin(a) + im[j] * std::cos(a);
    }
  // Only the inverse is scaled, so a forward transform followed by an inverse gives back the
  // input.
  if (invert)
    for (std::size_t k = 0; k < n; ++k) {
      ore[k] /= static_cast<double>(n);
      oim[k] /= static_cast<double>(n);
    }
}

// Axis 0 selects the overload that transforms all axes. The result is the exception's text, or an
// empty string when nothing was thrown. Both images go in by reference so that the caller can
// check what a failure left in them.
std::string fft_error(Kelm<float>& re, Kelm<float>& im, char axis) {
  try {
    if (axis) Kelm<float>::FFT(re, im, axis, false);
    else Kelm<float>::FFT(re, im, false);
  } catch (const KelmException& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(FFT, KnownRows) {
  // The imaginary part starts empty. It stands for zeros, and the transform gives it the size of
  // the real part, as the four zeros expected below show.
  Kelm<float> re = row({1, 0, 0, 0}), im;
  Kelm<float>::FFT(re, im, 'x', false);
  EXPECT_EQ(values(re), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(values(im), (std::vector<float>{0, 0, 0, 0}));
  // Four equal values hold only the constant term: their sum 4 comes first, unscaled, and the rest
  // cancel. The upper-case axis letter must work like the lower-case one.
  re = row({1, 1, 1, 1});
  im.assign();
  Kelm<float>::FFT(re, im, 'X', false);
  EXPECT_EQ(values(re), (std::vector<float>{4, 0, 0, 0}));
  // The forward sign is negative.
  re = row({0, 1, 0, 0});
  // A single 1 at index 1 gives exp(-2 pi i k / 4) for k = 0 to 3, that is 1, -i, -1, i. A
  // positive sign would swap the -1 and 1 of the imaginary row.
  im.assign();
  Kelm<float>::FFT(re, im, 'x', false);
  expect_near(re, {1, 0, -1, 0}, 1e-6, "real");
  expect_near(im, {0, -1, 0, 1}, 1e-6, "imaginary");
  // The inverse divides by the length.
  re = row({4, 0, 0, 0});
  im = row({0, 0, 0, 0});
  Kelm<float>::FFT(re, im, 'x', true);
  EXPECT_EQ(values(re), (std::vector<float>{1, 1, 1, 1}));
  // A length of 1 is accepted and changes nothing.
  Kelm<float> one(1, 3, 1, 1, { 2, 3, 4 }), none;
  // The image is 1 wide and 3 high, so along x there are three lines of one value. The empty
  // imaginary part still grows to three zeros.
  Kelm<float>::FFT(one, none, 'x', true);
  EXPECT_EQ(values(one), (std::vector<float>{2, 3, 4}));
  EXPECT_EQ(values(none), (std::vector<float>{0, 0, 0}));
}

TEST(FFT, EveryAxisMatchesTheDefinition) {
  // A fixed seed makes a failure repeat with the same values.
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> dist(-1, 1);
  // Sizes that exercise the strips (width above 64) and batches of rows.
  const unsigned int W = 80, H = 8, D = 4, S = 2;
  Kelm<float> re0(W, H, D, S), im0(W, H, D, S);
  for (float& v : re0) v = dist(gen);
  for (float& v : im0) v = dist(gen);
  // Along x needs a power of two: the first 64 columns.
  const struct { char axis; unsigned int w; } cases[] = { { 'x', 64 }, { 'y', W }, { 'z', W } };
  for (const auto& c : cases)
    for (const bool invert : { false, true }) {
      // The upper crop bounds are inclusive, hence the - 1 on each size.
      Kelm<float> re = re0.get_crop(0, 0, 0, 0, c.w - 1, H - 1, D - 1, S - 1),
                  im = im0.get_crop(0, 0, 0, 0, c.w - 1, H - 1, D - 1, S - 1);
      // The transform works in place, so these copies keep the input for the reference.
      const Kelm<float> sre(re), sim(im);
      Kelm<float>::FFT(re, im, c.axis, invert);
      // n is the length along the tested axis; a and b walk the other two. For x they are z and y,
      // for y they are z and x, for z they are y and x.
      const unsigned int n = c.axis == 'x' ? c.w : c.axis == 'y' ? H : D;
      for (unsigned int s = 0; s < S; ++s)
        for (unsigned int a = 0; a < (c.axis == 'z' ? H : D); ++a)
          for (unsigned int b = 0; b < (c.axis == 'x' ? H : c.w); ++b) {
            std::vector<double> lr(n), li(n), orr, oi;
            // Maps sample k of the current line to its place in the buffer. The input and the
            // result have the same shape, so one mapping serves both.
            const auto at = [&](unsigned int k) {
              return c.axis == 'x' ? sre.offset(k, b, a, s) : c.axis == 'y' ? sre.offset(b, k, a, s)
                                                                             : sre.offset(b, a, k, s);
            };
            for (unsigned int k = 0; k < n; ++k) {
              lr[k] = sre[at(k)];
              li[k] = sim[at(k)];
            }
            direct(lr, li, invert, orr, oi);
            for (unsigned int k = 0; k < n; ++k) {
              // The tolerance grows with the line length because a forward sum of n values can
              // grow with n: 1.28e-3 for n = 64, 8e-5 for n = 4.
              ASSERT_NEAR(re[at(k)], orr[k], 2e-5 * n) << c.axis << " invert " << invert;
              ASSERT_NEAR(im[at(k)], oi[k], 2e-5 * n) << c.axis << " invert " << invert;
            }
          }
    }
}

TEST(FFT, RoundTripAndAllAxes) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> dist(-10, 10);
  // Each of the three sizes is a power of two, which the all-axes form requires of every axis it
  // transforms.
  Kelm<float> re(32, 16, 4, 1), im(32, 16, 4, 1);
  for (float& v : re) v = dist(gen);
  for (float& v : im) v = dist(gen);
  const Kelm<float> sre(re), sim(im);
  Kelm<float>::FFT(re, im, false);
  Kelm<float>::FFT(re, im, true);
  for (unsigned int k = 0; k < re.size(); ++k) {
    ASSERT_NEAR(re[k], sre[k], 1e-4);
    ASSERT_NEAR(im[k], sim[k], 1e-4);
  }
  // The all-axes form is z, then y, then x, each with its own scaling.
  Kelm<float> a(sre), b(sim), c(sre), d(sim);
  Kelm<float>::FFT(a, b, true);
  Kelm<float>::FFT(c, d, 'z', true);
  Kelm<float>::FFT(c, d, 'y', true);
  Kelm<float>::FFT(c, d, 'x', true);
  // Exact comparison is deliberate: another axis order would agree mathematically but could round
  // differently in the last bits, so equality ties the all-axes form to this order.
  EXPECT_EQ(values(a), values(c));
  EXPECT_EQ(values(b), values(d));
  // A 4 x 4 image: y then x, z skipped; the DC term is the sum.
  Kelm<float> f(4, 4, 1, 1, 1.0f), g;
  Kelm<float>::FFT(f, g, false);
  // Sixteen ones add up to 16 with no scaling in the forward direction. The sums and differences
  // are small integers, which float holds exactly, so no tolerance is needed.
  EXPECT_EQ(f[0], 16.0f);
  for (unsigned int k = 1; k < 16; ++k) EXPECT_EQ(f[k], 0.0f) << k;
}

TEST(FFT, FailuresLeaveTheImagesAsTheyWere) {
  kelm_test::Message_capture quiet(0);
  Kelm<float> re(6, 2, 1, 1, 1.0f), im;
  EXPECT_EQ(fft_error(re, im, 'x'), "KelmList<float>::FFT(): Specified real and imaginary parts (6,2,1,1) have non "
                                    "2^N dimension along the X-axis.");
  // A successful transform would have given im six by two zeros. Finding it still empty shows that
  // the length is checked before the imaginary part is allocated.
  EXPECT_TRUE(im.is_empty());
  EXPECT_EQ(values(re), std::vector<float>(12, 1.0f));
  Kelm<float> tall(2, 3, 1, 1, 1.0f), tall_im(2, 3, 1, 1, 2.0f);
  EXPECT_EQ(fft_error(tall, tall_im, 'y'), "KelmList<float>::FFT(): Specified real and imaginary parts (2,3,1,1) "
                                           "have non 2^N dimension along the Y-axis.");
  Kelm<float> deep(2, 2, 5, 1, 1.0f), deep_im;
  EXPECT_EQ(fft_error(deep, deep_im, 'z'), "KelmList<float>::FFT(): Specified real and imaginary parts (2,2,5,1) "
                                           "have non 2^N dimension along the Z-axis.");
  // All axes: a valid depth and an invalid height change nothing.
  Kelm<float> mixed(4, 3, 2, 1, 1.0f), mixed_im;
  // Depth 2 is valid and z comes first, so checking each axis just before its pass would already
  // have turned the ones into 2s and 0s. All lengths must be checked before the first pass.
  EXPECT_EQ(fft_error(mixed, mixed_im, 0), "KelmList<float>::FFT(): Specified real and imaginary parts (4,3,2,1) "
                                           "have non 2^N dimension along the Y-axis.");
  EXPECT_EQ(values(mixed), std::vector<float>(24, 1.0f));
  EXPECT_TRUE(mixed_im.is_empty());
  // Axis letters.
  EXPECT_EQ(fft_error(tall, tall_im, 'c'), "KelmList<float>::FFT(): Invalid specified axis 'c' for real and "
                                           "imaginary parts (2,3,1,1) (should be { x | y | z }).");
  // The upper-case letter passes the axis check, so the complaint is about the height of 3.
  // Position 0 means that the message starts with this text.
  EXPECT_EQ(fft_error(tall, tall_im, 'Y').find("KelmList<float>::FFT(): Specified"), 0u);
  // Empty and mismatched parts.
  Kelm<float> empty, other(2, 2, 1, 1, 0.0f);
  EXPECT_EQ(fft_error(empty, im, 'x'), "Kelm<float>::FFT(): Specified real part is empty.");
  EXPECT_EQ(fft_error(empty, im, 0), "KelmList<float>::FFT(): Empty specified real part.");
  char expected[512];
  // The message contains the addresses of both buffers, so the expected text has to be built at
  // run time.
  std::snprintf(expected, sizeof(expected),
                "Kelm<float>::FFT(): Specified real part (2,3,1,1,%p) and imaginary part (2,2,1,1,%p) have different "
                "dimensions.",
                static_cast<void*>(tall.data), static_cast<void*>(other.data));
  EXPECT_EQ(fft_error(tall, other, 'x'), expected);
  // Skipping the four characters of "Kelm" and putting "KelmList" in front gives the all-axes
  // message, which differs only in its prefix.
  EXPECT_EQ(fft_error(tall, other, 0), std::string("KelmList") + (expected + 4));
  EXPECT_EQ(values(tall), std::vector<float>(6, 1.0f));
  EXPECT_EQ(values(other), std::vector<float>(4, 0.0f));
}

TEST(FFT, ListForms) {
  KelmList<float> one;
  one.insert(row({1, 0, 0, 0}));
  // A list of one image is taken as a real part alone; the transform adds the imaginary part as a
  // second image.
  one.FFT('x', false);
  ASSERT_EQ(one.width, 2u);
  EXPECT_EQ(values(one[0]), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(values(one[1]), (std::vector<float>{0, 0, 0, 0}));
  one.FFT(true);
  EXPECT_EQ(values(one[0]), (std::vector<float>{1, 0, 0, 0}));
  // More than two images: a warning, the first two transformed.
  KelmList<float> three;
  three.insert(row({1, 1}));
  three.insert(row({0, 0}));
  three.insert(row({5, 5}));
  {
    // The inner block ends this capture before the one named quiet begins, so the two never
    // overlap.
    kelm_test::Message_capture messages(1);
    three.FFT('x', false);
    char expected[256];
    std::snprintf(expected, sizeof(expected), "KelmList<float>::FFT(): Instance has more than 2 images");
    EXPECT_NE(messages.text().find(expected), std::string::npos) << messages.text();
    EXPECT_NE(messages.text().find("[instance(3,"), std::string::npos);
  }
  // (1, 1) with a zero imaginary part gives 1 + 1 = 2 and 1 - 1 = 0; the third image keeps its
  // values.
  EXPECT_EQ(values(three[0]), (std::vector<float>{2, 0}));
  EXPECT_EQ(values(three[2]), (std::vector<float>{5, 5}));
  // A failing transform of one image leaves the list of one image.
  kelm_test::Message_capture quiet(0);
  KelmList<float> bad;
  bad.insert(row({1, 2, 3}));
  // Three values are not a power of two. The width check that follows makes sure no imaginary
  // image stays behind in the list after the throw.
  EXPECT_THROW(bad.FFT('x', false), KelmInstanceException);
  EXPECT_EQ(bad.width, 1u);
  KelmList<float> empty;
  // An empty list is not an error here, unlike an empty real part given to the two-image form.
  EXPECT_EQ(empty.FFT(false).width, 0u);
}
