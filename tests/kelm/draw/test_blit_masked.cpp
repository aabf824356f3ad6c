// Masked image blitting: the per-value mix, mask channels following the
// sprite's, clipping, the dimension and mask-maximum errors, and drawing
// from overlapping buffers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kelm/core/image.h"

using namespace kelm_library;

namespace {

// Fills in storage order, so value i is base + step * i over x, then y, z and channel. Each value
// is computed in double and then cast, so the caller must pick a range that fits T: base 5 and
// step 20 over 12 bytes end at 225.
template<typename T> Kelm<T> ramp(unsigned int w, unsigned int h, unsigned int d, unsigned int s, double base,
                                  double step) {
  Kelm<T> img(w, h, d, s);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<T>(base + step * static_cast<double>(i));
  return img;
}

// Double-precision reference of the masked mix over the clipped box; the
// mask's channel follows the sprite's channel.
template<typename ti, typename tm>
Kelm<double> reference(const Kelm<float>& dst, const Kelm<ti>& sprite, const Kelm<tm>& mask, int x0, int y0, int z0,
                       int c0, double opacity, double mmv) {
  // Starting from a copy of the target means that whatever the sprite misses keeps its old value
  // in the expected image.
  Kelm<double> res(dst);
  for (unsigned int c = 0; c < sprite.spectrum; ++c)
    for (unsigned int z = 0; z < sprite.depth; ++z)
      for (unsigned int y = 0; y < sprite.height; ++y)
        for (unsigned int x = 0; x < sprite.width; ++x) {
          // Signed coordinates, since an offset may put part of the sprite before the origin.
          const long X = x0 + static_cast<long>(x), Y = y0 + static_cast<long>(y), Z = z0 + static_cast<long>(z),
                     C = c0 + static_cast<long>(c);
          // Negatives are tested first, so the comparisons with the unsigned dimensions see only
          // coordinates from 0 up.
          if (X < 0 || Y < 0 || Z < 0 || C < 0 || X >= dst.width || Y >= dst.height || Z >= dst.depth ||
              C >= dst.spectrum)
            continue;
          const double m = static_cast<double>(mask(x, y, z, c % mask.spectrum)) * opacity;
          // A negative weight leaves the target's factor at the full maximum, so the sprite is
          // added on top. Nothing is clamped: a mask of 1.88 at opacity 2 weighs 3.76, and with a
          // maximum of 1.5 the target's factor becomes -2.26.
          const double nop = m < 0 ? -m : m, cop = mmv - (m > 0 ? m : 0);
          double& v = res(X, Y, Z, C);
          v = (v * cop + static_cast<double>(sprite(x, y, z, c)) * nop) / mmv;
        }
  return res;
}

// The ASSERT macros return from this helper only, so the calling test goes on with its next case.
// The size check comes first because ref is indexed by img's range.
template<typename T> void expect_near_image(const Kelm<float>& img, const Kelm<T>& ref, double tol) {
  ASSERT_EQ(img.size(), ref.size());
  // The tolerance is absolute near 0 and relative for large values: at 1e-6 a reference of 100
  // allows about 1e-4.
  for (uint64 i = 0; i < img.size(); ++i)
    ASSERT_NEAR(img[i], static_cast<double>(ref[i]), tol * (1 + std::abs(static_cast<double>(ref[i])))) << i;
}

}  // namespace

TEST(BlitMasked, MixAgainstReference) {
  const Kelm<float> dst = ramp<float>(6, 5, 2, 3, 10, 0.5);
  const Kelm<float> sprite = ramp<float>(4, 3, 2, 3, 100, 3);
  Kelm<float> mask = ramp<float>(4, 3, 2, 2, 0, 0.04);  // 2 channels over 3: 0, 1, 0
  // The third offset keeps sprite columns 2 and 3, rows 1 and 2, and slice 0, which lands on slice
  // 1. The last two lie past the 6 columns and the 3 channels, so the target must come back
  // unchanged.
  const int offsets[][4] = { { 0, 0, 0, 0 }, { 1, 2, 0, 0 }, { -2, -1, 1, 0 }, { 3, 0, 0, 1 }, { 0, 0, 0, -1 },
                             { 9, 0, 0, 0 }, { 0, 0, 0, 3 } };
  const float opacities[] = { 1, 0.5f, -1, 2 };
  for (const auto& o : offsets)
    for (float op : opacities) {
      // The blit writes in place, so each combination needs its own copy of dst.
      Kelm<float> img(dst, false);
      img.draw_image(o[0], o[1], o[2], o[3], sprite, mask, op, 1.5f);
      expect_near_image(img, reference(dst, sprite, mask, o[0], o[1], o[2], o[3], op, 1.5), 1e-6);
    }
}

