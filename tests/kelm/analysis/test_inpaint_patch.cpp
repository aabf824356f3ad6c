// Patch-based inpainting: holes in periodic patterns filled exactly (with
// and without blending, with a hole of NaN, whose priorities are no
// numbers), the search checked against a brute-force search for a lone
// pixel (patch geometry of an even size, first position among equal
// distances), the lookup schedule (window sides, steps, enlargements, the
// change to relaxed sources and the stop after 24 failures), masks whose
// non-zero values are not 1, images that no source fits, the abort, and
// the refused arguments with their messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kelm/analysis/inpaint_patch.h"
#include "kelm/core/abort.h"
#include "kelm/core/exception.h"
#include "kelm/core/image.h"

using namespace kelm_library;
using kelm::inpaint_patch_detail::Lookup_schedule;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

bool identical(const Kelm<float>& a, const Kelm<float>& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum) return false;
  for (std::uint64_t k = 0; k < a.size(); ++k)
    if (!(a[k] == b[k] || (a[k] != a[k] && b[k] != b[k]))) return false;
  return true;
}

// Uniform values in [0, 1), s channels.
Kelm<float> texture(unsigned int w, unsigned int h, unsigned int s, unsigned int seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0, 1);
  Kelm<float> img(w, h, 1, s);
  for (std::uint64_t k = 0; k < img.size(); ++k) img[k] = u(gen);
  return img;
}

// A mask of the rectangle [x0, x1] x [y0, y1] holding v, and the image
// holding fill there.
Kelm<float> hole(Kelm<float>& img, unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1, float v = 1,
                 float fill = 99) {
  Kelm<float> mask(img.width, img.height, 1, 1, 0.0f);
  for (unsigned int y = y0; y <= y1; ++y)
    for (unsigned int x = x0; x <= x1; ++x) {
      mask(x, y) = v;
      for (unsigned int c = 0; c < img.spectrum; ++c) img(x, y, 0, c) = fill;
    }
  return mask;
}

kelm::inpaint_patch_detail::Patch_parameters parameters(unsigned int patch_size, unsigned int blend_size = 0,
                                                        bool is_outer = false) {
  return { patch_size, 22, 0.5f, 1, blend_size, 0, 0.05f, 10, is_outer };
}

TEST(InpaintPatch, PeriodicPatternsAreFilledExactly) {
  // Every target finds a source of the same phase whose patch matches its
  // known pixels exactly (distance 0) and copies the pattern.
  const struct {
    const char* name;
    unsigned int period_x, period_y, patch_size;
  } patterns[] = { { "columns of 4", 4, 0, 5 }, { "rows of 3", 0, 3, 4 }, { "checks of 2", 2, 2, 3 },
                   { "columns of 2", 2, 0, 11 } };
  for (const auto& t : patterns)
    for (const unsigned int S : { 1U, 3U }) {
      Kelm<float> pattern(40, 36, 1, S);
      for (unsigned int c = 0; c < S; ++c)
        for (unsigned int y = 0; y < 36; ++y)
          for (unsigned int x = 0; x < 40; ++x)
            pattern(x, y, 0, c) = static_cast<float>((t.period_x ? x % t.period_x : 0) * 10 +
                                                     (t.period_y ? y % t.period_y : 0) + c * 100);
      Kelm<float> img(pattern, false);
      const Kelm<float> mask = hole(img, 15, 12, 22, 19);
      Kelm<unsigned int> records;
      kelm::inpaint_patch_detail::inpaint_patch(img, mask, parameters(t.patch_size), &records);
      EXPECT_TRUE(identical(img, pattern)) << t.name << ", " << S << " channels";
      EXPECT_GT(records.height, 0U);
      // Blended, the pattern stays (averages of equal values), outer
      // blending included.
      for (const bool is_outer : { false, true }) {
        Kelm<float> blended(pattern, false);
        kelm::inpaint_patch_detail::inpaint_patch(blended, hole(blended, 15, 12, 22, 19), parameters(t.patch_size, 5, is_outer));
        for (std::uint64_t k = 0; k < pattern.size(); ++k)
          ASSERT_NEAR(blended[k], pattern[k], 1e-4) << t.name << " outer " << is_outer << " at " << k;
      }
    }
}

