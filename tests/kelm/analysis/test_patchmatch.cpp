// PatchMatch: exact matches found for an image against itself and against a
// shifted copy (2D and 3D), scores equal to a direct patch distance at the
// returned positions, patch placement at the borders, the initial map drawn
// from the generator or taken from a guide (truncated, clamped, frozen),
// reproducibility from a seed, the float forms, abort polling and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/random.h"

using namespace kelm_library;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

// Deterministic values in [0, 1).
Kelm<float> random_image(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::uint32_t seed) {
  Kelm<float> img(w, h, d, s);
  std::uint64_t state = seed * 2654435761u + 7;
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    img[k] = static_cast<float>(static_cast<double>(state >> 40) / 16777216.0);
  }
  return img;
}

// First position of the patch of size p around x on an axis of size n: p/2
// positions before x, shifted back inside the axis.
int patch_start(int x, int n, int p) { return std::min(std::max(x - p / 2, 0), n - p); }

struct Patch {
  unsigned int w, h, d;
};

// Sum of squared differences between the patch of target position
// (x, y, z) and the source patch at the same in-patch offset around
// (u, v, w), channel by channel, then slice, row and column, in float.
float patch_distance(const Kelm<float>& target, const Kelm<float>& source, Patch p, int x, int y, int z, int u,
                     int v, int w) {
  const int ox = x - patch_start(x, target.width, p.w), oy = y - patch_start(y, target.height, p.h),
            oz = z - patch_start(z, target.depth, p.d);
  float sum = 0;
  for (unsigned int c = 0; c < target.spectrum; ++c)
    for (int k = 0; k < static_cast<int>(p.d); ++k)
      for (int j = 0; j < static_cast<int>(p.h); ++j)
        for (int i = 0; i < static_cast<int>(p.w); ++i) {
          const float d = target(x - ox + i, y - oy + j, z - oz + k, c) - source(u - ox + i, v - oy + j, w - oz + k, c);
          sum += d * d;
        }
  return sum;
}

// Every match lies where its whole source patch fits, and every score is
// the distance of its match.
void expect_consistent(const Kelm<float>& target, const Kelm<float>& source, Patch p, const Kelm<int>& map,
                       const Kelm<float>& score) {
  const unsigned int N = source.depth > 1 ? 3 : 2;
  ASSERT_EQ(map.width, target.width);
  ASSERT_EQ(map.height, target.height);
  ASSERT_EQ(map.depth, target.depth);
  ASSERT_EQ(map.spectrum, N);
  ASSERT_EQ(score.width, target.width);
  ASSERT_EQ(score.depth, target.depth);
  ASSERT_EQ(score.spectrum, 1U);
  for (int z = 0; z < static_cast<int>(target.depth); ++z)
    for (int y = 0; y < static_cast<int>(target.height); ++y)
      for (int x = 0; x < static_cast<int>(target.width); ++x) {
        const int u = map(x, y, z, 0), v = map(x, y, z, 1), w = N == 3 ? map(x, y, z, 2) : 0;
        const int ox = x - patch_start(x, target.width, p.w), oy = y - patch_start(y, target.height, p.h),
                  oz = N == 3 ? z - patch_start(z, target.depth, p.d) : 0;
        ASSERT_TRUE(u - ox >= 0 && u - ox + static_cast<int>(p.w) <= static_cast<int>(source.width) &&
                    v - oy >= 0 && v - oy + static_cast<int>(p.h) <= static_cast<int>(source.height) &&
                    w - oz >= 0 && w - oz + static_cast<int>(p.d) <= static_cast<int>(source.depth))
            << "match (" << u << "," << v << "," << w << ") of (" << x << "," << y << "," << z << ")";
        EXPECT_EQ(score(x, y, z), patch_distance(target, source, p, x, y, z, u, v, w))
            << "(" << x << "," << y << "," << z << ")";
      }
}

// The identity map, or a shift of it.
Kelm<float> shifted_identity(unsigned int w, unsigned int h, unsigned int d, unsigned int n, int dx, int dy, int dz) {
  Kelm<float> g(w, h, d, n);
  for (unsigned int z = 0; z < d; ++z)
    for (unsigned int y = 0; y < h; ++y)
      for (unsigned int x = 0; x < w; ++x) {
        g(x, y, z, 0) = static_cast<float>(x + dx);
        g(x, y, z, 1) = static_cast<float>(y + dy);
        if (n > 2) g(x, y, z, 2) = static_cast<float>(z + dz);
      }
  return g;
}

