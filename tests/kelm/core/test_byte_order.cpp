// The byte-order helper on bytes worked by hand: the same four bytes read
// in each order and width, fields put and read back, and each value of an
// array reversed.
#include <gtest/gtest.h>

#include <cstdint>

#include "kelm/core/byte_order.h"

using namespace kelm_library::kelm;

TEST(ByteOrder, FieldsOfEachWidthInEachOrder) {
  const unsigned char b[9] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
  // Unaligned reads too: from b + 1.
  EXPECT_EQ(byte_order::le16(b + 1), 0x0302u);
  EXPECT_EQ(byte_order::be16(b + 1), 0x0203u);
  EXPECT_EQ(byte_order::le32(b), 0x04030201u);
  EXPECT_EQ(byte_order::be32(b), 0x01020304u);
  EXPECT_EQ(byte_order::le64(b + 1), 0xFF08070605040302ull);
  EXPECT_EQ(byte_order::be64(b), 0x0102030405060708ull);
  EXPECT_EQ(byte_order::get(b + 8, 1, true), 0xFFu);
  EXPECT_EQ(byte_order::get(b, 2, true), 0x0102u);
  EXPECT_EQ(byte_order::get(b, 4, false), 0x04030201u);
  EXPECT_EQ(byte_order::get(b, 8, true), 0x0102030405060708ull);
  EXPECT_EQ(byte_order::get(b, 3, false), 0u);
  unsigned char out[4];
  byte_order::put_be32(out, 0xA1B2C3D4u);
  EXPECT_EQ(out[0], 0xA1);
  EXPECT_EQ(out[3], 0xD4);
  EXPECT_EQ(byte_order::get32(out, true), 0xA1B2C3D4u);
  byte_order::put(out, 2, 0x12345, true);  // the low bytes
  EXPECT_EQ(out[0], 0x23);
  EXPECT_EQ(out[1], 0x45);
  unsigned char wide[8];
  byte_order::put(wide, 8, 0x0102030405060708ull, false);
  EXPECT_EQ(wide[0], 0x08);
  EXPECT_EQ(byte_order::be64(wide), 0x0807060504030201ull);
  byte_order::put_le16(out, 0xBEEF);
  EXPECT_EQ(out[0], 0xEF);
  EXPECT_EQ(byte_order::be16(out), 0xEFBEu);
  // Three values of 2 bytes reversed each; width 1 leaves them.
  unsigned char v[6] = {1, 2, 3, 4, 5, 6};
  byte_order::reverse_each(v, 3, 2);
  const unsigned char reversed[6] = {2, 1, 4, 3, 6, 5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k], reversed[k]) << k;
  byte_order::reverse_each(v, 6, 1);
  EXPECT_EQ(v[0], 2);
}
