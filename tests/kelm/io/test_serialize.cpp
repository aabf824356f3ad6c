// Serialized buffers: the writer's bytes, the three readers with the header
// rules they accept, the float buffer's elements, and hostile buffers.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

// Pins down the serialized format from both sides: lists written and compared byte by byte, and
// buffers spelled out by hand and read back. A buffer is a text line with the image count, pixel
// type and optional byte order, then for each image a size line, with "#length" when its data is
// compressed, followed by the data. Hand-made bytes reach the char and unsigned char readers
// through a byte buffer and the float reader through a float buffer. For refused input, a helper
// turns the exception into its message, so that both kinds of reader can be held to the same table
// of texts.
Kelm<unsigned char> buffer_of(const std::string& bytes) {
  return Kelm<unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), 1,
                             static_cast<unsigned int>(bytes.size()), 1, 1, false);
}

// One element per byte.
Kelm<float> float_buffer_of(const std::string& bytes) {
  // Each element holds 0 to 255. Without the cast to unsigned char, a byte such as 0xFF would
  // become -1 where char is signed.
  Kelm<float> res(1, static_cast<unsigned int>(bytes.size()), 1, 1);
  for (std::size_t k = 0; k < bytes.size(); ++k) res[k] = static_cast<unsigned char>(bytes[k]);
  return res;
}