void expect_map(const Kelm<int>& map, int dx, int dy, int dz) {
  for (unsigned int z = 0; z < map.depth; ++z)
    for (unsigned int y = 0; y < map.height; ++y)
      for (unsigned int x = 0; x < map.width; ++x) {
        EXPECT_EQ(map(x, y, z, 0), static_cast<int>(x) + dx) << x << "," << y << "," << z;
        EXPECT_EQ(map(x, y, z, 1), static_cast<int>(y) + dy) << x << "," << y << "," << z;
        if (map.spectrum > 2) {
          EXPECT_EQ(map(x, y, z, 2), static_cast<int>(z) + dz) << x << "," << y << "," << z;
        }
      }
}

TEST(PatchMatch, ExactMatchesAreFoundFromARandomStart) {
  // Against itself: the identity, every score 0. Against a larger image
  // holding it at (3, 2): the shift. Distinct random values leave no other
  // patch at distance 0. Patch sizes odd, even and flat.
  const Kelm<float> big = random_image(13, 10, 1, 2, 11);
  Kelm<float> inner(8, 6, 1, 2);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int y = 0; y < 6; ++y)
      for (unsigned int x = 0; x < 8; ++x) inner(x, y, 0, c) = big(x + 3, y + 2, 0, c);
  for (const Patch p : { Patch{ 3, 3, 1 }, Patch{ 4, 2, 1 }, Patch{ 1, 1, 1 } }) {
    SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h));
    kelm::_rand(5, true);
    Kelm<float> score;
    const Kelm<int> self = inner.get_patchmatch(inner, p.w, p.h, p.d, 8, 12, Kelm<float>(), true, score);
    expect_map(self, 0, 0, 0);
    expect_consistent(inner, inner, p, self, score);
    for (const float s : score) EXPECT_EQ(s, 0.0f);
    const Kelm<int> shifted = inner.get_patchmatch(big, p.w, p.h, p.d, 8, 12, Kelm<float>(), true, score);
    expect_map(shifted, 3, 2, 0);
    for (const float s : score) EXPECT_EQ(s, 0.0f);
  }
}

TEST(PatchMatch, ScoresAreThePatchDistancesOfTheMatches) {
  // Unrelated images: no exact match, scores from the bounded search must
  // still be the full distances; matches stay inside the source.
  const Kelm<float> target = random_image(9, 7, 1, 3, 1), source = random_image(15, 12, 1, 3, 2);
  for (const Patch p : { Patch{ 5, 3, 1 }, Patch{ 4, 4, 1 }, Patch{ 2, 7, 1 } }) {
    for (const unsigned int iterations : { 0u, 1u, 4u }) {
      SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h) + ", " + std::to_string(iterations));
      kelm::_rand(9, true);
      Kelm<float> score;
      const Kelm<int> map = target.get_patchmatch(source, p.w, p.h, p.d, iterations, 4, Kelm<float>(), true, score);
      expect_consistent(target, source, p, map, score);
    }
  }
  // More iterations never raise the sum of the scores.
  double previous = INFINITY;
  for (const unsigned int iterations : { 0u, 1u, 3u, 6u }) {
    kelm::_rand(3, true);
    Kelm<float> score;
    target.get_patchmatch(source, 3, 3, 1, iterations, 3, Kelm<float>(), true, score);
    double sum = 0;
    for (const float s : score) sum += s;
    EXPECT_LE(sum, previous) << iterations;
    previous = sum;
  }
}

