// Drawing conventions, points and boxes: the first checks, the opacity rule,
// clipping, the byte box's mix, the line-pattern phase and brightness.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "kelm/core/image.h"
#include "kelm/draw/draw_rules.h"

using namespace kelm_library;

namespace {

Kelm<float> constant(unsigned int w, unsigned int h, unsigned int d, unsigned int s, float v) {
  Kelm<float> img(w, h, d, s);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = v;
  return img;
}

// Reference value box: every value of the ordered box inside the image set.
template<typename T>
Kelm<T> reference_box(const Kelm<T>& img, int x0, int y0, int z0, int c0, int x1, int y1, int z1, int c1, T value) {
  // The copy must own its values: the caller draws on base again for the next box, so writing the
  // reference must not alter it.
  Kelm<T> res(img, false);
  for (unsigned int c = 0; c < img.spectrum; ++c)
    for (unsigned int z = 0; z < img.depth; ++z)
      for (unsigned int y = 0; y < img.height; ++y)
        for (unsigned int x = 0; x < img.width; ++x) {
          // Taking v as long keeps the comparison signed; against an unsigned coordinate, a corner
          // of -5 would turn into a huge number. Both ends count, in either order: corners 3 and 1
          // accept 1, 2 and 3. Walking the image instead of the box means no box size is ever
          // computed.
          const auto in = [](long v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
          if (in(x, x0, x1) && in(y, y0, y1) && in(z, z0, z1) && in(c, c0, c1)) res(x, y, z, c) = value;
        }
  return res;
}

}  // namespace

TEST(PointsBoxes, EmptyTargetIgnoresNullColour) {
  Kelm<float> empty;
  Kelm<float> no_height(3, 0, 1, 1);
  // One target has no dimensions at all, the other only a zero height, so the emptiness check has
  // to come before the colour check and has to notice a single zero dimension.
  for (Kelm<float>* img : { &empty, &no_height }) {
    // The cast names the colour type, which a bare nullptr cannot do for a method drawn with both
    // float and byte colours.
    EXPECT_NO_THROW(img->draw_point(0, 0, 0, static_cast<const float*>(nullptr), 1));
    EXPECT_NO_THROW(img->draw_rectangle(0, 0, 0, 2, 2, 0, nullptr, 1));
    EXPECT_NO_THROW(img->draw_rectangle(0, 0, 2, 2, nullptr, 1));
    EXPECT_NO_THROW(img->draw_rectangle(0, 0, 0, 0, 2, 2, 0, 0, 1.0f, 1));
  }
}

TEST(PointsBoxes, NullColourNamesTheMethod) {
  Kelm<float> img = constant(2, 2, 1, 1, 7);
  try {
    img.draw_point(0, 0, 0, static_cast<const unsigned char*>(nullptr), 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    // The address is printed with the same %p as the message is expected to use, so the comparison
    // holds whatever form the platform gives pointers.
    std::snprintf(expected, sizeof(expected),
                  "[instance(2,2,1,1,%p,non-shared)] Kelm<float>::draw_point(): Specified color is (null).",
                  static_cast<void*>(img.data));
    EXPECT_STREQ(e.what(), expected);
  }
  try {
    img.draw_rectangle(0, 0, 1, 1, nullptr, 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<float>::draw_rectangle(): Specified color is (null)."),
              std::string::npos);
  }
  EXPECT_EQ(img[0], 7);
}

TEST(PointsBoxes, OpacityTable) {
  // old 100, colour 200.
  const struct { float opacity, expected; } cases[] = { { 2, 200 }, { 1, 200 }, { 0.5f, 150 }, { 0, 100 }, { -0.5f, 200 } };
  // From opacity 1 up the colour replaces the old value. Below 1 the result is old * (1 -
  // max(opacity, 0)) + colour * |opacity|: 0.5 gives 50 + 100 = 150, and -0.5 keeps the old value
  // whole, 100 + 100 = 200. Point, value box and colour box must agree.
  for (const auto& t : cases) {
    const float color[2] = { 200, 200 };
    Kelm<float> p = constant(3, 3, 1, 2, 100);
    p.draw_point(1, 1, 0, color, t.opacity);
    EXPECT_EQ(p(1, 1, 0, 0), t.expected) << t.opacity;
    EXPECT_EQ(p(1, 1, 0, 1), t.expected) << t.opacity;
    EXPECT_EQ(p(0, 1, 0, 0), 100);
    Kelm<float> b = constant(3, 3, 1, 1, 100);
    b.draw_rectangle(0, 0, 0, 0, 2, 2, 0, 0, 200.0f, t.opacity);
    for (float v : b) EXPECT_EQ(v, t.expected) << t.opacity;
    Kelm<float> cb = constant(3, 3, 2, 2, 100);
    cb.draw_rectangle(0, 0, 2, 2, color, t.opacity);
    for (float v : cb) EXPECT_EQ(v, t.expected) << t.opacity;
  }
}

TEST(PointsBoxes, PointColourTypesAndClipping) {
  Kelm<float> img = constant(4, 3, 2, 3, 5);
  const unsigned char red[3] = { 255, 0, 0 };
  img.draw_point(2, 1, 1, red, 1);
  EXPECT_EQ(img(2, 1, 1, 0), 255.0f);
  EXPECT_EQ(img(2, 1, 1, 1), 0.0f);
  EXPECT_EQ(img(2, 1, 1, 2), 0.0f);
  // Taken after the red point is drawn, so the loop at the end can compare the whole image, that
  // point included.
  const Kelm<float> before(img, false);
  const float c[3] = { 1, 2, 3 };
  const int outside[][3] = { { 4, 0, 0 }, { -1, 0, 0 }, { 0, 3, 0 }, { 0, -1, 0 }, { 0, 0, 2 }, { 0, 0, -1 },
                             { std::numeric_limits<int>::min(), 0, 0 } };
  for (const auto& p : outside) img.draw_point(p[0], p[1], p[2], c, 1);
  for (uint64 i = 0; i < img.size(); ++i) EXPECT_EQ(img[i], before[i]);
}

TEST(PointsBoxes, ValueBoxClipsLikeTheReference) {
  // Each row is x0, y0, z0, c0, x1, y1, z1, c1. The last one spans the full int range, where x1 -
  // x0 + 1 does not fit in an int, so clipping has to come before any width is computed.
  const int boxes[][8] = {
    { 1, 1, 0, 0, 3, 2, 0, 0 },             // inside
    { 3, 2, 0, 0, 1, 1, 0, 0 },             // corners exchanged
    { -5, -5, -1, -1, 1, 10, 5, 9 },        // over the border
    { 5, 0, 0, 0, 9, 3, 1, 1 },             // right of the image
    { 0, -9, 0, 0, 4, -1, 1, 1 },           // above it
    { 0, 0, 1, 1, 4, 3, 1, 1 },             // one slice and channel
    { std::numeric_limits<int>::min(), 0, 0, 0, std::numeric_limits<int>::max(), 0, 0, 1 },
  };
  Kelm<float> base(5, 4, 2, 2);
  // The 80 values are all different and none is -1, so a pixel written, missed or moved by mistake
  // shows up.
  for (uint64 i = 0; i < base.size(); ++i) base[i] = static_cast<float>(i);
  for (const auto& b : boxes) {
    Kelm<float> img(base, false);
    img.draw_rectangle(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], -1.0f, 1);
    const Kelm<float> ref = reference_box(base, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], -1.0f);
    // The box number in the message is a pointer difference, which works only because b is a
    // reference into boxes.
    for (uint64 i = 0; i < img.size(); ++i) ASSERT_EQ(img[i], ref[i]) << "box " << (&b - boxes) << " value " << i;
  }
}

