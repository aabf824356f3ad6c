// Flood fills in each processor form against digests of the filled images
// and regions recorded before the fills of planes scanned whole rows: mazes
// of two values with the special floats among them (NaN, infinities,
// signed zeros, subnormals), one and several channels, tolerances zero,
// small, huge, negative and not a number, seeds on NaN and on the edges,
// replacing and blending opacities, both connectivities, planes and a
// volume; and small mazes against the fill's definition, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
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

namespace {

// The fill by its definition: the pixels joined to the seed through pixels
// within the tolerance (the sum over the channels, in order, of the squared
// differences to the seed's values, at most tolerance squared, in float),
// with 4 or 8 neighbours in a plane, 6 or 26 in a volume; each becomes the
// colour at opacity 1, else v (1 - max(opacity, 0)) + colour |opacity|.
void reference_fill(Kelm<float>& img, Kelm<unsigned char>& region, int x0, int y0, int z0, const float* colour,
                    float opacity, float tolerance, bool is_high) {
  const int W = img.width, H = img.height, D = img.depth, S = img.spectrum;
  region.assign(W, H, D, 1);
  std::fill(region.begin(), region.end(), 0);
  std::vector<float> seed(S);
  for (int c = 0; c < S; ++c) seed[c] = img(x0, y0, z0, c);
  const float tol2 = tolerance * tolerance;
  const auto is_fillable = [&](int x, int y, int z) {
    float sum = 0;
    for (int c = 0; c < S; ++c) {
      const float d = img(x, y, z, c) - seed[c];
      sum += d * d;
    }
    return tol2 >= sum;
  };
  std::vector<std::vector<int>> todo = { { x0, y0, z0 } };
  region(x0, y0, z0) = 1;
  for (std::size_t k = 0; k < todo.size(); ++k)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int steps = (dx != 0) + (dy != 0) + (dz != 0);
          if (!steps || (!is_high && steps > 1) || (D == 1 && dz)) continue;
          const int x = todo[k][0] + dx, y = todo[k][1] + dy, z = todo[k][2] + dz;
          if (x < 0 || y < 0 || z < 0 || x >= W || y >= H || z >= D || region(x, y, z) || !is_fillable(x, y, z))
            continue;
          region(x, y, z) = 1;
          todo.push_back({ x, y, z });
        }
  const float nopacity = std::fabs(opacity), copacity = 1 - std::max(opacity, 0.0f);
  for (const std::vector<int>& p : todo)
    for (int c = 0; c < S; ++c) {
      float& v = img(p[0], p[1], p[2], c);
      v = opacity == 1 ? colour[c] : v * copacity + colour[c] * nopacity;
    }
}

}  // namespace

// Small mazes of whole values (a plane of two channels, a volume) filled in
// each form and by the definition, pixel by pixel.
TEST(FloodFillForms, SmallMazesMatchTheDefinition) {
  const float colour[2] = { 9, -3 };
  Kelm<float> plane(9, 7, 1, 2), volume(5, 4, 3, 1);
  for (unsigned int k = 0; k < plane.size(); ++k) plane[k] = static_cast<float>((k * 7 + k / 5) % 4 == 0 ? 8 : k % 3);
  for (unsigned int k = 0; k < volume.size(); ++k) volume[k] = static_cast<float>((k * 5 + k / 7) % 3 == 0 ? 6 : 1);
  vector_forms_test::for_each_form([&](bool) {
    for (const Kelm<float>* src : { &plane, &volume })
      for (const int seed : { 0, 1, 2 })
        for (const float tolerance : { 0.0f, 1.5f, 2.5f })
          for (const float opacity : { 1.0f, 0.5f, -0.25f })
            for (const bool is_high : { false, true }) {
              const int x0 = seed * 2 % src->width, y0 = seed % src->height, z0 = seed % src->depth;
              Kelm<float> got(*src), expected(*src);
              Kelm<unsigned char> got_region, expected_region;
              got.draw_fill(x0, y0, z0, colour, opacity, got_region, tolerance, is_high);
              reference_fill(expected, expected_region, x0, y0, z0, colour, opacity, tolerance, is_high);
              const std::string what = std::string(src->depth > 1 ? "volume" : "plane") + ", seed (" +
                                       std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(z0) +
                                       "), tolerance " + std::to_string(tolerance) + ", opacity " +
                                       std::to_string(opacity) + (is_high ? ", high" : ", low") + " connectivity";
              vector_forms_test::expect_pixels(got, expected, what);
              vector_forms_test::expect_pixels(got_region, expected_region, what + ", region");
            }
  });
}