TEST(InpaintPatch, HoleOfNaNStillFindsTargets) {
  // NaN in the hole makes every data term NaN: such priorities rank as 0,
  // the first border point in scan order goes first, and the hole fills.
  Kelm<float> pattern(30, 30, 1, 1);
  for (unsigned int y = 0; y < 30; ++y)
    for (unsigned int x = 0; x < 30; ++x) pattern(x, y) = static_cast<float>(x % 3);
  Kelm<float> img(pattern, false);
  const Kelm<float> mask = hole(img, 10, 10, 16, 15, 1, nan);
  Kelm<unsigned int> records;
  kelm::inpaint_patch_detail::inpaint_patch(img, mask, parameters(5), &records);
  EXPECT_TRUE(identical(img, pattern));
  // All rank equal: the first target is the hole's first pixel in scan order.
  ASSERT_GT(records.height, 0U);
  EXPECT_EQ(records(2, 0), 10U);
  EXPECT_EQ(records(3, 0), 10U);
}

TEST(InpaintPatch, LonePixelTakesTheBestSourceOfItsWindow) {
  // One masked pixel at (15, 15), patch size 4 (p1 = 1, p2 = 2: patches
  // cover x - 1 to x + 2), one candidate: the window of the lookup size 22
  // covers 15 - 10 .. 15 + 11, kept where patches fit the image. The
  // source is the position of smallest squared difference over the 15
  // known pixels of the target patch, the first in scan order among equal
  // ones.
  for (const unsigned int seed : { 1U, 2U, 3U }) {
    const Kelm<float> original = texture(30, 28, 2, seed);
    Kelm<float> img(original, false);
    const Kelm<float> mask = hole(img, 15, 15, 15, 15);
    double best = DBL_MAX;
    int bx = -1, by = -1;
    for (int y = 5; y <= std::min(26, 28 - 3); ++y)
      for (int x = 5; x <= 26; ++x) {
        if (x - 1 <= 15 && 15 <= x + 2 && y - 1 <= 15 && 15 <= y + 2) continue;  // covers the hole
        double d = 0;
        for (int l = -1; l <= 2; ++l)
          for (int k = -1; k <= 2; ++k) {
            if (!k && !l) continue;
            for (unsigned int c = 0; c < 2; ++c) {
              const double e = static_cast<double>(original(x + k, y + l, 0, c)) - original(15 + k, 15 + l, 0, c);
              d += e * e;
            }
          }
        if (d < best) {
          best = d;
          bx = x;
          by = y;
        }
      }
    Kelm<unsigned int> records;
    kelm::inpaint_patch_detail::inpaint_patch(img, mask, parameters(4), &records);
    ASSERT_EQ(records.height, 1U);
    EXPECT_EQ(records(0, 0), static_cast<unsigned int>(bx)) << seed;
    EXPECT_EQ(records(1, 0), static_cast<unsigned int>(by)) << seed;
    EXPECT_EQ(records(2, 0), 15U);
    EXPECT_EQ(records(3, 0), 15U);
    for (unsigned int c = 0; c < 2; ++c) EXPECT_EQ(img(15, 15, 0, c), original(bx, by, 0, c));
  }
  // A constant image: every distance is 0 and the window's first position
  // wins, with both a positive and a negative increment.
  for (const int increment : { 1, -2 }) {
    Kelm<float> flat(30, 30, 1, 1, 0.5f);
    Kelm<unsigned int> records;
    auto par = parameters(4);
    par.lookup_increment = increment;
    kelm::inpaint_patch_detail::inpaint_patch(flat, hole(flat, 15, 15, 15, 15), par, &records);
    ASSERT_EQ(records.height, 1U);
    EXPECT_EQ(records(0, 0), 5U);
    EXPECT_EQ(records(1, 0), 5U);
  }
}

TEST(InpaintPatch, LookupSchedule) {
  Lookup_schedule s(22, 0.5f, 1);
  // One candidate: the lookup size as it is; several: max(5, ceil(22 *
  // 0.5 / sqrt(n))) made odd.
  const struct {
    std::size_t n;
    std::uint64_t side;
  } windows[] = { { 1, 22 }, { 2, 9 }, { 4, 7 }, { 16, 5 }, { 100, 5 } };
  for (const auto& t : windows) EXPECT_EQ(s.window(t.n), t.side) << t.n;
  EXPECT_EQ(Lookup_schedule(22, nan, 1).window(3), 5U);
  EXPECT_EQ(Lookup_schedule(22, 1e30f, 1).window(3), 1000000000000001ULL);
  // Steps.
  EXPECT_EQ(s.step(1), 1);
  EXPECT_EQ(Lookup_schedule(22, 0.5f, 3).step(1), 3);
  EXPECT_EQ(Lookup_schedule(22, 0.5f, 3).step(5), 3);
  EXPECT_EQ(Lookup_schedule(22, 0.5f, -2).step(1), 2);
  EXPECT_EQ(Lookup_schedule(22, 0.5f, -2).step(2), 1);
  EXPECT_EQ(Lookup_schedule(22, 0.5f, -2147483647 - 1).step(1), 2147483648LL);
  // Failures: the lookup size grows by half every fourth one; the
  // twelfth turns to relaxed sources at the first size again; the 24th
  // stops. A success starts over.
  const std::uint64_t sizes[] = { 22, 22, 22, 22, 33, 33, 33, 33, 49, 49, 49, 49, 22 };
  for (unsigned int f = 1; f <= 24; ++f) {
    const bool goes_on = s.fail();
    EXPECT_EQ(goes_on, f < 24) << f;
    EXPECT_EQ(s.is_strict(), f < 12) << f;
    if (f <= 12) {
      EXPECT_EQ(s.lookup_size(), sizes[f]) << f;
    }
    if (f == 16 || f == 20) {
      EXPECT_EQ(s.lookup_size(), f == 16 ? 33U : 49U);
    }
  }
  Lookup_schedule t(22, 0.5f, 1);
  for (unsigned int f = 0; f < 7; ++f) t.fail();
  t.succeed();
  EXPECT_EQ(t.lookup_size(), 22U);
  for (unsigned int f = 0; f < 11; ++f) EXPECT_TRUE(t.fail());
  EXPECT_TRUE(t.is_strict());
}

