// Cropping with the four boundary conditions, for every pixel type; the
// in-place crop and the keepers of one axis; the patch crop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;

namespace {

// Crops small images to boxes given by two inclusive corners, inside and beyond the image, and
// compares the pixels with rows written out by hand or with ref_map, which works out source
// coordinates independently. In the four-axis form code 1 repeats the nearest edge, 2 tiles the
// image, 3 mirrors it, and the other codes tried give zeros outside. The in-place calls are also
// checked for sizes, buffer ownership and what is left after a refusal. The patch form, with two
// coordinates per corner, gives the codes another meaning.
Kelm<char> text(const char* s, unsigned int w) { return Kelm<char>(s, w, 1, 1, 1, false); }
std::string chars(const Kelm<char>& img) { return std::string(img.data, img.size()); }

// Independent reference of the mapping of one coordinate.
long ref_map(long v, long n, unsigned int bc) {
  if (bc == 1) return v < 0 ? 0 : v >= n ? n - 1 : v;
  // The remainder of a negative number is negative in C++, hence the second addition: v = -4, n =
  // 3 gives -1, then 2.
  if (bc == 2) return ((v % n) + n) % n;
  if (bc == 3) {
    // The mirrored pattern has period 2n, its second half running backwards, so edge pixels appear
    // twice: with n = 3, v = 4 gives m = 4 and source 1, and v = -4 gives m = 2 and source 2.
    const long m = ((v % (2 * n)) + 2 * n) % (2 * n);
    return m < n ? m : 2 * n - 1 - m;
  }
  // -1 marks a position outside the image; callers must test for it before indexing.
  return v >= 0 && v < n ? v : -1;
}

// The box from -4 to 6 covers 11 positions, so source pixel 0 lands at index 4 of each expected
// row, with four positions outside on either side.
template<typename T> void check_worked_row(T a, T b, T c) {
  Kelm<T> row(3, 1, 1, 1);
  row[0] = a;
  row[1] = b;
  row[2] = c;
  const T z = 0;
  const std::vector<T> zero = { z, z, z, z, a, b, c, z, z, z, z };
  const struct {
    unsigned int boundary;
    std::vector<T> expected;
  } cases[] = {
    { 0, zero },
    { 1, { a, a, a, a, a, b, c, c, c, c, c } },
    { 2, { c, a, b, c, a, b, c, a, b, c, a } },
    { 3, { c, c, b, a, a, b, c, c, b, a, a } },
    { 4, zero },
    { 4294967295u, zero },
  };
  for (const auto& k : cases) {
    const Kelm<T> r = row.get_crop(6, 0, 0, 0, -4, 0, 0, 0, k.boundary);  // corners in either order
    ASSERT_EQ(r.width, 11u);
    ASSERT_EQ(r.height, 1u);
    for (unsigned int i = 0; i < 11; ++i) EXPECT_EQ(r[i], k.expected[i]) << k.boundary << " at " << i;
  }
}

}  // namespace

// The values are chosen to show a passage through another type: 18446744073709551615 does not
// survive a double, 1e300 overflows a float and 65535 a signed short.
TEST(Crop, WorkedRowUnderEveryBoundary) {
  check_worked_row<char>('a', 'b', 'c');
  check_worked_row<uint64>(18446744073709551615ULL, 1, 9223372036854775808ULL);
  check_worked_row<double>(-1.5, 2.25, 1e300);
  check_worked_row<unsigned short>(1, 2, 65535);

  // The 64-bit unsigned block (-2..1) of the row a b c.
  Kelm<uint64> row(3, 1, 1, 1);
  row[0] = 7;
  row[1] = 18446744073709551615ULL;
  row[2] = 9;
  const uint64 a = 7, b = 18446744073709551615ULL, c = 9;
  // One row per boundary code, one column per position from -2 to 1. Under code 3, position -2
  // mirrors to source 1 and -1 to source 0, which gives b, a, a, b.
  const uint64 expected[4][4] = { { 0, 0, a, b }, { a, a, a, b }, { b, c, a, b }, { b, a, a, b } };
  for (unsigned int bc = 0; bc < 4; ++bc) {
    const Kelm<uint64> r = row.get_crop(1, 0, 0, 0, -2, 0, 0, 0, bc);
    for (unsigned int i = 0; i < 4; ++i) EXPECT_EQ(r[i], expected[bc][i]) << bc;
  }
}

