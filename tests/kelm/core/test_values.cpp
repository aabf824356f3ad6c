// Small value operations: in-place addition, byte-order reversal, fills,
// setting one value, evenly spaced sequences and the maximum and minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "capture.h"
#include "kelm/core/image.h"

using namespace kelm_library;
using kelm_test::Message_capture;

namespace {
// The final false makes the image own a copy of the numbers, since v is destroyed on return and a
// shared image would be left pointing at freed memory.
Kelm<float> values(std::vector<float> v) {
  return Kelm<float>(v.data(), static_cast<unsigned>(v.size()), 1, 1, 1, false);
}
std::vector<float> as_vector(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }
}  // namespace

TEST(Values, AddCyclesAShorterOperand) {
  Kelm<float> a = values({0, 0, 0, 0, 0, 0});
  a += values({1, 2, 3, 4});
  EXPECT_EQ(as_vector(a), (std::vector<float>{1, 2, 3, 4, 1, 2}));
  Kelm<float> b = values({0, 0, 0});
  // The target's size decides how many values are added, so 4 and 5 are ignored and b stays at
  // three values.
  b += values({1, 2, 3, 4, 5});
  EXPECT_EQ(as_vector(b), (std::vector<float>{1, 2, 3}));
  b += b;
  EXPECT_EQ(as_vector(b), (std::vector<float>{2, 4, 6}));
  // An empty operand adds nothing, and an empty target stays empty instead of taking the operand's
  // size.
  b += Kelm<float>();
  Kelm<float> e;
  e += b;
  EXPECT_TRUE(e.is_empty());
  EXPECT_EQ(as_vector(b), (std::vector<float>{2, 4, 6}));

  // A view added to its own parent reads the values as they were before.
  Kelm<float> parent = values({1, 2, 3, 4});
  const Kelm<float> head = parent.get_shared_points(0, 1);
  // The two values of head are cycled as 1, 2, 1, 2, giving 3+1=4 and 4+2=6 at the end. Reading
  // the already updated parent would give 5 and 8 there.
  parent += head;
  EXPECT_EQ(as_vector(parent), (std::vector<float>{2, 4, 4, 6}));
}

TEST(Values, ReverseByteOrder) {
  // Each value is converted to the named type, has its bytes reversed there and is converted back.
  // As 16 bits, 1 is 0x0001 and becomes 0x0100, or 256; as 32 bits it becomes 2^24. One-byte types
  // have nothing to swap, so only the truncation shows (3.7 to 3). The reversed double is too tiny
  // for a float and comes back as 0.
  const struct { const char* name; float in, out; } cases[] = {
    {"ushort", 1, 256}, {"unsigned short", 1, 256}, {"int", 1, 16777216}, {"uchar", 3.7f, 3},
    {"char", -2.5f, -2}, {"double", 1, 0}, {"uint64", 1, 72057594037927936.0f}, {"short", 256, 1},
  };
  for (const auto& c : cases) {
    Kelm<float> img = values({c.in});
    float* const buffer = img.data;
    img.reverse_byte_order(c.name);
    EXPECT_EQ(img[0], c.out) << c.name;
    EXPECT_EQ(img.data, buffer) << c.name;
  }
  // "float", and any other name (letter case matters), reverse in place.
  const float f = 1.5f;
  unsigned char bytes[4];
  std::memcpy(bytes, &f, 4);
  std::swap(bytes[0], bytes[3]);
  std::swap(bytes[1], bytes[2]);
  float reversed;
  std::memcpy(&reversed, bytes, 4);
  for (const char* name : {"float", "Float", "whatever"}) {
    Kelm<float> img = values({f, 2.0f});
    img.reverse_byte_order(name);
    // The bytes are compared because the reversed pattern of 1.5, 0x0000C03F, is a subnormal float
    // that prints as an unhelpful tiny number.
    EXPECT_EQ(std::memcmp(&img[0], &reversed, 4), 0) << name;
    img.reverse_byte_order(name);
    EXPECT_EQ(as_vector(img), (std::vector<float>{1.5f, 2.0f}));
  }
  Kelm<float> none;
  none.reverse_byte_order("int");
  EXPECT_TRUE(none.is_empty());
}