TEST(PatchMatch, RandomStartFollowsTheGeneratorAndSeedsReproduce) {
  // No iteration: each position draws u, then v (2D) and w (3D), each
  // floor((hi - lo) * r / 16777215 + lo + 0.5) over its valid range.
  struct Case {
    unsigned int w, h, d, sw, sh, sd;
    Patch p;
  } cases[] = {
      { 7, 5, 1, 11, 6, 1, { 5, 3, 1 } },   // 2D: two draws per position
      { 4, 3, 3, 5, 6, 4, { 2, 3, 2 } },    // volume against volume: three
      { 4, 3, 3, 6, 5, 1, { 3, 3, 1 } },    // volume against a flat source: three, w stays 0
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::to_string(t.w) + "x" + std::to_string(t.h) + "x" + std::to_string(t.d));
    const Kelm<float> target = random_image(t.w, t.h, t.d, 1, 4), source = random_image(t.sw, t.sh, t.sd, 1, 5);
    const bool is_3d = t.d > 1 || t.sd > 1, has_w = t.sd > 1;
    kelm::_rand(1234, true);
    Kelm<float> score;
    const Kelm<int> map = target.get_patchmatch(source, t.p.w, t.p.h, t.p.d, 0, 7, Kelm<float>(), true, score);
    const unsigned int after = kelm::_rand();
    ASSERT_EQ(map.spectrum, has_w ? 3U : 2U);
    kelm::_rand(1234, true);
    auto draw = [](int lo, int hi) {
      const double r = kelm::_rand() / 16777215.0;
      return static_cast<int>(std::floor((hi - lo) * r + lo + 0.5));
    };
    for (int z = 0; z < static_cast<int>(t.d); ++z)
      for (int y = 0; y < static_cast<int>(t.h); ++y)
        for (int x = 0; x < static_cast<int>(t.w); ++x) {
          const int ox = x - patch_start(x, t.w, t.p.w), oy = y - patch_start(y, t.h, t.p.h),
                    oz = z - patch_start(z, t.d, t.p.d);
          EXPECT_EQ(map(x, y, z, 0), draw(ox, ox + t.sw - t.p.w));
          EXPECT_EQ(map(x, y, z, 1), draw(oy, oy + t.sh - t.p.h));
          if (is_3d) {
            const int w = draw(oz, oz + t.sd - t.p.d);
            if (has_w) {
              EXPECT_EQ(map(x, y, z, 2), w);
            }
          }
        }
    EXPECT_EQ(after, kelm::_rand()) << "one draw too many or too few";
    expect_consistent(target, source, t.p, map, score);
  }
  // A full search is reproduced from the same seed.
  const Kelm<float> target = random_image(8, 6, 1, 2, 6), source = random_image(10, 9, 1, 2, 7);
  kelm::_rand(42, true);
  Kelm<float> s1, s2;
  const Kelm<int> m1 = target.get_patchmatch(source, 3, 2, 1, 5, 5, Kelm<float>(), true, s1);
  kelm::_rand(42, true);
  const Kelm<int> m2 = target.get_patchmatch(source, 3, 2, 1, 5, 5, Kelm<float>(), true, s2);
  EXPECT_TRUE(std::equal(m1.begin(), m1.end(), m2.begin()));
  EXPECT_TRUE(std::equal(s1.begin(), s1.end(), s2.begin()));
}

TEST(PatchMatch, GuideIsTruncatedClampedAndCanFreeze) {
  const Kelm<float> target = random_image(6, 5, 1, 1, 8), source = random_image(9, 7, 1, 1, 9);
  const Patch p{ 3, 3, 1 };
  Kelm<float> guide(6, 5, 1, 3);
  for (unsigned int y = 0; y < 5; ++y)
    for (unsigned int x = 0; x < 6; ++x) {
      const float values[] = { -3.7f, 2.9f, 100.0f, -0.9f, 5.5f, nan };
      guide(x, y, 0, 0) = values[(x + y) % 6];
      guide(x, y, 0, 1) = values[(x + 2 * y + 1) % 6];
      guide(x, y, 0, 2) = 1;
    }
  // The guide's position truncated toward zero, then limited to the range
  // where the source patch fits (lower bound first: NaN ends at the low end).
  auto expected = [&](int x, int y, int c) {
    const float g = guide(x, y, 0, c);
    const int n = c ? 5 : 6, o = (c ? y : x) - patch_start(c ? y : x, n, 3), span = (c ? 7 : 9) - 3;
    const int t = g != g ? std::numeric_limits<int>::min() : static_cast<int>(g);
    return std::min(std::max(t, o), o + span);
  };
  // No iteration, or every position frozen by the third channel (1, then
  // NaN): the clamped guide, whatever the iterations.
  for (const float freeze : { 0.0f, 1.0f, nan }) {
    for (unsigned int y = 0; y < 5; ++y)
      for (unsigned int x = 0; x < 6; ++x) guide(x, y, 0, 2) = freeze;
    Kelm<float> score;
    const Kelm<int> map = target.get_patchmatch(source, p.w, p.h, p.d, freeze == 0 ? 0 : 6, 6, guide, true, score);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(map(x, y, 0, 0), expected(x, y, 0)) << x << "," << y << " freeze " << freeze;
        EXPECT_EQ(map(x, y, 0, 1), expected(x, y, 1)) << x << "," << y << " freeze " << freeze;
      }
    expect_consistent(target, source, p, map, score);
  }
  // Only the frozen positions keep their start: a wrong start elsewhere
  // is corrected from the identity around it.
  Kelm<float> identity = shifted_identity(6, 5, 1, 3, 0, 0, 0);
  for (unsigned int y = 0; y < 5; ++y)
    for (unsigned int x = 0; x < 6; ++x) identity(x, y, 0, 2) = 0;
  identity(2, 2, 0, 0) = identity(4, 1, 0, 0) = 3;  // both wrong; (4, 1) frozen
  identity(4, 1, 0, 2) = 1;
  Kelm<float> score;
  const Kelm<int> map = target.get_patchmatch(target, 3, 3, 1, 2, 0, identity, true, score);
  EXPECT_EQ(map(2, 2, 0, 0), 2);
  EXPECT_EQ(map(4, 1, 0, 0), 3);
  EXPECT_GT(score(4, 1), 0.0f);
  EXPECT_EQ(score(2, 2), 0.0f);
  // The identity with 1 x 1 x 1 patches stays the identity, scores 0.
  const Kelm<int> one = target.get_patchmatch(target, 1, 1, 1, 3, 3, shifted_identity(6, 5, 1, 2, 0, 0, 0), true,
                                              score);
  expect_map(one, 0, 0, 0);
  for (const float s : score) EXPECT_EQ(s, 0.0f);
}