TEST(InpaintPatch, MaskValuesOtherThanOneAreHolesToo) {
  // 0.5, 256 and -0.5 mark pixels to fill (their low bytes read 0, but a
  // source patch may cover no such pixel): the hole's 1000s never come
  // back, whatever marks it. A mask of several channels reads its first.
  for (const float v : { 1.0f, 0.5f, 256.0f, -0.5f, nan }) {
    Kelm<float> img = texture(24, 24, 1, 7);
    Kelm<float> mask = hole(img, 9, 9, 12, 12, v, 1000);
    mask.resize(24, 24, 1, 3, 0);
    img.inpaint_patch(mask, 5, 22, 0.5f, 1, 0, 0, 0.05f, 10, true);
    for (std::uint64_t k = 0; k < img.size(); ++k) ASSERT_LT(img[k], 1.0f) << v << " at " << k;
  }
  // Nothing to fill: a zero first channel leaves the image as it is.
  const Kelm<float> img = texture(10, 10, 2, 3);
  Kelm<float> work(img, false), mask(10, 10, 1, 3, 0.0f);
  for (unsigned int y = 0; y < 10; ++y) mask(4, y, 0, 1) = mask(4, y, 0, 2) = 1;
  work.inpaint_patch(mask, 3, 22, 0.5f, 1, 5, 0, 0.05f, 10, true);
  EXPECT_TRUE(identical(work, img));
  Kelm<float> empty;
  EXPECT_TRUE(empty.inpaint_patch(Kelm<float>(), 3, 22, 0.5f, 1, 5, 0, 0.05f, 10, true).is_empty());
}

TEST(InpaintPatch, NoSourceLeavesTheHoleAndDoesNotBlend) {
  // Narrower than a patch: no source position exists.
  Kelm<float> img = texture(8, 20, 1, 5);
  Kelm<float> mask = hole(img, 3, 8, 4, 9);
  const Kelm<float> before(img, false);
  img.inpaint_patch(mask, 11, 22, 0.5f, 1, 5, 0, 0.05f, 10, true);
  EXPECT_TRUE(identical(img, before));
  // 12 x 12 with patch size 11: the four source positions all cover the
  // hole (strict search), and no patch fits the hole's box (relaxed
  // search): twelve failures of each, then the method returns, without
  // blending even with outer blending asked.
  Kelm<float> small = texture(12, 12, 2, 6);
  mask = hole(small, 5, 5, 6, 6);
  const Kelm<float> kept(small, false);
  Kelm<unsigned int> records;
  auto par = parameters(11, 5, true);
  kelm::inpaint_patch_detail::inpaint_patch(small, mask, par, &records);
  EXPECT_TRUE(identical(small, kept));
  EXPECT_EQ(records.height, 0U);
}

// A flag that the k-th look-up of the current run's flag sets.
std::atomic<bool> abort_requested(false);
unsigned int reads = 0, read_to_abort = 0;
std::atomic<bool>* abort_reader() {
  if (++reads == read_to_abort) abort_requested = true;
  return &abort_requested;
}