TEST(Crop, FourAxesAgainstReference) {
  Kelm<int> img(3, 4, 2, 2);
  // Every pixel is distinct and none is 0, so a zero in a result can only mean outside and a wrong
  // source pixel cannot pass unnoticed.
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<int>(i * 7 + 1);
  // Each box lists x, y, z, c of one corner, then of the other. The first is the whole image, the
  // third lies wholly outside, and the last has its corners swapped on every axis.
  const int boxes[][8] = { { 0, 0, 0, 0, 2, 3, 1, 1 },    { -2, -1, -1, 0, 4, 5, 2, 1 }, { 5, 6, 3, 2, 9, 9, 4, 3 },
                           { -7, 1, 0, -3, -1, 2, 0, 4 }, { 1, -9, -3, 1, 1, 9, 5, 1 },  { 2, 3, 1, 1, -5, -6, -4, -2 } };
  for (const auto& b : boxes)
    for (unsigned int bc = 0; bc < 5; ++bc) {
      const Kelm<int> r = img.get_crop(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], bc);
      const int x0 = std::min(b[0], b[4]), y0 = std::min(b[1], b[5]), z0 = std::min(b[2], b[6]),
                c0 = std::min(b[3], b[7]);
      // Both corners belong to the box, hence the 1: x from -7 to -1 makes 7 columns.
      ASSERT_EQ(r.width, static_cast<unsigned int>(std::abs(b[4] - b[0]) + 1));
      ASSERT_EQ(r.spectrum, static_cast<unsigned int>(std::abs(b[7] - b[3]) + 1));
      for (unsigned int c = 0; c < r.spectrum; ++c)
        for (unsigned int z = 0; z < r.depth; ++z)
          for (unsigned int y = 0; y < r.height; ++y)
            for (unsigned int x = 0; x < r.width; ++x) {
              const unsigned int code = bc == 4 ? 0 : bc;
              const long sx = ref_map(x0 + static_cast<long>(x), 3, code), sy = ref_map(y0 + static_cast<long>(y), 4, code),
                         sz = ref_map(z0 + static_cast<long>(z), 2, code), sc = ref_map(c0 + static_cast<long>(c), 2, code);
              // Being outside along a single axis is enough to make the pixel zero; this arises
              // only for codes 0 and 4, as the other mappings always return a valid index.
              const int expected = sx < 0 || sy < 0 || sz < 0 || sc < 0 ? 0 : img(sx, sy, sz, sc);
              ASSERT_EQ(r(x, y, z, c), expected) << bc << " " << x << y << z << c;
            }
    }
  // A 1x1x1x1 source fills any box with its value under codes 1 to 3.
  const Kelm<float> one(1, 1, 1, 1, 5.0f);
  // Code 0 is left out because it would put zeros around the single pixel.
  for (unsigned int bc = 1; bc < 4; ++bc) {
    const Kelm<float> r = one.get_crop(-3, -2, -1, -1, 3, 2, 1, 1, bc);
    for (uint64 i = 0; i < r.size(); ++i) ASSERT_EQ(r[i], 5.0f);
  }
}

TEST(Crop, MirroredRowsInEachVectorForm) {
  // The mirrored runs of 4- and 8-byte values are copied reversed a vector
  // at a time: rows of every width up to four vectors, boxes reaching two
  // widths out on both sides.
  vector_forms_test::for_each_form([](bool) {
    for (unsigned int w = 1; w <= 33; ++w) {
      Kelm<float> f(w, 2, 1, 1);
      Kelm<int64> l(w, 2, 1, 1);
      for (uint64 i = 0; i < f.size(); ++i) f[i] = static_cast<float>(i), l[i] = static_cast<int64>(i * 3);
      // For w = 3 the box runs from -7 to 11: the ends fall one or more columns past a whole
      // number of widths, so cut runs are met as well as full ones.
      const int a = -2 * static_cast<int>(w) - 1, b = 3 * static_cast<int>(w) + 2;
      const Kelm<float> rf = f.get_crop(a, 0, 0, 0, b, 1, 0, 0, 3);
      const Kelm<int64> rl = l.get_crop(a, -1, 0, 0, b, 2, 0, 0, 3);
      for (unsigned int x = 0; x < rf.width; ++x) {
        const long sx = ref_map(a + static_cast<long>(x), w, 3);
        for (unsigned int y = 0; y < 2; ++y) ASSERT_EQ(rf(x, y), f(sx, y)) << w << " " << x;
        // The box starts at row -1, so result rows 0 to 3 come from source rows 0, 0, 1, 1.
        for (unsigned int y = 0; y < 4; ++y) ASSERT_EQ(rl(x, y), l(sx, ref_map(static_cast<long>(y) - 1, 2, 3))) << w;
      }
    }
  });
}

