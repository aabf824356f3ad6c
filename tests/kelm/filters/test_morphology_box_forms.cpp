// The box dilation and erosion in each processor form against digests of
// their results recorded before the short windows of rows and columns were
// taken in one pass: windows short and long (the direct extrema and the
// block scans), odd and even, wider than the image, on images of one row,
// one column, several slices and channels; the values hold signed zeros,
// subnormals, infinities and NaN, at the usual rate and densely; and small
// boxes against the definition, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;
using vector_forms_test::fixture;

namespace {

struct box {
  unsigned int x, y, z;
};

const box boxes[] = { { 2, 2, 1 },  { 3, 3, 1 },   { 5, 5, 1 },   { 4, 6, 1 },   { 15, 15, 1 },  { 16, 17, 1 },
                      { 17, 3, 1 }, { 3, 40, 1 },  { 1, 7, 1 },   { 7, 1, 1 },   { 0, 3, 2 },    { 5, 5, 5 },
                      { 2, 9, 3 },  { 100, 100, 100 } };

void boxes_of(digest& d, const Kelm<float>& src) {
  for (const box& b : boxes) {
    Kelm<float> a(src), e(src);
    a.dilate(b.x, b.y, b.z);
    e.erode(b.x, b.y, b.z);
    d.add(a);
    d.add(e);
  }
}

const struct {
  const char* name;
  unsigned int w, h, d, s;
  unsigned int nonfinite_rate;
  std::uint64_t expected;
} images[] = {
  { "37x23x5x3", 37, 23, 5, 3, 97, 0x3de0da73a69f7facULL },
  { "301x9x2x2", 301, 9, 2, 2, 97, 0xf600b61906a2c5e9ULL },
  { "45x70, NaN dense", 45, 70, 1, 1, 5, 0xd6fa55dc5ce15d6fULL },
  { "64x33x1x2", 64, 33, 1, 2, 31, 0x7a3e5b4531d1311fULL },
  { "one column", 1, 30, 1, 2, 7, 0x076fddf15933d73fULL },
  { "one row", 30, 1, 1, 1, 7, 0x4ea0fe76efafdd47ULL },
  { "3x2", 3, 2, 1, 1, 3, 0x9106577729170974ULL },
};

}  // namespace

TEST(MorphologyBoxForms, ResultsMatchTheRecordedDigests) {
  std::vector<vector_forms_test::recorded_case> table;
  std::uint32_t seed = 40;
  for (const auto& i : images) {
    const Kelm<float> src = fixture<float>(i.w, i.h, i.d, i.s, seed++, -100, 100, 13, i.nonfinite_rate);
    table.push_back({ i.name, i.expected, [src](digest& d) { boxes_of(d, src); } });
  }
  vector_forms_test::check_recorded(table);
}

namespace {

// Box morphology by its definition, one axis after the other (x, y, z): the
// extremum of the line over the window clipped to it, floor(s / 2) values
// before the position and s - floor(s / 2) - 1 after it for the dilation,
// the mirror of that for the erosion.
Kelm<float> reference_box(const Kelm<float>& src, const unsigned int s[3], bool is_dilation) {
  Kelm<float> img(src);
  const int n[3] = { static_cast<int>(img.width), static_cast<int>(img.height), static_cast<int>(img.depth) };
  for (int axis = 0; axis < 3; ++axis) {
    if (s[axis] <= 1) continue;
    const int half = static_cast<int>(s[axis] / 2), before = is_dilation ? half : static_cast<int>(s[axis]) - half - 1,
              after = static_cast<int>(s[axis]) - 1 - before;
    const Kelm<float> in(img);
    for (unsigned int c = 0; c < img.spectrum; ++c)
      for (int z = 0; z < n[2]; ++z)
        for (int y = 0; y < n[1]; ++y)
          for (int x = 0; x < n[0]; ++x) {
            int p[3] = { x, y, z };
            const int at = p[axis];
            float best = in(x, y, z, c);
            for (int q = std::max(0, at - before); q <= std::min(n[axis] - 1, at + after); ++q) {
              p[axis] = q;
              const float v = in(p[0], p[1], p[2], c);
              best = is_dilation ? std::max(best, v) : std::min(best, v);
            }
            img(x, y, z, c) = best;
          }
  }
  return img;
}

}  // namespace

// Finite values on a 7 x 6 x 4 image of two channels, boxes of odd and even
// sizes and one wider than the image, in each form and by the definition.
TEST(MorphologyBoxForms, SmallBoxesMatchTheDefinition) {
  const Kelm<float> src = fixture<float>(7, 6, 4, 2, 77, -100, 100, 0, 0);
  const unsigned int boxes[][3] = { { 2, 1, 1 }, { 3, 4, 2 }, { 4, 5, 3 }, { 6, 2, 1 }, { 10, 1, 5 } };
  vector_forms_test::for_each_form([&](bool) {
    for (const auto& b : boxes) {
      const std::string what = "box " + std::to_string(b[0]) + "x" + std::to_string(b[1]) + "x" + std::to_string(b[2]);
      Kelm<float> a(src), e(src);
      a.dilate(b[0], b[1], b[2]);
      e.erode(b[0], b[1], b[2]);
      vector_forms_test::expect_pixels(a, reference_box(src, b, true), what + ", dilation");
      vector_forms_test::expect_pixels(e, reference_box(src, b, false), what + ", erosion");
    }
  });
}