TEST(PointsBoxes, ByteValueBox) {
  // Each row of the image serves one case. The odd start value makes the half mix fall between two
  // integers, so rounding up would give 51 and be told apart from truncation.
  Kelm<unsigned char> img(4, 3, 1, 1, 101);
  img.draw_rectangle(0, 0, 0, 0, 3, 0, 0, 0, static_cast<unsigned char>(9), 1);
  for (unsigned int x = 0; x < 4; ++x) EXPECT_EQ(img(x, 0), 9);
  // old 101, value 0, opacity 0.5: 50.5 truncated.
  img.draw_rectangle(0, 1, 0, 0, 3, 1, 0, 0, static_cast<unsigned char>(0), 0.5f);
  for (unsigned int x = 0; x < 4; ++x) EXPECT_EQ(img(x, 1), 50);
  // A mix outside the byte range saturates (101 + 200*2 = 501 -> 255), NaN gives 0.
  img.draw_rectangle(0, 2, 0, 0, 1, 2, 0, 0, static_cast<unsigned char>(200), -2.0f);
  EXPECT_EQ(img(0, 2), 255);
  EXPECT_EQ(img(1, 2), 255);
  EXPECT_EQ(img(2, 2), 101);
  // Converting NaN to an integer type is undefined in C++, so the 0 has to come from an explicit
  // rule. The box covers one pixel, and its neighbour must keep 101.
  img.draw_rectangle(2, 2, 0, 0, 2, 2, 0, 0, static_cast<unsigned char>(200), std::nanf(""));
  EXPECT_EQ(img(2, 2), 0);
  EXPECT_EQ(img(3, 2), 101);
}

