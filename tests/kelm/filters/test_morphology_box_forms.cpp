// The box dilation and erosion in each processor form against digests of
// their results recorded before the short windows of rows and columns were
// taken in one pass: windows short and long (the direct extrema and the
// block scans), odd and even, wider than the image, on images of one row,
// one column, several slices and channels; the values hold signed zeros,
// subnormals, infinities and NaN, at the usual rate and densely.
#include <gtest/gtest.h>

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
