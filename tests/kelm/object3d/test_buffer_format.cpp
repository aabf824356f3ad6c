// Kelm3d buffers: packed integers in float slots, and the quick and full
// checks with every message, on buffers written value by value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kelm/object3d/buffer_format.h"
#include "tests/kelm/object3d/helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {
// Checks how unsigned integers are packed into float slots, and how a flat buffer describing a 3D
// object is validated. The packing test stores values, compares the bits, then sends them through
// image copies and list moves before reading them back. The validation test starts from one good
// buffer of 43 values and derives most rows by changing, cutting or extending it; the others hold
// a single primitive. column() turns each vector into an image one value wide, and
// is_valid_Kelm3d() judges it in quick or full mode, with the text of its message compared as
// well.
const float nan_value = std::numeric_limits<float>::quiet_NaN();
const float inf_value = std::numeric_limits<float>::infinity();
}  // namespace

// Values below 2^19 are stored as ordinary floats; from there on the slot holds the integer's own
// bits with the sign bit set, so 524288 (0x00080000) becomes 0x80080000. Reading goes by the sign
// bit: set, the remaining 31 bits are the value; clear, the float is truncated. This is why bit 31
// cannot survive: 2147483648 leaves only the sign bit and reads back as 0.
TEST(Kelm3dPacking, TableSurvivesCopiesAndListInsertsBitForBit) {
  // value -> slot bits (worked by hand from the IEEE-754 layout) -> value read back.
  struct Case {
    unsigned int value;
    std::uint32_t bits;
    // Kept apart from value because the two differ once bit 31 is in use.
    unsigned int decoded;
  } const cases[] = {
    { 0U, 0x00000000U, 0U },
    { 524287U, 0x48FFFFE0U, 524287U },        // 2^19 - 1 as the exact float
    { 524288U, 0x80080000U, 524288U },        // pattern, a negative denormal
    { 2147483647U, 0xFFFFFFFFU, 2147483647U },  // pattern, a negative NaN
    { 2147483648U, 0x80000000U, 0U },          // bit 31 is lost
  };
  std::vector<float> slots;
  for (const Case& c : cases) {
    float slot;
    kelm::store_packed(slot, c.value);
    // Bits are compared rather than floats, since 2147483647 packs to a NaN, which would not equal
    // itself.
    EXPECT_EQ(bits_of(slot), c.bits) << c.value;
    slots.push_back(slot);
  }
  // -1.5f is 0xBFC00000; without its sign bit that is 0x3FC00000, or 1069547520. The same number
  // turns up below as a vertex index in the "point, -1.5 slot" row.
  slots.push_back(-1.5f);  // sign bit set: its pattern without the sign bit
  const std::vector<std::uint32_t> expected_decoded = { 0U, 524287U, 524288U, 2147483647U, 0U, 0x3FC00000U };

  const Kelm<float> original = column(slots);
  Kelm<float> copy(original), assigned;
  assigned = copy;
  // Rows 0 to 5 are all six slots; the false asks for an image with its own data instead of a view
  // of the original's.
  const Kelm<float> unshared(original.get_shared_rows(0, 5), false);
  KelmList<float> list;
  // Inserting at the front pushes the earlier records back each time, so the last record has been
  // moved by the 39 inserts after it.
  for (int k = 0; k < 40; ++k) list.insert(k % 2 ? original : unshared, 0);  // grows and moves records
  // Removing from the middle moves the tail once more, and the last record is among those checked
  // below.
  list.remove(3, 20);
  for (const Kelm<float>* img : std::initializer_list<const Kelm<float>*>{ &copy, &assigned, &unshared, &list[0], &list[list.width - 1] }) {
    // A bytewise comparison, as one of the slots is a NaN pattern. Stops here on a difference,
    // since the decoded values would then say nothing new.
    ASSERT_TRUE(same_bits(values_of(*img), slots));
    for (unsigned int k = 0; k < 6; ++k) EXPECT_EQ(kelm::load_packed(img->data[k]), expected_decoded[k]) << k;
  }
  // Positive slots read as truncated values, of which the low 32 bits count.
  EXPECT_EQ(kelm::load_packed(3.99f), 3U);
  // The float is 2^32 + 512, and its low 32 bits are 512.
  EXPECT_EQ(kelm::load_packed(4294967808.0f), 512U);
  // This NaN has its sign bit clear, so it takes the truncating path and reads as 0 instead of as
  // a pattern.
  EXPECT_EQ(kelm::load_packed(nan_value), 0U);
}

