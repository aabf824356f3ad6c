// The vector kernels of the line filters, the correlation, the kernel
// morphology and the patch averaging, in each processor form, against
// digests of the results of the kernels as they were before the vector code
// moved to the library's vector layer. The images hold signed zeros,
// subnormals, the ends of the float range, infinities and NaN (several
// payloads), and sizes that leave partial vectors and groups; and small
// correlations and kernel morphologies against their definitions, pixel by
// pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;
using vector_forms_test::fixture;

namespace {

// Odd sizes along every axis: lines along x in partial transposed groups,
// along y, z and c in wide groups with a remainder.
Kelm<float> lines_image(std::uint32_t seed) { return fixture<float>(37, 23, 5, 3, seed); }
Kelm<float> wide_image(std::uint32_t seed) { return fixture<float>(301, 9, 2, 2, seed); }

void box_cases(digest& d) {
  for (const Kelm<float>& src : { lines_image(1), wide_image(2) })
    for (const char axis : { 'x', 'y', 'z', 'c' })
      for (const float size : { 2.5f, 7.0f })
        for (const int order : { 0, 1, 2 })
          for (const bool bc : { false, true }) {
            Kelm<float> img(src);
            img.boxfilter(size, order, axis, bc, order ? 1 : 2);
            d.add(img);
          }
}

void correlation_cases(digest& d) {
  const Kelm<float> src = fixture<float>(41, 19, 1, 2, 3), deep = fixture<float>(13, 11, 6, 1, 4);
  const Kelm<float> k3 = fixture<float>(3, 3, 1, 1, 5, -1, 1, 0, 0), k5 = fixture<float>(5, 4, 1, 2, 6, -1, 1, 0, 0),
                    k333 = fixture<float>(3, 3, 3, 1, 7, -1, 1, 0, 0);
  for (const bool bc : { false, true })
    for (const bool normalized : { false, true }) {
      d.add(src.get_correlate(k3, bc, normalized));
      d.add(src.get_convolve(k5, bc, normalized));
      d.add(deep.get_correlate(k333, bc, normalized));
    }
}

void morphology_box_cases(digest& d) {
  for (const Kelm<float>& src : { lines_image(8), wide_image(9) }) {
    Kelm<float> a(src), b(src);
    a.dilate(5, 3, 2);
    b.erode(4, 6, 3);
    d.add(a);
    d.add(b);
  }
}

void recursive_cases(digest& d) {
  for (const Kelm<float>& src : { lines_image(10), wide_image(11) })
    for (const char axis : { 'x', 'y', 'z', 'c' })
      for (const bool bc : { false, true }) {
        for (unsigned int order = 0; order <= 2; ++order) {
          Kelm<float> img(src);
          img.deriche(1.5f, order, axis, bc);
          d.add(img);
        }
        for (unsigned int order = 0; order <= 3; ++order) {
          Kelm<float> img(src);
          img.vanvliet(2.5f, order, axis, bc);
          d.add(img);
        }
      }
}

void morphology_kernel_cases(digest& d) {
  const Kelm<float> src = fixture<float>(43, 17, 1, 2, 12), deep = fixture<float>(12, 10, 5, 1, 13);
  Kelm<float> binary = fixture<float>(5, 3, 1, 1, 14, -1, 1, 0, 0), real = fixture<float>(4, 5, 1, 2, 15, -2, 2, 0, 0),
              cube = fixture<float>(3, 3, 3, 1, 16, -1, 1, 0, 0);
  for (float& v : binary) v = v > 0 ? 1.0f : 0.0f;
  for (const bool bc : { false, true }) {
    d.add(src.get_dilate(binary, bc, false));
    d.add(src.get_erode(binary, bc, false));
    d.add(src.get_dilate(real, bc, true));
    d.add(src.get_erode(real, bc, true));
    d.add(deep.get_dilate(cube, bc, true));
    d.add(deep.get_erode(cube, bc, false));
  }
}

// The fast mode (the normal one, whose weights are exp_negative's, is
// checked in each form against its pixel-by-pixel reference in
// test_patch_denoise.cpp).
void patch_cases(digest& d) {
  // Finite values only: one NaN would spread over every window it meets.
  const Kelm<float> flat = fixture<float>(30, 20, 1, 2, 17, 0, 50, 13, 0),
                    deep = fixture<float>(14, 12, 6, 1, 18, 0, 50, 13, 0);
  d.add(flat.get_blur_patch(4, 10, 3, 5, 0, true));
  d.add(flat.get_blur_patch(3, 15, 10, 4, 0, true));  // the double-precision form
  d.add(deep.get_blur_patch(3, 12, 2, 4, 0, true));
  d.add(deep.get_blur_patch(3, 12, 4, 3, 0, true));
}

}  // namespace

TEST(FilterVectorForms, ResultsMatchTheRecordedDigests) {
  vector_forms_test::check_recorded({
      { "box filter", 0x8d8b2b29730a213cULL, box_cases },
      { "correlation", 0x231345eb8eac2a90ULL, correlation_cases },
      { "box morphology", 0x236e0b5bd72c5f95ULL, morphology_box_cases },
      { "recursive filters", 0x324e723081c0d08fULL, recursive_cases },
      { "kernel morphology", 0xd277a5bbade97238ULL, morphology_kernel_cases },
      { "patch averaging", 0xc8251798376a6518ULL, patch_cases },
  });
}