TEST(Values, Fills) {
  const Kelm<float> img = values({9, 9, 9, 9, 9, 9, 9, 9});
  const Kelm<float> z = img.get_fill(-0.0f);
  // The sign bit is checked because -0.0f == 0.0f holds, so an ordinary comparison would not
  // notice a negative zero.
  for (const float v : z) EXPECT_FALSE(std::signbit(v));
  EXPECT_TRUE(Kelm<float>().get_fill(3.0f).is_empty());
  // With true the three values repeat over all eight positions; with false they are written once
  // and the remaining 9s stay.
  EXPECT_EQ(as_vector(img.get_fill(values({1, 2, 3}), true)), (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2}));
  EXPECT_EQ(as_vector(img.get_fill(values({1, 2, 3}), false)), (std::vector<float>{1, 2, 3, 9, 9, 9, 9, 9}));
  // No values to repeat: a copy of the image, never uninitialised memory.
  const Kelm<float> copy = img.get_fill(Kelm<float>(), true);
  EXPECT_EQ(as_vector(copy), as_vector(img));
  EXPECT_NE(copy.data, img.data);
  // A fill of a shared image owns its buffer.
  Kelm<float> src = values({1, 2});
  const Kelm<float> view(src, true);
  EXPECT_FALSE(view.get_fill(5.0f).is_shared);
}

TEST(Values, SetValue) {
  const Kelm<float> img = values({1, 2, 3});
  EXPECT_EQ(as_vector(img.get_set_value(1, 0, 0, 0, 0.1)), (std::vector<float>{1, 0.1f, 3}));
  // Coordinates outside the image give an unchanged copy: one below zero, one just past the last
  // x, and y = 1 in an image of one row.
  EXPECT_EQ(as_vector(img.get_set_value(-1, 0, 0, 0, 7)), as_vector(img));
  EXPECT_EQ(as_vector(img.get_set_value(3, 0, 0, 0, 7)), as_vector(img));
  EXPECT_EQ(as_vector(img.get_set_value(0, 1, 0, 0, 7)), as_vector(img));
}

TEST(Values, LinearSequence) {
  // Fractions are cut, so the middle of 0 to 1 is 0.5 and becomes 0. A falling range steps down,
  // and a single value is the start. The last pair lies at 2^63 and 2048 above it, neighbouring
  // doubles that single precision could not tell apart.
  const struct { unsigned n; uint64 a, b; std::vector<uint64> expected; } cases[] = {
    {5, 0, 8, {0, 2, 4, 6, 8}}, {3, 0, 1, {0, 0, 1}}, {4, 10, 1, {10, 7, 4, 1}}, {1, 123, 5, {123}},
    {2, 9223372036854775808ull, 9223372036854777856ull, {9223372036854775808ull, 9223372036854777856ull}},
  };
  for (const auto& c : cases) {
    const Kelm<uint64> seq = Kelm<uint64>::linear_sequence(c.n, c.a, c.b);
    EXPECT_EQ(seq.width, 1u);
    EXPECT_EQ(std::vector<uint64>(seq.begin(), seq.end()), c.expected) << c.n;
  }
  EXPECT_TRUE(Kelm<uint64>::linear_sequence(0, 1, 2).is_empty());
}

TEST(Values, MaxMin) {
  const int v[] = {3, 7, 7, 1};
  Kelm<int> img(v, 4, 1, 1, 1, false);
  int mn = 0;
  int& mx = img.max_min(mn);
  // The maximum comes back as a reference into the buffer, and of the two 7s the first is chosen.
  // Writing through mx therefore changes img[1].
  EXPECT_EQ(&mx, img.data + 1);
  EXPECT_EQ(mn, 1);
  mx = 0;
  EXPECT_EQ(img[1], 0);
  const int one = -4;
  Kelm<int> single(&one, 1, 1, 1, 1, false);
  EXPECT_EQ(single.max_min(mn), -4);
  EXPECT_EQ(mn, -4);
  Message_capture cap(0);
  try {
    // There is no element to return a reference to, so an empty image has to throw.
    Kelm<int>().max_min(mn);
    FAIL();
  } catch (const KelmInstanceException& e) {
    char expected[160];
    // The text printed for %p depends on the platform, so the expected message is formatted here
    // too.
    std::snprintf(expected, sizeof(expected),
                  "[instance(0,0,0,0,%p,non-shared)] Kelm<int>::max_min(): Empty instance.",
                  static_cast<void*>(nullptr));
    EXPECT_STREQ(e.what(), expected);
  }
}
