// Appending images along an axis: the list form with empties and
// alignments, the two-image form and the in-place form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

Kelm<char> text(const char* s, unsigned int w) { return Kelm<char>(s, w, 1, 1, 1, false); }
std::string chars(const Kelm<char>& img) { return std::string(img.data, img.size()); }

}  // namespace

TEST(Append, AlignmentsWithEmpties) {
  KelmList<unsigned int> list(3);
  list[0].assign(3, 2, 1, 1);
  for (unsigned int k = 0; k < 6; ++k) list[0][k] = k + 1;
  list[2].assign(2, 4, 1, 1);
  for (unsigned int k = 0; k < 8; ++k) list[2][k] = 10 + k;
  // The 3 x 2 image lands at row offset trunc(2 * align); the empty one takes no room.
  const struct {
    float align;
    int row;  // first row of the 3 x 2 image, -1: clipped away
  } cases[] = { { 0.0f, 0 }, { 0.5f, 1 }, { 1.0f, 2 }, { 2.0f, 4 } };
  for (const auto& c : cases) {
    const Kelm<unsigned int> r = list.get_append('X', c.align);
    ASSERT_EQ(r.width, 5u);
    ASSERT_EQ(r.height, 4u);
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 5; ++x) {
        unsigned int expected;
        if (x >= 3) expected = 10 + (x - 3) + 2 * y;  // the 2 x 4 image has no free room
        else expected = (static_cast<int>(y) - c.row >= 0 && static_cast<int>(y) - c.row < 2)
                            ? 1 + x + 3 * (y - c.row) : 0;
        EXPECT_EQ(r(x, y), expected) << c.align << " at " << x << "," << y;
      }
  }
  // A non-finite alignment places nothing.
  const Kelm<unsigned int> nan = list.get_append('x', std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan(0, 0), 0u);
  EXPECT_EQ(nan(3, 0), 0u);

  KelmList<unsigned char> chans(2);
  chans[0].assign(2, 2, 1, 3);
  chans[1].assign(2, 2, 1, 1);
  for (char axis : { 'c', 'C', 'v', '\0' }) EXPECT_EQ(chans.get_append(axis, 0).spectrum, 4u);

  EXPECT_TRUE(KelmList<char>().get_append('x', 0).is_empty());
  KelmList<int64> empties(2);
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

TEST(Append, SumBeyondThirtyTwoBitsIsRefused) {
  kelm_test::Message_capture quiet(0);
  float buf[1] = { 0 };
  KelmList<float> list(2);
  list[0].assign(buf, 2147483648u, 1, 1, 1, true);  // views of sizes only, never read
  list[1].assign(buf, 2147483648u, 1, 1, 1, true);
  EXPECT_THROW(list.get_append('x', 0), KelmInstanceException);
}

TEST(Append, TwoImagesAndInPlace) {
  Kelm<float> a(3, 2, 1, 1, 1.0f), b(2, 4, 1, 1, 2.0f);
  const Kelm<float> r = a.get_append(b, 'x', 0.5f);
  ASSERT_EQ(r.width, 5u);
  ASSERT_EQ(r.height, 4u);
  EXPECT_EQ(r(0, 0), 0.0f);
  EXPECT_EQ(r(0, 1), 1.0f);
  EXPECT_EQ(r(4, 3), 2.0f);
  EXPECT_EQ(Kelm<float>().get_append(b, 'y', 0).height, 4u);
  EXPECT_EQ(a.get_append(Kelm<float>(), 'y', 0).height, 2u);
  a.append(b, 'y', 1);
  EXPECT_EQ(a.width, 3u);
  EXPECT_EQ(a.height, 6u);
  EXPECT_EQ(a(0, 2), 0.0f);
  EXPECT_EQ(a(1, 2), 2.0f);

  Kelm<char> s = text("ab", 3), t = text("cde", 4);
  s.append(t, 'x', 0);
  EXPECT_EQ(chars(s), std::string("ab\0cde\0", 7));
  s.append(s, 'x', 0);  // onto itself: doubled
  EXPECT_EQ(chars(s), std::string("ab\0cde\0ab\0cde\0", 14));
  Kelm<char> e;
  e.append(t, 'x', 0);
  EXPECT_EQ(chars(e), std::string("cde\0", 4));
  EXPECT_NE(e.data, t.data);
  e.append(Kelm<char>(), 'x', 0);
  EXPECT_EQ(e.width, 4u);

  kelm_test::Message_capture quiet(0);
  char buf[2] = { 'x', 'y' };
  Kelm<char> view(buf, 2, 1, 1, 1, true);
  EXPECT_THROW(view.append(t, 'x', 0), KelmArgumentException);
  EXPECT_EQ(view.width, 2u);
  EXPECT_EQ(view.data, buf);
}
