// Rotation with linear and cubic sampling in each form of the vector
// kernels, against digests of the results recorded before the sampling
// moved to the vector layer: images holding the special floats and a
// smooth one, canvases and centres that put the samples inside, across
// the borders, far outside and at positions that are not numbers, under
// every boundary condition; and small linear rotations against the
// definition, pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;

namespace {

Kelm<float> smooth(unsigned int w, unsigned int h) {
  Kelm<float> img(w, h, 1, 2);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x) img(x, y, 0, c) = static_cast<float>(x * x) * 0.25f - 3.0f * y + 7.0f * c;
  return img;
}

// The rotations of one image at the angles, with the interpolation and
// boundary condition: on the enlarged canvas, and about centres inside,
// off the image and far away.
void rotate_case(digest& d, const Kelm<float>& img, unsigned int interpolation, unsigned int bc) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const float angle : { 30.0f, -17.5f, 123.4f, 1e-3f, 89.99f, 270.5f, 45.0f }) {
    d.add(img.get_rotate(angle, interpolation, bc));
    d.add(img.get_rotate(angle, 10.3f, -2.0f, interpolation, bc));
    d.add(img.get_rotate(angle, -0.5f, 0.5f, interpolation, bc));
  }
  d.add(img.get_rotate(33.0f, 3e9f, 1.0f, interpolation, bc));  // cells beyond the 32-bit range
  d.add(img.get_rotate(33.0f, 1e30f, -1e30f, interpolation, bc));
  d.add(img.get_rotate(inf, 2.0f, 2.0f, interpolation, bc));  // positions that are not numbers
  d.add(img.get_rotate(nan, 2.0f, 2.0f, interpolation, bc));
}

const struct {
  const char* name;
  unsigned int interpolation, bc;
  std::uint64_t expected_special, expected_smooth, expected_small;
} cases[] = {
  { "linear, zero outside", 1, 0, 0x81746a09090ac8e4ULL, 0x6eddad45a92f9287ULL, 0xa9882d412bef162dULL },
  { "linear, nearest edge", 1, 1, 0x82c3e80c2d8d4f52ULL, 0x1267a3e3d763d5a9ULL, 0x8572708cc5643138ULL },
  { "linear, periodic", 1, 2, 0x56e64a86e0b612d9ULL, 0xfadb1875975994f9ULL, 0x6fab859af7429db9ULL },
  { "linear, mirror", 1, 3, 0x0045adb38fd25229ULL, 0x2435f1cf730be661ULL, 0xa98820fdeab46460ULL },
  { "linear, code 4", 1, 4, 0x81746a09090ac8e4ULL, 0x6eddad45a92f9287ULL, 0xa9882d412bef162dULL },
  { "cubic, zero outside", 2, 0, 0xde862961e435182cULL, 0xa7724b512ce72c21ULL, 0x553d543fe1b342fdULL },
  { "cubic, nearest edge", 2, 1, 0xd88df7538b40ff71ULL, 0x6a1049a94cea8e70ULL, 0x18f1aeaf65bb4243ULL },
  { "cubic, periodic", 2, 2, 0xe9747ee2accebf41ULL, 0x538157537b1282dfULL, 0x4f568a3c5754bfc4ULL },
  { "cubic, mirror", 2, 3, 0x74f9e138d6006273ULL, 0xd315f46df6166532ULL, 0x49f472bcd225fc38ULL },
};

}  // namespace

TEST(RotateVectorForms, ResultsMatchTheRecordedDigests) {
  const Kelm<float> special = vector_forms_test::fixture<float>(37, 29, 1, 2, 11, -100, 100, 13, 97);
  const Kelm<float> gentle = smooth(41, 23);
  const Kelm<float> small = vector_forms_test::fixture<float>(3, 2, 1, 1, 5, -10, 10, 5, 0);
  std::vector<vector_forms_test::recorded_case> table;
  for (const auto& c : cases) {
    table.push_back({ c.name, c.expected_special, [&](digest& d) { rotate_case(d, special, c.interpolation, c.bc); } });
    table.push_back({ c.name, c.expected_smooth, [&](digest& d) { rotate_case(d, gentle, c.interpolation, c.bc); } });
    table.push_back({ c.name, c.expected_small, [&](digest& d) { rotate_case(d, small, c.interpolation, c.bc); } });
  }
  vector_forms_test::check_recorded(table);
}

