// Shared views: points, rows, slices and channels of a parent's buffer.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "kelm/core/image.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {
// Each value equals its own buffer index, so a value read through a view also tells its offset.
Kelm<float> ramp(unsigned w, unsigned h, unsigned d, unsigned s) {
  Kelm<float> img(w, h, d, s);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<float>(i);
  return img;
}
}  // namespace

TEST(Views, ShapesAndOffsets) {
  Kelm<float> img = ramp(3, 4, 2, 2);  // W=3 H=4 D=2 S=2
  const Kelm<float> pts = img.get_shared_points(0, 5);  // runs on into the next row
  EXPECT_TRUE(pts.is_shared);
  EXPECT_EQ(pts.width, 6u);
  EXPECT_EQ(pts.data, img.data);
  // Row numbers count on past the height: 0 to 7 covers 4 rows in each of 2 slices, which lie one
  // after the other in the buffer.
  const Kelm<float> rows = img.get_shared_rows(0, 7);  // both slices of channel 0
  EXPECT_EQ(rows.width, 3u);
  EXPECT_EQ(rows.height, 8u);
  const Kelm<float> sl = img.get_shared_slices(1, 1, 1);
  EXPECT_EQ(sl.data, img.ptr(0, 0, 1, 1));
  EXPECT_EQ(sl.depth, 1u);
  const Kelm<float> last = img.get_shared_channels(1, 1);
  EXPECT_EQ(last.data, img.ptr(0, 0, 0, 1));
  EXPECT_EQ(last.size(), 24u);
  const Kelm<float>& constant_img = img;
  // Row 2 of slice 1 starts at index (1*4 + 2)*3 = 18.
  EXPECT_EQ(constant_img.get_shared_rows(2, 2, 1, 0).data, img.ptr(0, 2, 1, 0));
}

TEST(Views, WritesGoThroughAndEmptyingLeavesTheParent) {
  Kelm<float> img = ramp(4, 3, 1, 3);
  Kelm<float> ch = img.get_shared_channels(2, 2);
  ch(1, 2) = -5;
  EXPECT_EQ(img(1, 2, 0, 2), -5.0f);
  // Points 1 to 2 of row 2 make a view of two values, so its index 1 is x = 2 in both ch and img.
  Kelm<float> view_of_view = ch.get_shared_points(1, 2, 2);
  view_of_view[1] = -6;
  EXPECT_EQ(img(2, 2, 0, 2), -6.0f);
  float* const buffer = img.data;
  // Emptying a view must only detach it; freeing or clearing the buffer would destroy the parent's
  // values.
  ch.assign(0, 0, 0, 0);
  EXPECT_EQ(img.data, buffer);
  EXPECT_EQ(img(1, 2, 0, 2), -5.0f);
}

TEST(Views, Refusals) {
  Message_capture cap(0);
  Kelm<float> empty;
  try {
    empty.get_shared_rows(0, 0);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[200];
    // The x range ends at width - 1, which for a width of 0 wraps round in unsigned arithmetic to
    // 4294967295.
    std::snprintf(expected, sizeof(expected),
                  "[instance(0,0,0,0,%p,non-shared)] Kelm<float>::get_shared_rows(): Invalid request of a "
                  "shared-memory subset (0->4294967295,0->0,0,0).",
                  static_cast<void*>(nullptr));
    EXPECT_STREQ(e.what(), expected);
  }
  Kelm<float> img = ramp(2, 2, 1, 2);
  // A range whose begin lies after its end is refused, even when both numbers are inside the
  // image.
  EXPECT_THROW(img.get_shared_points(1, 0), KelmArgumentException);
  EXPECT_THROW(img.get_shared_rows(1, 0), KelmArgumentException);
  EXPECT_THROW(img.get_shared_slices(1, 0), KelmArgumentException);
  EXPECT_THROW(img.get_shared_channels(2, 2), KelmArgumentException);
  // The image holds 2*2*2 = 8 values, so 7 is the last valid index and 8 is one too far.
  EXPECT_THROW(img.get_shared_points(0, 8), KelmArgumentException);
  EXPECT_THROW(img.get_shared_points(0xFFFFFFFFu, 0), KelmArgumentException);  // negative begin
  Kelm<float> view = img.get_shared_channels(0, 1);
  try {
    view.get_shared_channels(0, 5);
    FAIL();
  } catch (const KelmArgumentException& e) {
    // Only part of the message is matched, as the prefix before it holds a buffer address. The
    // leading comma matters: without it, "non-shared" would match as well.
    EXPECT_NE(std::string(e.what()).find(",shared)] Kelm<float>::get_shared_channels(): Invalid request of a "
                                         "shared-memory subset (0->1,0->1,0->0,0->5)."),
              std::string::npos);
  }
  Kelm<unsigned char> bytes(2, 2, 1, 1, 0);
  EXPECT_THROW(bytes.get_shared_channels(0, 1), KelmArgumentException);
}

TEST(Views, OffsetsBeyondThirtyTwoBits) {
  // A one-byte image of 2^32 + 16 values, allocated but never touched: the
  // view of its last row must start past the first 2^32 values.
  Message_capture cap(0);
  Kelm<unsigned char> big;
  try {
    big.assign(16, 268435457u, 1, 1);
  } catch (const KelmInstanceException&) {
    // The allocation can fail on machines with little memory, which says nothing about offsets, so
    // the test is skipped.
    GTEST_SKIP() << "not enough address space";
  }
  // The row starts at 268435456*16 = 2^32. Computed in 32 bits, that offset would wrap to 0 and
  // the view would point at the first row.
  const Kelm<unsigned char> row = big.get_shared_rows(268435456u, 268435456u);
  EXPECT_EQ(row.data, big.data + 4294967296ULL);
  EXPECT_EQ(row.width, 16u);
}