TEST(InpaintPatch, AbortLeavesTheImageAsItWas) {
  // Whenever the abort comes (from the first look-up of the flag to the
  // last: before the first target, after some targets are filled, during
  // the blending), the image is left as it was.
  Kelm<float> pattern(30, 30, 1, 3);
  for (std::uint64_t k = 0; k < pattern.size(); ++k) pattern[k] = static_cast<float>(k % 7);
  Kelm<float> before(pattern, false);
  const Kelm<float> mask = hole(before, 10, 10, 16, 15);
  kelm::set_abort_flag_reader(abort_reader);
  for (const unsigned int blend : { 0U, 5U }) {
    reads = read_to_abort = 0;
    abort_requested = false;
    Kelm<float> done(before, false);
    done.inpaint_patch(mask, 5, 22, 0.5f, 1, blend, 0, 0.05f, 10, true);
    ASSERT_FALSE(identical(done, before));
    const unsigned int nb_reads = reads;
    unsigned int nb_aborts = 0;
    for (read_to_abort = 1; read_to_abort <= nb_reads; ++read_to_abort) {
      reads = 0;
      abort_requested = false;
      Kelm<float> img(before, false);
      try {
        img.inpaint_patch(mask, 5, 22, 0.5f, 1, blend, 0, 0.05f, 10, true);
        EXPECT_TRUE(identical(img, done)) << blend << " " << read_to_abort;
      } catch (const KelmAbortException&) {
        ++nb_aborts;
        EXPECT_TRUE(identical(img, before)) << blend << " " << read_to_abort;
      }
    }
    EXPECT_EQ(nb_aborts, nb_reads) << blend;
  }
  abort_requested = false;
  kelm::set_abort_flag_reader(nullptr);
}

std::string error_of(Kelm<float>& img, const Kelm<float>& mask, unsigned int patch_size, unsigned int lookup_size,
                     float lookup_factor, int lookup_increment, float blend_decay) {
  kelm::Exception_mode_scope quiet(0);
  try {
    img.inpaint_patch(mask, patch_size, lookup_size, lookup_factor, lookup_increment, 0, 0, blend_decay, 10, true);
  } catch (const KelmInstanceException& e) {
    return std::string("instance: ") + e.what();
  } catch (const KelmArgumentException& e) {
    return std::string("argument: ") + e.what();
  }
  return "";
}

TEST(InpaintPatch, RefusedArguments) {
  Kelm<float> img = texture(6, 5, 1, 1), volume(6, 5, 2, 1, 0.0f);
  const Kelm<float> mask(6, 5, 1, 1, 1.0f), wide(7, 5, 1, 2, 0.0f), deep(6, 5, 2, 1, 0.0f);
  char p[96];
  std::snprintf(p, sizeof p, "[instance(6,5,1,1,%p,non-shared)] Kelm<float>::", static_cast<void*>(img.data));
  char q[96];
  std::snprintf(q, sizeof q, "[instance(6,5,2,1,%p,non-shared)] Kelm<float>::", static_cast<void*>(volume.data));
  const struct {
    Kelm<float>* image;
    const Kelm<float>* mask;
    unsigned int patch_size, lookup_size;
    float factor;
    int increment;
    float decay;
    std::string message;
  } cases[] = {
      { &volume, &wide, 0, 0, -1, 0, -1, std::string("instance: ") + q + "inpaint_patch(): Instance image is volumetric (should be 2d)." },
      { &img, &wide, 0, 0, -1, 0, -1, std::string("argument: ") + p + "inpaint_patch() : Sizes of instance image and specified mask (7,5,1,2) do not match." },
      { &img, &deep, 3, 3, 1, 1, 1, std::string("argument: ") + p + "inpaint_patch() : Sizes of instance image and specified mask (6,5,2,1) do not match." },
      { &img, &mask, 0, 0, -1, 0, -1, std::string("argument: ") + p + "inpaint_patch() : Specified patch size is 0, must be strictly positive." },
      { &img, &mask, 3, 0, -1, 0, -1, std::string("argument: ") + p + "inpaint_patch() : Specified lookup size is 0, must be strictly positive." },
      { &img, &mask, 3, 3, -0.5f, 0, -1, std::string("argument: ") + p + "inpaint_patch() : Specified lookup factor -0.5 is negative, must be positive." },
      { &img, &mask, 3, 3, 0.5f, 0, -1, std::string("argument: ") + p + "inpaint_patch() : Specified lookup increment is 0, must be strictly positive." },
      { &img, &mask, 3, 3, 0.5f, -1, -2, std::string("argument: ") + p + "inpaint_patch() : Specified blend decay -2 is negative, must be positive." },
      // NaN factor and decay pass.
      { &img, &mask, 3, 3, nan, 1, nan, "" },
  };
  const Kelm<float> kept(img, false);
  for (const auto& t : cases) {
    EXPECT_EQ(error_of(*t.image, *t.mask, t.patch_size, t.lookup_size, t.factor, t.increment, t.decay), t.message);
  }
  EXPECT_TRUE(identical(img, kept));  // a mask of ones: no border point, nothing filled
}

}  // namespace