namespace {

// The bilinear reader by its definition: cell and fraction per axis (the
// clamped reader moves the coordinate into the image first; the out-value
// one takes 0 for every tap outside), then (I01 - I00) dy + (((I11 + I00 -
// I01 - I10) dy + (I10 - I00)) dx + I00), in float.
float reference_bilinear(const Kelm<float>& img, float X, float Y, unsigned int c, bool is_clamped) {
  const int W = img.width, H = img.height;
  int i[2], next[2];
  float d[2];
  const float v[2] = { X, Y }, n[2] = { static_cast<float>(W), static_cast<float>(H) };
  for (int a = 0; a < 2; ++a) {
    float u = v[a];
    if (is_clamped) u = u < 0 ? 0 : n[a] - 1 < u ? n[a] - 1 : u;
    i[a] = static_cast<int>(u) - (!is_clamped && u < 0 ? 1 : 0);
    d[a] = u - static_cast<float>(i[a]);
    next[a] = is_clamped && !(d[a] > 0) ? i[a] : i[a] + 1;
  }
  const auto tap = [&](int x, int y) { return x < 0 || y < 0 || x >= W || y >= H ? 0.0f : img(x, y, 0, c); };
  const float I00 = tap(i[0], i[1]), I10 = tap(next[0], i[1]), I01 = tap(i[0], next[1]), I11 = tap(next[0], next[1]);
  return (I01 - I00) * d[1] + (((I11 + I00 - I01 - I10) * d[1] + (I10 - I00)) * d[0] + I00);
}

// The rotation about (cx, cy) by its definition: every result pixel read
// from X = (ca dx + cx) + sa dy, Y = (cy - dx sa) + dy ca, with ca and sa
// the float cosine and sine of the angle turned into radians in double.
Kelm<float> reference_rotate(const Kelm<float>& img, float angle, float cx, float cy, unsigned int bc) {
  const float rad = static_cast<float>(static_cast<double>(angle) * 3.141592653589793 / 180);
  const float ca = std::cos(rad), sa = std::sin(rad);
  Kelm<float> res(img.width, img.height, 1, img.spectrum);
  for (unsigned int c = 0; c < img.spectrum; ++c)
    for (unsigned int y = 0; y < img.height; ++y)
      for (unsigned int x = 0; x < img.width; ++x) {
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
        res(x, y, 0, c) = reference_bilinear(img, (ca * dx + cx) + sa * dy, (cy - dx * sa) + dy * ca, c, bc == 1);
      }
  return res;
}

}  // namespace

// A 7 x 6 image of two channels turned with linear sampling about centres
// inside and beside it, with zero and nearest-edge borders, in each form
// and by the definition.
TEST(RotateVectorForms, SmallLinearRotationsMatchTheDefinition) {
  Kelm<float> img(7, 6, 1, 2);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k * 5 % 13) - 2.5f;
  vector_forms_test::for_each_form([&](bool) {
    for (const float angle : { 30.0f, -17.5f, 123.4f })
      for (const float cx : { 3.0f, -0.5f })
        for (const unsigned int bc : { 0u, 1u })
          vector_forms_test::expect_pixels(img.get_rotate(angle, cx, 2.25f, 1, bc),
                                           reference_rotate(img, angle, cx, 2.25f, bc),
                                           "angle " + std::to_string(angle) + ", centre (" + std::to_string(cx) +
                                               ", 2.25), boundary code " + std::to_string(bc));
  });
}
