// Flood fills in each processor form against digests of the filled images
// and regions recorded before the fills of planes scanned whole rows: mazes
// of two values with the special floats among them (NaN, infinities,
// signed zeros, subnormals), one and several channels, tolerances zero,
// small, huge, negative and not a number, seeds on NaN and on the edges,
// replacing and blending opacities, both connectivities, planes and a
// volume.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using vector_forms_test::digest;

namespace {

// About a third of the pixels walls (200 in every channel), the others
// open (50, with a little noise in the first channel); the special values
// the fixture put in stay where they are.
Kelm<float> maze(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::uint32_t seed) {
  Kelm<float> img = vector_forms_test::fixture<float>(w, h, d, s, seed, 0, 100, 29, 53);
  const Kelm<float> picks = vector_forms_test::fixture<float>(w, h, d, 1, seed + 1000, 0, 100, 0, 0);
  const std::uint64_t n = picks.size();
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    float& v = img[k];
    if (!std::isfinite(v) || v == 0 || std::fabs(v) < 1e-30f) continue;
    const float u = picks[k % n];
    v = u < 33 ? 200.0f : 50.0f + (k < n ? std::floor(u / 20) : 0.0f);
  }
  return img;
}

void fills_of(digest& d, const Kelm<float>& src) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float colour[4] = { 9, -3, 1e-40f, 7 };
  const int W = src.width, H = src.height, D = src.depth;
  const int seeds[][3] = { { W / 2, H / 2, D / 2 }, { 0, 0, 0 }, { W - 1, H - 1, D - 1 }, { W / 3, 1, 0 } };
  for (const auto& seed : seeds)
    for (const float tolerance : { 0.0f, 2.5f, 1e30f, -4.0f, nan })
      for (const float opacity : { 1.0f, 0.5f, -0.25f })
        for (const bool is_high : { false, true }) {
          Kelm<float> img(src);
          Kelm<unsigned char> region;
          img.draw_fill(seed[0], seed[1], seed[2], colour, opacity, region, tolerance, is_high);
          d.add(img);
          d.add(region);
        }
}

const struct {
  const char* name;
  unsigned int w, h, d, s;
  std::uint64_t expected;
} images[] = {
  { "120x90, one channel", 120, 90, 1, 1, 0xef2ccfd70926caf7ULL },
  { "77x61, three channels", 77, 61, 1, 3, 0xf9b60646369df3afULL },
  { "40x33, four channels", 40, 33, 1, 4, 0xd84b80af7d49a205ULL },
  { "one row", 300, 1, 1, 3, 0xf8be4324167793a1ULL },
  { "one column", 1, 200, 1, 1, 0xc91d0e6324676341ULL },
  { "19x13x7 volume", 19, 13, 7, 2, 0x80d075bae5321583ULL },
};

}  // namespace

TEST(FloodFillForms, ResultsMatchTheRecordedDigests) {
  std::vector<vector_forms_test::recorded_case> table;
  std::uint32_t seed = 70;
  for (const auto& i : images) {
    const Kelm<float> src = maze(i.w, i.h, i.d, i.s, seed++);
    table.push_back({ i.name, i.expected, [src](digest& d) { fills_of(d, src); } });
  }
  vector_forms_test::check_recorded(table);
}

// A region far larger than the stack's first size, in a big plane: the
// stack grows, rows are touched many times over.
TEST(FloodFillForms, LargeMazeMatchesTheRecordedDigest) {
  const Kelm<float> src = maze(1500, 700, 1, 3, 99);
  int x0 = 750;  // the first open pixel from the middle on
  while (!(src(x0, 350, 0, 0) < 60 && src(x0, 350, 0, 1) == 50 && src(x0, 350, 0, 2) == 50)) ++x0;
  vector_forms_test::check_recorded({ { "1500x700 maze", 0xdc25116f2d87a509ULL, [&](digest& d) {
                                         const float colour[3] = { 1, 2, 3 };
                                         for (const bool is_high : { false, true }) {
                                           Kelm<float> img(src);
                                           Kelm<unsigned char> region;
                                           img.draw_fill(x0, 350, 0, colour, 1, region, 3.5f, is_high);
                                           d.add(img);
                                           d.add(region);
                                         }
                                       } } });
}