TEST(Crop, InPlaceKeepersAndFailures) {
  Kelm<char> img = text("abcdefgh", 8);
  img.crop(1, 0, 0, 0, 4, 0, 0, 0, 3);
  EXPECT_EQ(chars(img), "bcde");
  EXPECT_FALSE(img.is_shared);
  Kelm<char> two("ABCDabcd", 4, 2, 1, 1, false);
  EXPECT_EQ(chars(two.get_crop(2, 0, 0, 0, 3, 1, 0, 0, 0)), "CDcd");
  two.columns(3, 3);
  EXPECT_EQ(chars(two), "Dd");

  // channels(-1, spectrum) adds a zero channel on each side.
  Kelm<float> rgb(2, 1, 1, 3, 4.0f);
  rgb.channels(-1, 3);
  ASSERT_EQ(rgb.spectrum, 5u);
  EXPECT_EQ(rgb(1, 0, 0, 0), 0.0f);
  EXPECT_EQ(rgb(1, 0, 0, 1), 4.0f);
  EXPECT_EQ(rgb(1, 0, 0, 4), 0.0f);
  Kelm<float> vol(2, 3, 4, 1, 1.0f);
  // The calls chain on the same image: slices 2 and 3 of the four exist, while 4 and 5 are added
  // as zeros.
  vol.rows(1, 1).slices(2, 5);
  EXPECT_EQ(vol.height, 1u);
  EXPECT_EQ(vol.depth, 4u);
  EXPECT_EQ(vol(0, 0, 1), 1.0f);
  EXPECT_EQ(vol(0, 0, 2), 0.0f);

  kelm_test::Message_capture quiet(0);
  try {
    Kelm<char>().crop(0, 0, 0, 0, 1, 0, 0, 0, 0);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,0,0,(nil),non-shared)] Kelm<char>::crop(): Empty instance.");
  }
  try {
    Kelm<uint64>().get_crop(0, 0, 0, 0, 0, 0, 0, 0, 1);
    FAIL();
  } catch (const KelmInstanceException& e) {
    // The message names crop() although get_crop() was called, and spells the type as "unsigned
    // int64".
    EXPECT_STREQ(e.what(), "[instance(0,0,0,0,(nil),non-shared)] Kelm<unsigned int64>::crop(): Empty instance.");
  }
  Kelm<float> none;
  EXPECT_THROW(none.rows(0, 1), KelmInstanceException);
  // A box of 2^32 positions cannot be held: refused before allocating.
  EXPECT_THROW(Kelm<char>(1, 1, 1, 1, 'a').get_crop(-2147483647 - 1, 0, 0, 0, 2147483647, 0, 0, 0, 0),
               KelmInstanceException);
  // Rows -2147483648 to 2147483647 make 2^32, one more than a 32-bit unsigned height can hold.
  EXPECT_THROW(Kelm<float>(1, 1, 1, 1, 0.0f).get_crop(0, -2147483647 - 1, 0, 2147483647, 2), KelmInstanceException);

  // A shared 4x4 image cropped in place keeps its buffer when the count stays.
  float buf[16];
  for (int i = 0; i < 16; ++i) buf[i] = static_cast<float>(i);
  Kelm<float> view(buf, 4, 4, 1, 1, true);
  // 3 x 3 needs 9 values where the view has 16, so the call throws and leaves both sizes and
  // pixels untouched.
  EXPECT_THROW(view.crop(0, 0, 0, 0, 2, 2, 0, 0, 0), KelmArgumentException);
  EXPECT_EQ(view.width, 4u);
  EXPECT_EQ(buf[5], 5.0f);
  view.crop(-2, 1, 0, 0, 5, 2, 0, 0, 1);
  EXPECT_EQ(view.width, 8u);
  EXPECT_EQ(view.height, 2u);
  EXPECT_EQ(view.data, buf);
  // Columns -2 to 5 of source row 1, which holds 4 5 6 7, with the edges repeated.
  const float first_row[8] = { 4, 4, 4, 5, 6, 7, 7, 7 };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], first_row[i]) << i;
}

TEST(Crop, PatchCrop) {
  Kelm<unsigned char> img(2, 2, 3, 2);
  for (uint64 i = 0; i < img.size(); ++i) img[i] = static_cast<unsigned char>(i + 10);
  // Code 0 and 1 fill the outside with that number; 2 takes the nearest edge.
  const Kelm<unsigned char> ones = img.get_crop(-1, 0, 1, 0, 1);
  ASSERT_EQ(ones.width, 3u);
  ASSERT_EQ(ones.depth, 1u);
  // The patch form keeps both channels but only slice 0 of the three.
  ASSERT_EQ(ones.spectrum, 2u);
  EXPECT_EQ(ones(0, 0, 0, 0), 1);
  EXPECT_EQ(ones(1, 0, 0, 0), 10);
  EXPECT_EQ(ones(2, 0, 0, 1), 10 + 12 + 1);  // slice 0 of channel 1
  EXPECT_EQ(img.get_crop(-1, 0, 1, 0, 0)(0, 0), 0);
  const Kelm<unsigned char> edge = img.get_crop(1, 1, -1, -1, 2);
  EXPECT_EQ(edge(0, 0), 10);
  // Position (2, 2) is source (1, 1), the fourth pixel, 10 + 3. Here too the corners were given in
  // reverse.
  EXPECT_EQ(edge(2, 2), 13);
  EXPECT_EQ(edge(2, 0, 0, 1), 23);
  // An empty image gives an empty patch, where the four-axis form throws.
  EXPECT_TRUE(Kelm<float>().get_crop(0, 0, 1, 1, 0).is_empty());
  // Inside: a copy of slice 0, whatever the code.
  const Kelm<float> f(3, 3, 2, 1, 2.0f);
  EXPECT_EQ(f.get_crop(0, 0, 2, 2, 5).size(), 9u);
}
