// Buffers embedded at build time by tools/kelm_embed (see tests/CMakeLists.txt)
// read back with the serialized-buffer readers.
#include <gtest/gtest.h>

#include <string>

#include "embedded/test_embedded_list.h"
#include "embedded/test_embedded_text.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;

TEST(Embedded, TextReadsBackAsOneCharColumn) {
  const std::string source = kelm_test::read_bytes(KELM_TEST_DATA "/io/embed_text.txt");
  const Kelm<unsigned char> buffer(embedded::test_embedded_text, 1, embedded::test_embedded_text_size, 1, 1, true);
  // The size line gives width, height, depth and spectrum, so a 120-byte source gives "1 120 1 1
  // #". Only this prefix is compared; whatever follows the # is left open.
  const std::string head = "1 char little_endian\n1 " + std::to_string(source.size()) + " 1 1 #";
  ASSERT_EQ(kelm_test::bytes_of(buffer).compare(0, head.size(), head), 0);
  const KelmList<char> list = KelmList<char>::get_unserialize(buffer);
  ASSERT_EQ(list.width, 1u);
  EXPECT_EQ(list[0].width, 1u);
  EXPECT_EQ(list[0].height, source.size());
  // Building the string from pointer and length compares zero bytes too and needs no terminator
  // after the data.
  EXPECT_EQ(std::string(list[0].data, list[0].size()), source);
}

TEST(Embedded, ListReadsBackAsItsImages) {
  const Kelm<unsigned char> buffer(embedded::test_embedded_list, 1, embedded::test_embedded_list_size, 1, 1, true);
  // 30 is the length of the expected header, line break included.
  EXPECT_EQ(kelm_test::bytes_of(buffer).compare(0, 30, "3 unsigned_char little_endian\n"), 0);
  const KelmList<unsigned char> list = KelmList<unsigned char>::get_unserialize(buffer);
  ASSERT_EQ(list.width, 3u);
  ASSERT_EQ(list[0].width, 2u);
  EXPECT_EQ(list[0][0], 5);
  EXPECT_EQ(list[0][1], 7);
  // An empty image keeps its place in the list, so the next one stays at index 2.
  EXPECT_TRUE(list[1].is_empty());
  ASSERT_EQ(list[2].spectrum, 2u);
  // 200 does not fit a signed 8-bit value: read as one, it would come back as -56.
  EXPECT_EQ(list[2][0], 200);
  EXPECT_EQ(list[2][1], 0);
}