TEST(BlitMasked, MaskChannelFollowsTheSprite) {
  // c0 = -1: sprite channel 1 lands on target channel 0, weighted by mask
  // channel 1; sprite channel 2 on target channel 1, by mask channel 0.
  Kelm<float> img(1, 1, 1, 2, 0.0f);
  const Kelm<float> sprite(1, 1, 1, 3, { 10, 20, 30 });
  const Kelm<float> mask(1, 1, 1, 2, { 0.25, 0.5 });
  img.draw_image(0, 0, 0, -1, sprite, mask, 1, 1);
  // Choosing the mask channel by target channel instead would give 5 and 15 here, not 10 and 7.5.
  EXPECT_FLOAT_EQ(img[0], 20 * 0.5f);
  EXPECT_FLOAT_EQ(img[1], 30 * 0.25f);
  // A one-channel mask weights every channel alike.
  Kelm<float> img3(1, 1, 1, 3, 0.0f);
  img3.draw_image(0, 0, 0, 0, sprite, Kelm<float>(1, 1, 1, 1, { 0.5 }), 1, 1);
  EXPECT_FLOAT_EQ(img3[0], 5);
  EXPECT_FLOAT_EQ(img3[1], 10);
  EXPECT_FLOAT_EQ(img3[2], 15);
}

TEST(BlitMasked, SpecialMasks) {
  const Kelm<float> dst = ramp<float>(4, 4, 1, 1, 1, 1.25);
  const Kelm<float> sprite = ramp<float>(3, 3, 1, 1, 7, 2);
  {  // zeros with maximum 1: unchanged
    Kelm<float> img(dst, false);
    img.draw_image(1, 1, 0, 0, sprite, Kelm<float>(3, 3, 1, 1, 0.0f), 1, 1);
    // Exact equality holds because the mix reduces to (v * 1 + s * 0) / 1.
    for (uint64 i = 0; i < img.size(); ++i) EXPECT_EQ(img[i], dst[i]);
  }
  {  // 255 through maximum 255 at opacity 1: the sprite's values
    Kelm<float> img(dst, false);
    img.draw_image(1, 1, 0, 0, sprite, Kelm<unsigned char>(3, 3, 1, 1, 255), 1, 255);
    for (unsigned int y = 1; y < 4; ++y)
      for (unsigned int x = 1; x < 4; ++x) EXPECT_FLOAT_EQ(img(x, y), sprite(x - 1, y - 1));
    EXPECT_EQ(img(0, 0), dst(0, 0));
  }
  {  // opacity -1, maximum 1: adds mask * sprite
    Kelm<float> img(dst, false);
    const Kelm<float> mask = ramp<float>(3, 3, 1, 1, 0.5, 0.25);
    // Pixel (0, 0) becomes 1 + 0.5 * 7 = 4.5. The mask rises to 2.5, above the maximum of 1, and
    // still counts in full.
    img.draw_image(0, 0, 0, 0, sprite, mask, -1, 1);
    for (unsigned int y = 0; y < 3; ++y)
      for (unsigned int x = 0; x < 3; ++x) EXPECT_FLOAT_EQ(img(x, y), dst(x, y) + mask(x, y) * sprite(x, y));
  }
}