TEST(Kelm3dCheck, MessageTableFromMutationsOfOneBuffer) {
  // 3 vertices; a triangle and a segment; colour 0 a 1 x 2 image, colour 1
  // a reference to it; opacity 0 a 1 x 1 image, opacity 1 a reference to it.
  const std::vector<float> base =
      header(3, 2) + std::vector<float>{ 0, 0, 0, 1, 0, 0, 0, 1, 0 } +  // 8..16
      std::vector<float>{ 3, 0, 1, 2, 2, 0, 2 } +                        // 17..23
      std::vector<float>{ -128, 1, 2, 1, 10, 20, -128, 0, 0, 0 } +       // 24..33
      std::vector<float>{ -128, 1, 1, 1, 0.25f, -128, 0, 0, 0 };         // 34..42
  // The slot numbers in the rows below and the counts in their messages all rest on this layout:
  // header 0..7 with V in slot 6 and P in slot 7, then the sections marked above.
  ASSERT_EQ(base.size(), 43u);
  // Copies the base and overwrites single slots, given as slot and value. For example { 31, 1 }
  // turns the head of colour 1 from -128, 0, 0, 0 into -128, 1, 0, 0. With both last fields 0 the
  // entry is a reference, now to entry 1, which is itself; it is refused because a reference must
  // name an earlier entry.
  const auto set = [&base](std::initializer_list<std::pair<int, float>> changes) {
    std::vector<float> b = base;
    for (const auto& c : changes) b[c.first] = c.second;
    return b;
  };
  // Keeps the first n values. cut(30) ends right after colour 0 (slots 24..29), so colour 1 lacks
  // even its first three values, which is the count in that row's message.
  const auto cut = [&base](std::size_t n) { return std::vector<float>(base.begin(), base.begin() + n); };
  // The stored form of 524288, used both as a vertex count and as a vertex index.
  const float pattern_524288 = float_of_bits(0x80080000U);

  // One primitive per buffer over V vertices, plain colours and opacities.
  const auto one_primitive = [](float V, std::vector<float> primitive) {
    // With V = 2 the coordinates fill slots 8..13 and the primitive starts at slot 14. The last
    // four values are one colour of three channels and one opacity, so a row that expects a valid
    // buffer has nothing left over.
    std::vector<float> b = header(V, 1) + std::vector<float>(3 * static_cast<std::size_t>(V), 0.0f) + primitive;
    return b + std::vector<float>{ 1, 2, 3, 1 };
  };

  // The quick check's minimum is 8 + 3V + 6P values: a primitive needs at least two slots (a
  // point), three for its colour and one for its opacity. V = 3 and P = 2 give 29, P = 6 gives 53,
  // and the packed V of 524288 gives 1572884.
  struct Case {
    const char* name;
    std::vector<float> buffer;
    // The quick check stops at header, counts and minimum length, so it accepts a primitive of
    // size 7 or two extra values at the end. The full check walks primitives, colours and
    // opacities in that order and reports the first fault it meets. Primitive sizes are read by
    // plain conversion and not as packed values: -1.5 is reported as size 4294967295, and with P
    // raised to 6 the -128 in slot 24 is taken for a size and reported as 4294967168.
    bool full_check;
    std::string expected;  // empty: valid
  } const cases[] = {
    { "base full", base, true, "" },
    { "base quick", base, false, "" },
    { "7 values", cut(7), true, "Kelm3d has invalid dimensions (1,7,1,1)" },
    { "K as 74.99", set({ { 0, 74.99f } }), false, "Kelm3d header not found" },
    { "K as 76", set({ { 0, 76.0f } }), true, "Kelm3d header not found" },
    { "K as 75", set({ { 0, 75.0f } }), true, "" },
    { "K as 75.99", set({ { 0, 75.99f } }), true, "" },
    { "d as NaN", set({ { 5, nan_value } }), false, "Kelm3d header not found" },
    { "P 6 quick", set({ { 7, 6 } }), false,
      "Kelm3d (3,6) has only 43 values, while at least 53 values were expected" },
    { "P 6 full", set({ { 7, 6 } }), true, "Kelm3d (3,6) defines an invalid primitive [2] of size 4294967168" },
    { "minimal length", cut(29), false, "" },
    { "minimal length - 1", cut(28), false,
      "Kelm3d (3,2) has only 28 values, while at least 29 values were expected" },
    { "packed V", set({ { 6, pattern_524288 } }), false,
      "Kelm3d (524288,2) has only 43 values, while at least 1572884 values were expected" },
    { "no vertices", set({ { 6, 0 } }), true, "Kelm3d (0,2) defines no vertices but 2 primitives" },
    { "no vertices quick", set({ { 6, 0 } }), false, "Kelm3d (0,2) defines no vertices but 2 primitives" },
    { "empty", header(0, 0), true, "" },
    { "empty + 1", header(0, 0) + std::vector<float>{ 1 }, true,
      "Kelm3d (0,0) is an empty object but contains 1 value more than expected" },
    { "empty + 2", header(0, 0) + std::vector<float>{ 1, 2 }, false,
      "Kelm3d (0,0) is an empty object but contains 2 values more than expected" },
    { "12 vertices", set({ { 6, 12 } }), true, "Kelm3d (12,2) defines only 11 vertices data" },
    { "vertices only", cut(17) , false, "Kelm3d (3,2) has only 17 values, while at least 29 values were expected" },
    { "vertices only, full", cut(17), true, "Kelm3d (3,2) defines 3 vertices but no primitive" },
    { "no primitive", header(3, 0) + std::vector<float>(9, 0.0f), true,
      "Kelm3d (3,0) defines 3 vertices but no primitive" },
    { "no primitive, values after", set({ { 7, 0 } }), true, "Kelm3d (3,0) contains 26 values more than expected" },
    { "no primitive quick", set({ { 7, 0 } }), false, "" },
    { "size 7", set({ { 17, 7 } }), true, "Kelm3d (3,2) defines an invalid primitive [0] of size 7" },
    { "size 7 quick", set({ { 17, 7 } }), false, "" },
    { "size 0", set({ { 17, 0 } }), true, "Kelm3d (3,2) defines an invalid primitive [0] of size 0" },
    { "size NaN", set({ { 17, nan_value } }), true, "Kelm3d (3,2) defines an invalid primitive [0] of size 0" },
    { "size -1.5", set({ { 17, -1.5f } }), true,
      "Kelm3d (3,2) defines an invalid primitive [0] of size 4294967295" },
    { "size inf", set({ { 21, inf_value } }), true, "Kelm3d (3,2) defines an invalid primitive [1] of size 0" },
    { "size 3.9 truncated", set({ { 17, 3.9f } }), true, "" },
    { "triangle index", set({ { 20, 3 } }), true,
      "Kelm3d (3,2) refers to invalid vertex indices (0,1,3) in triangle primitive [0]" },
    { "segment index", set({ { 23, 5 } }), true,
      "Kelm3d (3,2) refers to invalid vertex indices (0,5) in segment primitive [1]" },
    { "point", one_primitive(2, { 1, 2 }), true,
      "Kelm3d (2,1) refers to invalid vertex indice 2 in point primitive [0]" },
    { "point, packed index", one_primitive(2, { 1, pattern_524288 }), true,
      "Kelm3d (2,1) refers to invalid vertex indice 524288 in point primitive [0]" },
    { "point, -1.5 slot", one_primitive(2, { 1, -1.5f }), true,
      "Kelm3d (2,1) refers to invalid vertex indice 1069547520 in point primitive [0]" },
    { "quadrangle", one_primitive(2, { 4, 0, 1, 1, 9 }), true,
      "Kelm3d (2,1) refers to invalid vertex indices (0,1,1,9) in quadrangle primitive [0]" },
    { "sphere", one_primitive(2, { 5, 0, 3, 7, 7, 7 }), true,
      "Kelm3d (2,1) refers to invalid vertex indices (0,3) in sphere primitive [0]" },
    { "sphere values not examined", one_primitive(2, { 5, 0, 1, nan_value, -1, 1e30f }), true, "" },
    { "textured segment", one_primitive(2, { 6, 2, 0, 9, 9, 9, 9 }), true,
      "Kelm3d (2,1) refers to invalid vertex indices (2,0) in segment primitive [0]" },
    { "textured triangle", one_primitive(2, { 9, 0, 1, 5, 0, 0, 0, 0, 0, 0 }), true,
      "Kelm3d (2,1) refers to invalid vertex indices (0,1,5) in triangle primitive [0]" },
    { "textured quadrangle", one_primitive(2, { 12, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), true,
      "Kelm3d (2,1) refers to invalid vertex indices (0,1,2,0) in quadrangle primitive [0]" },
    { "indices cut", cut(20), true,
      "Kelm3d (3,2) has incomplete primitive data for primitive [0], 1 values missing" },
    { "ends where a primitive begins", cut(21), true,
      "Kelm3d (3,2) has incomplete primitive data for primitive [1], 1 values missing" },
    { "segment cut", cut(22), true,
      "Kelm3d (3,2) has incomplete primitive data for primitive [1], 2 values missing" },
    { "sphere values cut", std::vector<float>(header(2, 1) + std::vector<float>(6, 0.0f) +
                                              std::vector<float>{ 5, 0, 1 }),
      true, "Kelm3d (2,1) has incomplete primitive data for primitive [0], 3 values missing" },
    { "sphere values cut, bad index first",
      std::vector<float>(header(2, 1) + std::vector<float>(6, 0.0f) + std::vector<float>{ 5, 0, 3 }), true,
      "Kelm3d (2,1) refers to invalid vertex indices (0,3) in sphere primitive [0]" },
    { "no colours", cut(24), true, "Kelm3d (3,2) defines no color/texture data" },
    { "image head cut", cut(27), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [0], 1 values missing" },
    { "image values cut", cut(29), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [0], 1 values missing" },
    { "colour at the end", cut(30), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [1], 3 values missing" },
    { "colour refers to itself", set({ { 31, 1 } }), true,
      "Kelm3d (3,2) refers to invalid shared sprite/texture indice 1 for primitive [1]" },
    { "colour 0 as a reference", set({ { 25, 0 }, { 26, 0 }, { 27, 0 } }), true,
      "Kelm3d (3,2) refers to invalid shared sprite/texture indice 0 for primitive [0]" },
    { "negative reference", set({ { 31, -1 } }), true,
      "Kelm3d (3,2) refers to invalid shared sprite/texture indice 4294967295 for primitive [1]" },
    { "empty image entry", set({ { 31, 0 }, { 32, 5 }, { 33, 3 } }), true, "" },
    // Size fields out of range make the entry unbounded (it is not read as
    // a reference or an empty image).
    { "h NaN", set({ { 32, nan_value } }), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [1], 4294967295 values missing" },
    { "w negative, h 0", set({ { 31, -1 }, { 32, 0 }, { 33, 5 } }), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [1], 4294967295 values missing" },
    { "h 2^32", set({ { 26, 4294967296.0f } }), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [0], 4294967295 values missing" },
    { "w infinite", set({ { 25, inf_value } }), true,
      "Kelm3d (3,2) has incomplete color/texture data for primitive [0], 4294967295 values missing" },
    { "size product above 2^64", set({ { 25, 4294967040.0f }, { 26, 4294967040.0f }, { 27, 4294967040.0f } }),
      true, "Kelm3d (3,2) has incomplete color/texture data for primitive [0], 4294967295 values missing" },
    { "no opacities", cut(34), true, "Kelm3d (3,2) defines no opacity data" },
    { "opacity head cut", cut(36), true, "Kelm3d (3,2) has incomplete opacity data for primitive [0]" },
    { "opacity at the end", cut(39), true, "Kelm3d (3,2) has incomplete opacity data for primitive [1]" },
    { "opacity refers to itself", set({ { 40, 1 } }), true,
      "Kelm3d (3,2) refers to invalid shared opacity indice 1 for primitive [1]" },
    { "opacity h 2^32", set({ { 36, 4294967296.0f } }), true,
      "Kelm3d (3,2) has incomplete opacity data for primitive [0]" },
    { "one more", base + std::vector<float>{ 0 }, true, "Kelm3d (3,2) contains 1 value more than expected" },
    { "two more", base + std::vector<float>{ 0, 0 }, true, "Kelm3d (3,2) contains 2 values more than expected" },
    { "two more quick", base + std::vector<float>{ 0, 0 }, false, "" },
  };
  for (const Case& c : cases) {
    const Kelm<float> buffer = column(c.buffer);
    // The starting text proves that a valid buffer leaves an empty message, and not merely an
    // untouched one.
    char message[1024] = "junk";
    // An empty expected text stands for a valid buffer, so one field gives both the result and the
    // message.
    EXPECT_EQ(buffer.is_valid_Kelm3d(c.full_check, message), c.expected.empty()) << c.name;
    EXPECT_EQ(std::string(message), c.expected) << c.name;
    EXPECT_EQ(buffer.is_valid_Kelm3d(c.full_check), c.expected.empty()) << c.name;  // no message buffer
  }
  char message[1024];
  // It holds 16 values, more than a header, but two columns are not a buffer: the shape is judged
  // before the contents.
  EXPECT_FALSE(Kelm<float>(2, 8, 1, 1, 0.0f).is_valid_Kelm3d(false, message));
  EXPECT_STREQ(message, "Kelm3d has invalid dimensions (2,8,1,1)");
  // The empty image is refused by the same shape test, with zeros in the message.
  EXPECT_FALSE(Kelm<float>().is_valid_Kelm3d(true, message));
  EXPECT_STREQ(message, "Kelm3d has invalid dimensions (0,0,0,0)");
}