namespace {

// Reads image channel c at (x, y) with zero (bc false) or nearest-edge
// borders.
float at(const Kelm<float>& img, int x, int y, unsigned int c, bool bc) {
  const int W = img.width, H = img.height;
  if (!bc && (x < 0 || y < 0 || x >= W || y >= H)) return 0;
  return img(std::min(std::max(x, 0), W - 1), std::min(std::max(y, 0), H - 1), 0, c % img.spectrum);
}

// Correlation by its definition: kernel index i meets the image at offset
// i - m1, m1 = k - floor(k / 2) - 1 taps before the centre; normalized, the
// sum over the square root of the product of the energies, 0 when that is 0.
Kelm<float> reference_correlate(const Kelm<float>& img, const Kelm<float>& k, bool bc, bool normalized) {
  const int m1x = k.width - k.width / 2 - 1, m1y = k.height - k.height / 2 - 1;
  Kelm<float> res(img.width, img.height, 1, std::max(img.spectrum, k.spectrum));
  for (unsigned int c = 0; c < res.spectrum; ++c) {
    // The kernel's energy: its Euclidean norm (in double) made a float, squared.
    double kk = 0;
    for (unsigned int j = 0; j < k.height; ++j)
      for (unsigned int i = 0; i < k.width; ++i) kk += double(k(i, j, 0, c % k.spectrum)) * k(i, j, 0, c % k.spectrum);
    const float norm = static_cast<float>(std::sqrt(kk)), ek = norm * norm;
    for (int y = 0; y < static_cast<int>(img.height); ++y)
      for (int x = 0; x < static_cast<int>(img.width); ++x) {
        float s = 0, ei = 0;
        for (int j = 0; j < static_cast<int>(k.height); ++j)
          for (int i = 0; i < static_cast<int>(k.width); ++i) {
            const float v = at(img, x + i - m1x, y + j - m1y, c, bc);
            s += k(i, j, 0, c % k.spectrum) * v;
            ei += v * v;
          }
        const float m = ei * ek;
        res(x, y, 0, c) = !normalized ? s : m != 0 ? s / std::sqrt(m) : 0.0f;
      }
  }
  return res;
}

// Kernel morphology by its definition: erosion is the minimum of I(p + q -
// m1) (minus K(q) in real mode) over the kernel positions q (those with K(q)
// not 0 in binary mode), dilation the maximum of I(p + m1 - q) (plus K(q)).
Kelm<float> reference_morphology(const Kelm<float>& img, const Kelm<float>& k, bool bc, bool is_real,
                                 bool is_dilation) {
  const int m1x = k.width - k.width / 2 - 1, m1y = k.height - k.height / 2 - 1;
  Kelm<float> res(img.width, img.height, 1, std::max(img.spectrum, k.spectrum));
  for (unsigned int c = 0; c < res.spectrum; ++c)
    for (int y = 0; y < static_cast<int>(img.height); ++y)
      for (int x = 0; x < static_cast<int>(img.width); ++x) {
        float best = is_dilation ? -3.4028235e38f : 3.4028235e38f;
        for (int j = 0; j < static_cast<int>(k.height); ++j)
          for (int i = 0; i < static_cast<int>(k.width); ++i) {
            const float kv = k(i, j, 0, c % k.spectrum);
            if (!is_real && kv == 0) continue;
            const float v = is_dilation ? at(img, x + m1x - i, y + m1y - j, c, bc) + (is_real ? kv : 0.0f)
                                        : at(img, x + i - m1x, y + j - m1y, c, bc) - (is_real ? kv : 0.0f);
            if (is_dilation ? v > best : v < best) best = v;
          }
        res(x, y, 0, c) = best;
      }
  return res;
}

}  // namespace

// Whole values, so that every sum is exact: a 9 x 7 image of two channels
// with kernels of 3 x 3 (the unrolled path) and 4 x 2 (the general one),
// correlated and taken as structuring elements, in each form and by the
// definitions.
TEST(FilterVectorForms, SmallCorrelationsAndMorphologiesMatchTheDefinitions) {
  Kelm<float> img(9, 7, 1, 2), k3(3, 3, 1, 1), k42(4, 2, 1, 2);
  for (unsigned int n = 0; n < img.size(); ++n) img[n] = static_cast<float>(n * 7 % 11) - 5;
  for (unsigned int n = 0; n < k3.size(); ++n) k3[n] = static_cast<float>(n % 3) - 1;
  for (unsigned int n = 0; n < k42.size(); ++n) k42[n] = static_cast<float>(n * 3 % 5) - 2;
  vector_forms_test::for_each_form([&](bool) {
    for (const Kelm<float>* k : { &k3, &k42 })
      for (const bool bc : { false, true }) {
        const std::string what = std::to_string(k->width) + "x" + std::to_string(k->height) + " kernel, " +
                                 (bc ? "nearest-edge" : "zero") + " borders";
        for (const bool normalized : { false, true })
          vector_forms_test::expect_pixels(img.get_correlate(*k, bc, normalized),
                                           reference_correlate(img, *k, bc, normalized),
                                           what + (normalized ? ", normalized correlation" : ", correlation"));
        for (const bool is_real : { false, true }) {
          const std::string mode = is_real ? ", real " : ", binary ";
          vector_forms_test::expect_pixels(img.get_dilate(*k, bc, is_real),
                                           reference_morphology(img, *k, bc, is_real, true), what + mode + "dilation");
          vector_forms_test::expect_pixels(img.get_erode(*k, bc, is_real),
                                           reference_morphology(img, *k, bc, is_real, false), what + mode + "erosion");
        }
      }
  });
}