TEST(BlitMasked, OtherOperandTypes) {
  const Kelm<float> dst = ramp<float>(5, 4, 1, 2, 3, 0.75);
  {
    const Kelm<double> sprite = ramp<double>(3, 2, 1, 2, 0.1, 0.3), mask = ramp<double>(3, 2, 1, 1, 0.05, 0.15);
    Kelm<float> img(dst, false);
    img.draw_image(1, 1, 0, 0, sprite, mask, 0.8f, 1);
    // The reference gets 0.8f, not 0.8, so both sides use the same rounded opacity.
    expect_near_image(img, reference(dst, sprite, mask, 1, 1, 0, 0, 0.8f, 1), 1e-6);
  }
  {
    const Kelm<unsigned char> sprite = ramp<unsigned char>(3, 2, 1, 2, 5, 20);
    const Kelm<float> mask = ramp<float>(3, 2, 1, 2, 0, 0.1);
    Kelm<float> img(dst, false);
    // Column 0 of the sprite is cut off. The mask reaches 1.1 against a maximum of 0.9, so the
    // last pixels have a negative target factor.
    img.draw_image(-1, 2, 0, 0, sprite, mask, 1, 0.9f);
    expect_near_image(img, reference(dst, sprite, mask, -1, 2, 0, 0, 1, 0.9f), 1e-6);
  }
}

TEST(BlitMasked, Errors) {
  Kelm<float> img(4, 4, 1, 1, 2.0f);
  const Kelm<float> sprite(3, 3, 1, 1, 1.0f), narrow(2, 3, 1, 1, 1.0f);
  // Even wholly outside the image.
  try {
    img.draw_image(100, 100, 0, 0, sprite, narrow, 1, 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[512];
    // The message holds buffer addresses, so the expected text has to be built at run time from
    // the live images.
    std::snprintf(expected, sizeof(expected),
                  "[instance(4,4,1,1,%p,non-shared)] Kelm<float>::draw_image(): Sprite (3,3,1,1,%p) and mask "
                  "(2,3,1,1,%p) have incompatible dimensions.",
                  static_cast<void*>(img.data), static_cast<const void*>(sprite.data),
                  static_cast<const void*>(narrow.data));
    EXPECT_STREQ(e.what(), expected);
  }
  // Depth must match as well as width and height; only the channel count may differ.
  EXPECT_THROW(img.draw_image(0, 0, 0, 0, sprite, Kelm<float>(3, 3, 2, 1, 1.0f), 1, 1), KelmArgumentException);
  // A mask maximum of 0 is refused rather than divided by.
  EXPECT_THROW(img.draw_image(0, 0, 0, 0, sprite, Kelm<float>(3, 3, 1, 1, 1.0f), 1, 0), KelmArgumentException);
  // The refused calls must not have written anything.
  for (float v : img) EXPECT_EQ(v, 2.0f);
  // An empty target, sprite or mask returns before the test.
  Kelm<float> empty;
  EXPECT_NO_THROW(empty.draw_image(0, 0, 0, 0, sprite, narrow, 1, 1));
  // This call also has mismatched dimensions and a maximum of 0, either of which would throw if
  // the empty mask were not noticed first.
  EXPECT_NO_THROW(img.draw_image(0, 0, 0, 0, sprite, Kelm<float>(), 1, 0));
  EXPECT_NO_THROW(img.draw_image(0, 0, 0, 0, Kelm<float>(), narrow, 1, 1));
}

TEST(BlitMasked, OverlappingOperandsAreCopiedFirst) {
  // The sprite is the image itself, shifted by one column: no smear.
  Kelm<float> img = ramp<float>(5, 1, 1, 1, 0, 1);
  const Kelm<float> full(5, 1, 1, 1, 1.0f);
  // Copying left to right within the one buffer would spread the first 0 over the whole row. The
  // last value, 4, is clipped.
  img.draw_image(1, 0, 0, 0, img, full, 1, 1);
  const float shifted[5] = { 0, 0, 1, 2, 3 };
  for (unsigned int x = 0; x < 5; ++x) EXPECT_EQ(img[x], shifted[x]);
  // The mask is a view of the image itself.
  Kelm<float> img2(4, 1, 1, 1, { 1, 0, 1, 0 });
  const Kelm<float> view = img2.get_shared();
  // The image's own values act as weights: a 1 gives (1 * 0 + 9 * 1) / 1 = 9, and a 0 keeps the
  // pixel.
  img2.draw_image(0, 0, 0, 0, Kelm<float>(4, 1, 1, 1, 9.0f), view, 1, 1);
  const float masked[4] = { 9, 0, 9, 0 };
  for (unsigned int x = 0; x < 4; ++x) EXPECT_EQ(img2[x], masked[x]);
}
