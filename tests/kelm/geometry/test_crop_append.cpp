// Cropping with boundary conditions and appending along an axis, as texts
// and value images need them.
#include <gtest/gtest.h>

#include <string>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

// Crops and appends one-row texts and small value images, comparing the whole buffer, terminators
// included. Cropping is tried under each boundary code, in place and on a shared image, which may
// change shape only if its pixel count stays. Appending is tried from a list, where smaller images
// are aligned across the axis and padded with zeros, and in place, where an image may also be
// appended to itself.
Kelm<char> text(const char* s, unsigned int w) { return Kelm<char>(s, w, 1, 1, 1, false); }
std::string chars(const Kelm<char>& img) { return std::string(img.data, img.size()); }

}  // namespace

TEST(Crop, WorkedRowUnderEveryBoundary) {
  const Kelm<char> row = text("abc", 3);
  struct Case {
    unsigned int boundary;
    // A std::string built with an explicit length, since the zero bytes would end a plain literal.
    std::string expected;
  } const cases[] = {
    { 0, std::string("\0\0\0\0abc\0\0\0\0", 11) },
    { 1, "aaaaabccccc" },
    { 2, "cabcabcabca" },
    { 3, "ccbaabccbaa" },
    { 4, std::string("\0\0\0\0abc\0\0\0\0", 11) },
    { 4294967295u, std::string("\0\0\0\0abc\0\0\0\0", 11) },
  };
  for (const Case& c : cases) {
    Kelm<char> r = row.get_crop(6, 0, 0, 0, -4, 0, 0, 0, c.boundary);  // corners in either order
    EXPECT_EQ(r.width, 11u);
    EXPECT_EQ(chars(r), c.expected) << c.boundary;
  }
}

TEST(Crop, InsideInPlaceAndFailures) {
  Kelm<char> img = text("abcdefgh", 8);
  img.crop(1, 0, 0, 0, 4, 0, 0, 0, 3);
  EXPECT_EQ(chars(img), "bcde");
  EXPECT_FALSE(img.is_shared);

  // A 2 x 2 block of a 4 x 2 image.
  Kelm<char> two("ABCDabcd", 4, 2, 1, 1, false);
  EXPECT_EQ(chars(two.get_crop(2, 0, 0, 0, 3, 1, 0, 0, 0)), "CDcd");

  kelm_test::Message_capture quiet(0);
  try {
    Kelm<char>().crop(0, 0, 0, 0, 1, 0, 0, 0, 0);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,0,0,(nil),non-shared)] Kelm<char>::crop(): Empty instance.");
  }
  // A shared image keeps its size unless the count stays.
  char buf[4] = { 'w', 'x', 'y', 'z' };
  Kelm<char> view(buf, 4, 1, 1, 1, true);
  // Two pixels do not fill a lender of four, so the crop is refused.
  EXPECT_THROW(view.crop(0, 0, 0, 0, 1, 0, 0, 0, 0), KelmArgumentException);
  EXPECT_EQ(view.width, 4u);
  view.crop(1, 0, 0, 0, 1, 3, 0, 0, 1);  // 1 x 4: same count, written into the lender
  EXPECT_EQ(view.width, 1u);
  EXPECT_EQ(view.height, 4u);
  // Rows 1 to 3 lie outside and repeat row 0, so column 1, the 'x', fills all four places.
  EXPECT_EQ(std::string(buf, 4), "xxxx");
}

TEST(Append, ListForm) {
  // list[1] is left empty on purpose.
  KelmList<unsigned int> list(3);
  list[0].assign(3, 2, 1, 1);
  for (unsigned int k = 0; k < 6; ++k) list[0][k] = k + 1;
  list[2].assign(2, 4, 1, 1);
  for (unsigned int k = 0; k < 8; ++k) list[2][k] = 10 + k;
  // Empty images take no room; alignment 0.5 centres the 3 x 2 image in 4 rows.
  const Kelm<unsigned int> r = list.get_append('X', 0.5f);
  ASSERT_EQ(r.width, 5u);
  ASSERT_EQ(r.height, 4u);
  // The 3 x 2 image starts at row 0.5 * (4 - 2) = 1; rows 0 and 3 beside it stay zero.
  const unsigned int expected[20] = { 0, 0, 0, 10, 11,  //
                                      1, 2, 3, 12, 13,  //
                                      4, 5, 6, 14, 15,  //
                                      0, 0, 0, 16, 17 };
  for (unsigned int k = 0; k < 20; ++k) EXPECT_EQ(r[k], expected[k]) << k;
  // Alignment 1 moves the small image down by 2, so its second row, starting with 4, is the last
  // one.
  EXPECT_EQ(list.get_append('x', 1.0f)(0, 3), 4u);
  EXPECT_EQ(list.get_append('x', 0.0f)(0, 3), 0u);
  // Far outside: clipped, zeros remain.
  const Kelm<unsigned int> out = list.get_append('x', 2.0f);
  // Alignment 2 would start the small image at row 4, just below the result.
  EXPECT_EQ(out(0, 0), 0u);
  EXPECT_EQ(out(0, 3), 0u);

  KelmList<unsigned char> chans(2);
  chans[0].assign(2, 2, 1, 3);
  chans[1].assign(2, 2, 1, 1);
  // 'v' and the zero character append along channels like 'c': 3 + 1 = 4.
  for (char axis : { 'c', 'C', 'v', '\0' }) EXPECT_EQ(chans.get_append(axis, 0).spectrum, 4u);

  EXPECT_TRUE(KelmList<char>().get_append('x', 0).is_empty());
  KelmList<char> empties(2);
  EXPECT_TRUE(empties.get_append('x', 0).is_empty());
  // One image: an owning copy, also of a shared one.
  char buf[3] = { 'a', 'b', 0 };
  KelmList<char> one(1);
  one[0].assign(buf, 3, 1, 1, 1, true);
  const Kelm<char> copy = one.get_append('y', 0);
  EXPECT_FALSE(copy.is_shared);
  EXPECT_NE(copy.data, buf);
  EXPECT_EQ(chars(copy), std::string("ab\0", 3));
}

TEST(Append, TextsInPlace) {
  Kelm<char> a = text("ab", 3), b = text("cde", 4);
  a.append(b, 'x', 0);
  EXPECT_EQ(chars(a), std::string("ab\0cde\0", 7));
  // Source and destination are the same buffer, so the old seven characters must survive until
  // both halves are written.
  a.append(a, 'x', 0);  // onto itself: doubled
  EXPECT_EQ(a.width, 14u);
  EXPECT_EQ(chars(a), std::string("ab\0cde\0ab\0cde\0", 14));

  Kelm<char> e;
  e.append(b, 'x', 0);
  EXPECT_EQ(chars(e), std::string("cde\0", 4));
  // Appending to an empty image must still make a copy, not share b's buffer.
  EXPECT_NE(e.data, b.data);
  e.append(Kelm<char>(), 'x', 0);
  EXPECT_EQ(e.width, 4u);

  kelm_test::Message_capture quiet(0);
  char buf[2] = { 'x', 'y' };
  Kelm<char> view(buf, 2, 1, 1, 1, true);
  // Six characters would be needed in a borrowed buffer of two.
  EXPECT_THROW(view.append(b, 'x', 0), KelmArgumentException);
  EXPECT_EQ(view.width, 2u);
  EXPECT_EQ(view.data, buf);
}