TEST(PatchMatch, Volumes) {
  // A volume against itself and against a larger volume holding it.
  const Kelm<float> big = random_image(7, 6, 6, 1, 12);
  Kelm<float> inner(5, 4, 4, 1);
  for (unsigned int z = 0; z < 4; ++z)
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 5; ++x) inner(x, y, z) = big(x + 1, y + 2, z + 1);
  kelm::_rand(21, true);
  Kelm<float> score;
  const Kelm<int> self = inner.get_patchmatch(inner, 3, 3, 3, 6, 10, Kelm<float>(), true, score);
  expect_map(self, 0, 0, 0);
  expect_consistent(inner, inner, Patch{ 3, 3, 3 }, self, score);
  const Kelm<int> shifted = inner.get_patchmatch(big, 2, 3, 2, 6, 10, Kelm<float>(), true, score);
  expect_map(shifted, 1, 2, 1);
  for (const float s : score) EXPECT_EQ(s, 0.0f);
  // A volume against a flat source: two channels, sources of depth 1.
  const Kelm<float> flat = random_image(6, 6, 1, 1, 13);
  const Kelm<int> two = inner.get_patchmatch(flat, 3, 2, 1, 3, 4, Kelm<float>(), true, score);
  expect_consistent(inner, flat, Patch{ 3, 2, 1 }, two, score);
  // The float form adds the score after the coordinates.
  kelm::_rand(8, true);
  const Kelm<int> map = inner.get_patchmatch(big, 2, 2, 2, 2, 2, Kelm<float>(), true, score);
  kelm::_rand(8, true);
  const Kelm<float> f = inner.get_patchmatch(big, 2, 2, 2, 2, 2, true);
  ASSERT_EQ(f.spectrum, 4U);
  for (unsigned int k = 0; k < map.size(); ++k) EXPECT_EQ(f[k], static_cast<float>(map[k]));
  EXPECT_TRUE(std::equal(score.begin(), score.end(), f.data + map.size()));
}

std::atomic<bool> raised_flag(true);
std::atomic<bool>* raised() { return &raised_flag; }

TEST(PatchMatch, VolumesAndPlanesStopOnAbort) {
  const Kelm<float> vol = random_image(4, 4, 3, 1, 14), img = random_image(5, 4, 1, 1, 15);
  kelm::set_abort_flag_reader(raised);
  // The initial map too (no iteration) stops: large patches make it long.
  for (const unsigned int iterations : {0u, 1u}) {
    Kelm<float> score(1, 1, 1, 1, 7.0f);
    EXPECT_THROW(vol.get_patchmatch(vol, 2, 2, 2, iterations, 1, Kelm<float>(), true, score), KelmAbortException);
    EXPECT_THROW(img.get_patchmatch(img, 2, 2, 1, iterations, 1, Kelm<float>(), true, score), KelmAbortException);
    EXPECT_EQ(score.size(), 1U);  // nothing handed out
  }
  kelm::set_abort_flag_reader(nullptr);
  EXPECT_EQ(vol.get_patchmatch(vol, 2, 2, 2, 1, 1, false).depth, 3U);
  EXPECT_EQ(img.get_patchmatch(img, 2, 2, 1, 3, 2, false).spectrum, 2U);
}