TEST(PointsBoxes, FlatColourBoxCoversEverySlice) {
  Kelm<float> img = constant(4, 4, 3, 2, 0);
  const float color[2] = { 1, 2 };
  // The lower corner at y = 5 lies past the last row, 3, so the expectation below needs no upper
  // limit on y.
  img.draw_rectangle(1, 1, 2, 5, color, 1);
  for (unsigned int c = 0; c < 2; ++c)
    for (unsigned int z = 0; z < 3; ++z)
      for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x)
          EXPECT_EQ(img(x, y, z, c), x >= 1 && x <= 2 && y >= 1 ? color[c] : 0.0f);
}

TEST(DrawRules, LinePatternPhase) {
  struct tag_a {};
  struct tag_b {};
  // The tags are local types, so no other code can have moved these words. The reference matters:
  // pattern_step must advance the stored word itself, not a copy.
  std::uint32_t& a = kelm::draw_detail::hatch<tag_a>();
  EXPECT_EQ(a, 0x80000000U);
  // 0xF0F0F0F0 read from bit 31 down: four drawn, four skipped, ...
  std::string drawn;
  for (int i = 0; i < 40; ++i) drawn += kelm::draw_detail::pattern_step(0xF0F0F0F0U, a) ? '1' : '0';
  EXPECT_EQ(drawn, "1111000011110000111100001111000011110000");
  // The bit returns to the top after 32 steps, so 40 steps leave it 8 places down: 0x80000000 >>
  // 8.
  EXPECT_EQ(a, 0x00800000U);  // 40 steps: phase 8 bits in
  EXPECT_EQ(kelm::draw_detail::hatch<tag_b>(), 0x80000000U);  // one word per method

  // Each thread has its own phase, starting at bit 31.
  std::uint32_t seen = 0;
  std::thread t([&seen] { seen = kelm::draw_detail::hatch<tag_a>(); kelm::draw_detail::hatch<tag_a>() = 1; });
  // The join must come before seen is read, since the other thread writes it. That thread also
  // sets its own word to 1, which must not reach the word behind a.
  t.join();
  EXPECT_EQ(seen, 0x80000000U);
  EXPECT_EQ(a, 0x00800000U);
}

TEST(DrawRules, Brightness) {
  using kelm::draw_detail::brightness;
  // Up to 1 the factor scales the colour; above 1 it mixes towards the maximum by the excess, so
  // 1.5 gives 50 + 127.5 = 177.5.
  EXPECT_EQ(brightness(100, 1, 255), 100);
  EXPECT_EQ(brightness(100, 0.5f, 255), 50);
  EXPECT_EQ(brightness(100, 1.5f, 255), 100 * 0.5f + 255 * 0.5f);
  EXPECT_EQ(kelm::draw_detail::color_maxval<unsigned char>(), 255);
  EXPECT_EQ(kelm::draw_detail::color_maxval<float>(), 3.4028235e38f);
}