// Gives the message of the refusal, or "<no error>" when the reader accepts the bytes, so a
// missing exception shows up as a text mismatch. The pixel type T picks the kind of buffer as well
// as the reader.
template<typename T> std::string error_of(const std::string& bytes) {
  try {
    if constexpr (std::is_same<T, float>::value) KelmList<float>::get_unserialize(float_buffer_of(bytes));
    else KelmList<T>::get_unserialize(buffer_of(bytes));
  } catch (const KelmException& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

TEST(Serialize, WriterBytes) {
  Message_capture capture(1);
  // A list without images is its first line alone, 22 bytes with the line feed. The buffer is one
  // column, so its height is the byte count.
  const Kelm<unsigned char> empty = KelmList<float>().get_serialize(false);
  EXPECT_EQ(empty.width, 1u);
  EXPECT_EQ(empty.height, 22u);
  EXPECT_EQ(bytes_of(empty), "0 float little_endian\n");

  KelmList<unsigned short> list(1);
  list[0].assign(2, 1, 1, 1);
  list[0][0] = 1;
  // 258 is 0x0102, stored low byte first as 02 01. The two header lines take 31 and 8 bytes and
  // the samples 4, hence 43. The expected string needs that explicit length because it holds a
  // zero byte.
  list[0][1] = 258;
  const Kelm<unsigned char> plain = list.get_serialize(false);
  EXPECT_EQ(plain.width, 1u);
  EXPECT_EQ(plain.height, 43u);
  EXPECT_EQ(bytes_of(plain), std::string("1 unsigned_short little_endian\n2 1 1 1\n\x01\x00\x02\x01", 43));
  EXPECT_FALSE(plain.is_shared);

  const std::string z = bytes_of(list.get_serialize(true));
  const std::string head = "1 unsigned_short little_endian\n2 1 1 1 #";
  ASSERT_EQ(z.compare(0, head.size(), head), 0);
  // The compressed length is read from the buffer, not fixed here, since it depends on the
  // compressor. The digits run from the '#' to the line feed, and the data must then fill the rest
  // of the buffer exactly.
  const std::size_t lf = z.find('\n', head.size());
  const std::size_t len = std::stoul(z.substr(head.size(), lf - head.size()));
  ASSERT_EQ(z.size(), lf + 1 + len);
  EXPECT_EQ(inflate(z.substr(lf + 1), 4), std::string("\x01\x00\x02\x01", 4));

  // An empty image is its size line alone, also when compression is asked;
  // no warning.
  KelmList<char> chars(2);
  // Image 0 stays empty, so its size line must be followed directly by that of image 1.
  chars[1].assign(2, 1, 1, 1);
  chars[1][0] = -1;
  chars[1][1] = 'a';
  // The literal is split after \xFF because 'a' is a hex digit and would otherwise be taken into
  // the escape.
  EXPECT_EQ(bytes_of(chars.get_serialize(false)), "2 char little_endian\n0 0 0 0\n2 1 1 1\n\xFF" "a");
  const std::string zc = bytes_of(chars.get_serialize(true));
  // Only the first 21 + 8 bytes are compared: what follows is the size line of image 1 with its
  // compressed length, which is not fixed.
  EXPECT_EQ(zc.compare(0, 29, "2 char little_endian\n0 0 0 0\n"), 0);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(bytes_of(KelmList<uint64>(1).get_serialize(false)), "1 unsigned_int64 little_endian\n0 0 0 0\n");
  EXPECT_EQ(bytes_of(KelmList<int64>().get_serialize(true)), "0 int64 little_endian\n");
}

TEST(Serialize, ReadersRoundTrip) {
  KelmList<char> text(2);
  // The text holds a line feed, a byte above 127 and the final zero, 21 bytes in all. Image data
  // must come back whole even where it looks like the end of a header line.
  const char script[] = "cmd : echo \"hello\"\n\xE9";
  text[0].assign(script, 1, sizeof(script), 1, 1);
  text[1].assign(script, 3, 2, 1, 1);
  for (const bool compressed : { false, true }) {
    const Kelm<unsigned char> buf = text.get_serialize(compressed);
    const KelmList<char> back = KelmList<char>::get_unserialize(buf);
    ASSERT_EQ(back.width, 2u);
    EXPECT_EQ(back[0].height, sizeof(script));
    EXPECT_EQ(bytes_of(back[0].data, back[0].size()), bytes_of(script, sizeof(script)));
    EXPECT_EQ(back[1].width, 3u);
    EXPECT_EQ(bytes_of(back[1].data, 6), bytes_of(script, 6));
    // Reading the same buffer twice gives the same list; the buffer's shape
    // does not matter.
    const Kelm<unsigned char> row(buf.data, buf.height, 1, 1, 1, true);
    // The stored type is char, where 0xE9 is -23 if char is signed; converted to unsigned char it
    // must be 233 again. Index 19 is that byte, just before the final zero.
    const KelmList<unsigned char> bytes = KelmList<unsigned char>::get_unserialize(row);
    EXPECT_EQ(bytes[0][sizeof(script) - 2], 0xE9);
  }
  // Float lists through a float buffer of one element per byte: the same for
  // compressed float data and every other stored type.
  KelmList<float> values(1);
  values[0].assign(3, 1, 1, 1);
  values[0][0] = 2.5f;
  values[0][1] = -7.0f;
  values[0][2] = 1e30f;
  const KelmList<float> back = KelmList<float>::get_unserialize(float_buffer_of(bytes_of(values.get_serialize(true))));
  ASSERT_EQ(back.width, 1u);
  EXPECT_EQ(back[0][2], 1e30f);
  KelmList<short> shorts(1);
  shorts[0].assign(2, 1, 1, 1);
  shorts[0][0] = -300;
  shorts[0][1] = 32767;
  const KelmList<float> sback = KelmList<float>::get_unserialize(float_buffer_of(bytes_of(shorts.get_serialize(false))));
  EXPECT_EQ(sback[0][0], -300.0f);
  EXPECT_EQ(sback[0][1], 32767.0f);
  // Uncompressed float data in a float buffer: one value per element.
  const std::string head = "1 float little_endian\n2 1 1 1\n";
  // The header takes one element per character, 30 here, and the two values one element each
  // instead of four bytes each.
  Kelm<float> fbuf(1, static_cast<unsigned int>(head.size()) + 2, 1, 1);
  for (std::size_t k = 0; k < head.size(); ++k) fbuf[k] = static_cast<unsigned char>(head[k]);
  fbuf[head.size()] = 2.5f;
  fbuf[head.size() + 1] = -7.0f;
  const KelmList<float> inplace = KelmList<float>::get_unserialize(fbuf);
  EXPECT_EQ(inplace[0][0], 2.5f);
  EXPECT_EQ(inplace[0][1], -7.0f);
  // Elements of a float buffer are truncated to bytes (49.9 is '1'), and only
  // the integer 10 ends a line: 266 holds a 10 that does not.
  Kelm<float> odd = float_buffer_of("1 char\n1 1 1 1\nA");
  odd[0] = 49.9f;
  EXPECT_EQ(KelmList<float>::get_unserialize(odd)[0][0], 'A');
  // Element 6 is the line feed after "1 char". 266 is 256 + 10, so cut to a byte it is 10, yet the
  // line must not end there and the header is no longer valid.
  odd[6] = 266.0f;
  Message_capture quiet(0);
  EXPECT_THROW(KelmList<float>::get_unserialize(odd), KelmArgumentException);
}

TEST(Serialize, HeaderRules) {
  struct Case {
    const char* what;
    std::string bytes;
    // The two lists differ where the conversion does: the big-endian short 258 keeps its low byte
    // 2 as char but stays 258 as float, and a bool byte of 2 stays 2 as char but reads as 1 in
    // float.
    std::vector<float> char_values, float_values;  // of the last image
  } const cases[] = {
    { "comments", "# a\n#b\n1 uchar\n1 1 1 1\n\x05", { 5 }, { 5 } },
    { "case", "1 CHAR Little_Endian\n1 1 1 1\n\x05", { 5 }, { 5 } },
    { "big endian short", std::string("1 ushort big_endian\n2 1 1 1\n\x01\x02\x00\x01", 32), { 2, 1 }, { 258, 1 } },
    { "little endian short", "1 ushort little_endian\n1 1 1 1\n\x01\x02", { 1 }, { 513 } },
    { "char 0xFF", "1 char\n1 1 1 1\n\xFF", { -1 }, { -1 } },
    { "bool", std::string("1 bool\n3 1 1 1\n\x00\x01\x02", 18), { 0, 1, 2 }, { 0, 1, 1 } },
    { "empty image with a length, then the next line", "2 char\n0 0 0 0 #5\n1 1 1 1\nq", { 'q' }, { 'q' } },
    { "big-endian double", std::string("1 double BIG_endian\n1 1 1 1\n\x40\x04\0\0\0\0\0\0", 36), { 2 }, { 2.5f } },
  };
  for (const Case& c : cases) {
    const KelmList<char> a = KelmList<char>::get_unserialize(buffer_of(c.bytes));
    const KelmList<float> b = KelmList<float>::get_unserialize(float_buffer_of(c.bytes));
    // The sizes must match before the loop below indexes both images by the expected count. Taking
    // the last image also shows that the reader stepped over the earlier ones correctly, as with
    // the empty image that announces 5 bytes and has none.
    ASSERT_EQ(a.back().size(), c.char_values.size()) << c.what;
    ASSERT_EQ(b.back().size(), c.float_values.size()) << c.what;
    for (std::size_t k = 0; k < c.char_values.size(); ++k) {
      EXPECT_EQ(a.back()[k], static_cast<char>(c.char_values[k])) << c.what;
      EXPECT_EQ(b.back()[k], c.float_values[k]) << c.what;
    }
    EXPECT_EQ(KelmList<unsigned char>::get_unserialize(buffer_of(c.bytes)).width, a.width) << c.what;
  }
  // With a count of zero, the bytes after the first line are ignored, not refused.
  const KelmList<char> empty = KelmList<char>::get_unserialize(buffer_of("0 float little_endian\nanything"));
  EXPECT_EQ(empty.width, 0u);
}

TEST(Serialize, RefusedBuffers) {
  Message_capture quiet(0);
  const std::string z = deflate(std::string(16, 'a'));
  std::string corrupt = z;
  // XOR with a nonzero value is sure to change the byte, while the length stays right, so the
  // failure comes from decompression and not from the truncation check.
  corrupt[corrupt.size() / 2] ^= 0x55;
  const std::string header = "KelmList<char>::get_unserialize(): Kelm header not found in serialized buffer.";
  // Several cases sit one step past a limit: 15 bytes for 4 ints of 4 bytes, a length one more
  // than the bytes present, 17 values from a stream that gives 16. 65536 x 65536 is 2^32, which
  // wraps to 0 in 32 bits, so a size check done in that width would accept the three bytes given.
  struct Case {
    std::string bytes, message;
  } const cases[] = {
    { "# only comments\n# here\n", header },
    { "2", header },
    { "2  char\n", header },
    { "1 long little_endian\n1 1 1 1\nx",
      "KelmList<char>::get_unserialize(): Unsupported pixel type 'long' defined in serialized buffer." },
    { "0 ulong\n", "KelmList<char>::get_unserialize(): Unsupported pixel type 'ulong' defined in serialized buffer." },
    { "1 char\n#1 1 1 1\n",
      "KelmList<char>::unserialize(): Invalid specified size (0,0,0,0) for image #0 in serialized buffer." },
    { "3 char\n1 1 1 1\nA",
      "KelmList<char>::unserialize(): Invalid specified size (0,0,0,0) for image #1 in serialized buffer." },
    { "4000000000 char\n", "KelmList<char>::unserialize(): Invalid specified size (0,0,0,0) for image #0 in "
                           "serialized buffer." },
    { "1 int\n4 1 1 1\n" + std::string(15, 'x'),
      "KelmList<char>::get_unserialize(): Truncated data for image #0 (4,1,1,1) in serialized buffer." },
    { "2 char\n65536 65536 1 1\nabc\n1 1 1 1\nq",
      "KelmList<char>::get_unserialize(): Truncated data for image #0 (65536,65536,1,1) in serialized buffer." },
    { "1 uchar\n16 1 1 1 #" + std::to_string(z.size() + 1) + "\n" + z,
      "KelmList<char>::get_unserialize(): Truncated data for image #0 (16,1,1,1) in serialized buffer." },
    { "1 uchar\n16 1 1 1 #" + std::to_string(corrupt.size()) + "\n" + corrupt,
      "KelmList<char>::get_unserialize(): Failed to decompress data of image #0 (16,1,1,1) in serialized buffer." },
    { "1 uchar\n17 1 1 1 #" + std::to_string(z.size()) + "\n" + z,
      "KelmList<char>::get_unserialize(): Failed to decompress data of image #0 (17,1,1,1) in serialized buffer." },
    { "1 double\n65536 65536 1 1 #" + std::to_string(z.size()) + "\n" + z,
      "KelmList<char>::get_unserialize(): Failed to decompress data of image #0 (65536,65536,1,1) in serialized "
      "buffer." },
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of<char>(c.bytes), c.message) << c.bytes;
    std::string as_float = c.message;
    // The messages are written for the char reader; the float reader must give the same text with
    // its own type name. Each message therefore has to contain "<char>", or replace() throws.
    as_float.replace(as_float.find("<char>"), 6, "<float>");
    EXPECT_EQ(error_of<float>(c.bytes), as_float) << c.bytes;
  }
  try {
    KelmList<unsigned char>::get_unserialize(Kelm<unsigned char>());
    // Reached only if the null buffer is accepted; an exception of another type is not caught here
    // and fails the test too.
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "KelmList<unsigned char>::get_unserialize(): Specified serialized buffer is (null).");
  }
}