TEST(PatchMatch, FloatFormsAndEmptyImages) {
  const Kelm<float> target = random_image(6, 5, 1, 2, 16), source = random_image(8, 8, 1, 2, 17);
  kelm::_rand(77, true);
  Kelm<float> score;
  const Kelm<int> map = target.get_patchmatch(source, 3, 3, 1, 3, 3, Kelm<float>(), true, score);
  kelm::_rand(77, true);
  const Kelm<float> with_score = target.get_patchmatch(source, 3, 3, 1, 3, 3, true);
  ASSERT_EQ(with_score.spectrum, 3U);
  for (unsigned int k = 0; k < map.size(); ++k) EXPECT_EQ(with_score[k], static_cast<float>(map[k]));
  EXPECT_TRUE(std::equal(score.begin(), score.end(), with_score.data + map.size()));
  // No score asked: the same map, and the caller's image is left alone.
  kelm::_rand(77, true);
  Kelm<float> untouched(2, 1, 1, 1, 5.0f);
  const Kelm<int> same = target.get_patchmatch(source, 3, 3, 1, 3, 3, Kelm<float>(), false, untouched);
  EXPECT_TRUE(std::equal(map.begin(), map.end(), same.begin()));
  EXPECT_EQ(untouched.width, 2U);
  EXPECT_EQ(untouched[0], 5.0f);
  // In place, the source being the instance itself.
  Kelm<float> img(target);
  kelm::_rand(77, true);
  const Kelm<float> expected = target.get_patchmatch(target, 3, 3, 1, 3, 3, false);
  kelm::_rand(77, true);
  img.patchmatch(img, 3, 3, 1, 3, 3, false);
  ASSERT_EQ(img.spectrum, 2U);
  EXPECT_TRUE(std::equal(img.begin(), img.end(), expected.begin()));
  // An empty target: an empty map whatever the other arguments.
  const Kelm<float> empty;
  EXPECT_TRUE(empty.get_patchmatch(Kelm<float>(3, 3, 1, 9), 5, 5, 5, 1, 1, Kelm<float>(), true, untouched).is_empty());
  EXPECT_EQ(untouched.width, 2U);
  const Kelm<float> none = empty.get_patchmatch(source, 3, 3, 1, 1, 1, true);
  EXPECT_EQ(none.spectrum, 0U);
  EXPECT_TRUE(none.is_empty());
}

TEST(PatchMatch, ArgumentErrors) {
  const Kelm<float> target = random_image(6, 5, 1, 2, 18), source = random_image(7, 4, 1, 2, 19);
  const Kelm<float> deep = random_image(7, 6, 2, 2, 20);
  Kelm<float> score(1, 1, 1, 1, 3.0f);
  const struct {
    const Kelm<float>* source;
    Patch p;
    Kelm<float> guide;
    const char* message;
  } cases[] = {
      { &deep, { 3, 3, 1 }, Kelm<float>(6, 5, 1, 2, 0.0f), "has invalid dimensions" },  // N = 3
      { &source, { 3, 3, 1 }, Kelm<float>(6, 4, 1, 2, 0.0f), "has invalid dimensions" },
      { &source, { 3, 3, 1 }, Kelm<float>(6, 5, 1, 1, 0.0f), "has invalid dimensions" },
      { &source, { 7, 3, 1 }, Kelm<float>(), "patchmatch(): Specified patch size 7x3x1 is bigger than the "
                                             "dimensions of the instance image." },
      { &source, { 3, 5, 1 }, Kelm<float>(), "patchmatch(): Specified patch size 3x5x1 is bigger than the "
                                             "dimensions of the patch image image (7,4,1,2," },
      { &source, { 3, 3, 2 }, Kelm<float>(), "Specified patch size 3x3x2 is bigger than the dimensions of the "
                                             "instance image." },
  };
  for (const auto& t : cases) {
    try {
      target.get_patchmatch(*t.source, t.p.w, t.p.h, t.p.d, 1, 1, t.guide, true, score);
      ADD_FAILURE() << "no exception: " << t.message;
    } catch (const KelmArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find(t.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("[instance(6,5,1,2,"), 0U) << e.what();
    }
  }
  try {
    target.get_patchmatch(Kelm<float>(7, 7, 1, 3, 0.0f), 3, 3, 1, 1, 1, false);
    ADD_FAILURE() << "no exception";
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("patchmatch(): Instance image and specified patch image (7,7,1,3,"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(") have different spectrums."), std::string::npos) << e.what();
  }
  try {
    target.get_patchmatch(source, 3, 3, 1, 1, 1, true, Kelm<float>(2, 2, 1, 2, 0.0f));
    ADD_FAILURE() << "no exception";
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("patchmatch(): Specified guide (2,2,1,2,"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(") has invalid dimensions considering instance and patch image image "
                                         "(7,4,1,2,"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(score.size(), 1U);
  EXPECT_EQ(score[0], 3.0f);
}

}  // namespace
