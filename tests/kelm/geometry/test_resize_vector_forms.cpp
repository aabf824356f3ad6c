// The vector passes of the float resize in each processor form, against
// digests of the results of the passes as they were before their vector code
// moved to the library's vector layer: the average, linear, cubic and lanczos
// modes with two boundary codes over shapes that reach every pass (fused x
// and y, strips of rows with a short last one, slabs of the y, z and c
// passes with partial vectors, halving, an axis of size 1). The images hold
// signed zeros, subnormals, the ends of the float range (the cubic and
// lanczos clamps), infinities and NaN. Double and 8-bit images, which take
// the plain loops, run a few shapes too. A small linear growth is checked
// against the mode's definition, pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;
using vector_forms_test::fixture;

namespace {

// Source and target sizes.
struct shape {
  unsigned int from[4], to[4];
};

template<typename T> void resize_shape(digest& d, const shape& s, std::uint32_t seed) {
  const Kelm<T> src = fixture<T>(s.from[0], s.from[1], s.from[2], s.from[3], seed);
  for (const int mode : { 2, 3, 5, 6 })
    for (const unsigned int bc : { 0u, 1u })
      d.add(src.get_resize(static_cast<int>(s.to[0]), static_cast<int>(s.to[1]), static_cast<int>(s.to[2]),
                           static_cast<int>(s.to[3]), mode, bc));
}

// A name, the recorded digest, the pixel type and the shape; the seeds of
// the fixtures follow the rows.
enum pixel { f32, f64, u8 };
const struct {
  const char* name;
  std::uint64_t expected;
  pixel type;
  shape s;
} cases[] = {
  { "float, x and y grown", 0x5e3b4fde227cedd2ULL, f32, { { 37, 21, 1, 2 }, { 53, 45, 1, 2 } } },
  { "float, x and y shrunk", 0x2c6101623dea4645ULL, f32, { { 37, 21, 1, 2 }, { 19, 8, 1, 2 } } },
  { "float, x grown, y shrunk", 0x44f4fb634d792557ULL, f32, { { 40, 33, 1, 1 }, { 83, 17, 1, 1 } } },
  { "float, x shrunk, y grown", 0x65de80da8c579c85ULL, f32, { { 23, 34, 1, 3 }, { 11, 70, 1, 3 } } },
  { "float, z and c grown", 0x05a40ecadefcae44ULL, f32, { { 18, 5, 3, 2 }, { 18, 5, 7, 4 } } },
  { "float, x and y halved", 0x5b1747db6c113c25ULL, f32, { { 70, 30, 1, 2 }, { 35, 15, 1, 2 } } },
  { "float, x halved", 0xdeec5f105a5f5015ULL, f32, { { 66, 9, 2, 1 }, { 33, 9, 2, 1 } } },
  { "float, x from one column", 0xe87978f0775b8492ULL, f32, { { 1, 40, 1, 1 }, { 7, 81, 1, 1 } } },
  { "float, one row grown", 0x6d2623c8348fc488ULL, f32, { { 35, 1, 1, 1 }, { 70, 1, 1, 1 } } },
  { "float, y grown", 0xed33dd47c10fb749ULL, f32, { { 101, 20, 1, 1 }, { 101, 61, 1, 1 } } },
  { "float, x grown", 0xf55087239903b5a1ULL, f32, { { 33, 36, 2, 1 }, { 67, 36, 2, 1 } } },
  { "float, z shrunk, c grown", 0xa769d4bb82e3ce46ULL, f32, { { 9, 7, 12, 2 }, { 9, 7, 5, 3 } } },
  { "double, x and y grown", 0x823dbe67ac5c5cfaULL, f64, { { 37, 21, 1, 2 }, { 53, 45, 1, 2 } } },
  { "double, x shrunk, y grown", 0x2b129f73e6c6c922ULL, f64, { { 23, 34, 1, 3 }, { 11, 70, 1, 3 } } },
  { "unsigned char, x grown, y shrunk", 0x4056fd040e725a32ULL, u8, { { 40, 33, 1, 1 }, { 83, 17, 1, 1 } } },
  { "unsigned char, z and c grown", 0x2899262eaf83ac65ULL, u8, { { 18, 5, 3, 2 }, { 18, 5, 7, 4 } } },
};

}  // namespace

TEST(ResizeVectorForms, ResultsMatchTheRecordedDigests) {
  std::vector<vector_forms_test::recorded_case> table;
  std::uint32_t seed = 0;
  for (const auto& c : cases)
    table.push_back({ c.name, c.expected, [&c, s = ++seed](digest& d) {
                       if (c.type == f32) resize_shape<float>(d, c.s, s);
                       else if (c.type == f64) resize_shape<double>(d, c.s, s);
                       else resize_shape<unsigned char>(d, c.s, s);
                     } });
  vector_forms_test::check_recorded(table);
}

namespace {

// One line grown from old to n values by the linear mode's definition: the
// positions by repeated addition of the step ((old - 1) / (n - 1) for
// boundary code 0, else old / n) capped at old - 1; at position p, with I0
// at floor(p) and I1 the next value (I0 at the end), I1 t + I0 (1 - t) in
// double, stored as float.
std::vector<float> reference_line(const std::vector<float>& in, unsigned int n, unsigned int bc) {
  const unsigned int old = static_cast<unsigned int>(in.size());
  const double step = bc ? static_cast<double>(old) / n : static_cast<double>(old - 1) / (n - 1);
  std::vector<float> out(n);
  double p = 0;
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int k = static_cast<unsigned int>(p);
    const double t = p - k, i0 = in[k], i1 = k + 1 < old ? in[k + 1] : in[k];
    out[i] = static_cast<float>(i1 * t + i0 * (1 - t));
    p = p + step < old - 1 ? p + step : old - 1;
  }
  return out;
}

// Width and height grown, x first, then y.
Kelm<float> reference_linear(const Kelm<float>& src, unsigned int w, unsigned int h, unsigned int bc) {
  Kelm<float> across(w, src.height, 1, src.spectrum), res(w, h, 1, src.spectrum);
  for (unsigned int c = 0; c < src.spectrum; ++c) {
    for (unsigned int y = 0; y < src.height; ++y) {
      std::vector<float> row(src.width);
      for (unsigned int x = 0; x < src.width; ++x) row[x] = src(x, y, 0, c);
      const std::vector<float> out = reference_line(row, w, bc);
      for (unsigned int x = 0; x < w; ++x) across(x, y, 0, c) = out[x];
    }
    for (unsigned int x = 0; x < w; ++x) {
      std::vector<float> column(src.height);
      for (unsigned int y = 0; y < src.height; ++y) column[y] = across(x, y, 0, c);
      const std::vector<float> out = reference_line(column, h, bc);
      for (unsigned int y = 0; y < h; ++y) res(x, y, 0, c) = out[y];
    }
  }
  return res;
}

}  // namespace

// A 5 x 3 image of two channels grown to 13 x 8 by the linear mode, with
// boundary codes 0 and 1, in each form and by the definition.
TEST(ResizeVectorForms, SmallLinearGrowthMatchesTheDefinition) {
  Kelm<float> src(5, 3, 1, 2);
  for (unsigned int k = 0; k < src.size(); ++k) src[k] = static_cast<float>(k * k % 17) * 1.5f - 7;
  vector_forms_test::for_each_form([&](bool) {
    for (const unsigned int bc : { 0u, 1u })
      vector_forms_test::expect_pixels(src.get_resize(13, 8, 1, 2, 3, bc), reference_linear(src, 13, 8, bc),
                                       "boundary code " + std::to_string(bc));
  });
}
