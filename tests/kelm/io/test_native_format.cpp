// Native list files: the bytes the writer produces, round trips of every
// pixel type, the header and size-line rules of the reader, conversions into
// the reading list's type, the one-image forms, and hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

// Checks save_kelm and load_kelm by comparing exact bytes, values and error texts. Reader cases
// mostly pass through load_bytes, which writes a byte string to in.kelm in the test's Scratch
// folder and loads it into a fresh list; error_of wraps that call and turns a KelmException into
// its text, so tables can pair input bytes with messages. Those messages quote the path, so the
// tables build theirs from the same folder and file name. Multi-byte pixel data taken from memory
// with bytes_of serves directly as little-endian file content, which presumes a little-endian
// host.
const std::string little_float(float v) { return bytes_of(&v, 1); }

// Loads bytes written to a file into a list of T.
template<typename T> KelmList<T> load_bytes(const Scratch& dir, const std::string& bytes) {
  // The name in.kelm is part of the contract with the error tables, which look for this path in
  // the message. Each call replaces the previous case's bytes, so one Scratch can serve a whole
  // table.
  const std::string path = dir.file("in.kelm");
  write_bytes(path, bytes);
  KelmList<T> list;
  list.load_kelm(nullptr, path.c_str());
  return list;
}

// Only KelmException is turned into text; another exception type leaves the function and fails the
// calling test. Input that loads without complaint gives "<no error>", which matches none of the
// expected messages, so a file wrongly accepted shows up as a mismatch.
template<typename T> std::string error_of(const Scratch& dir, const std::string& bytes) {
  try {
    load_bytes<T>(dir, bytes);
  } catch (const KelmException& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

//--- Writer --------------------------------------------------------------------------

TEST(NativeWriter, EmptyListAndWorkedExample) {
  Scratch dir;
  const std::string path = dir.file("a.kelm");
  KelmList<float>().save_kelm(nullptr, path.c_str());
  EXPECT_EQ(read_bytes(path), "0 float little_endian\n");
  // 22 = "0" and a space (2), "float" and a space (6), "little_endian" (13) and the line feed (1).
  EXPECT_EQ(read_bytes(path).size(), 22u);

  KelmList<float> list(2);
  list[0].assign(2, 1, 1, 1);
  list[0][0] = 1.0f;
  list[0][1] = 2.0f;
  list.save_kelm(nullptr, path.c_str(), false);
  // The pixel bytes need the explicit length 8: they begin with a zero byte, where a plain C
  // string would end. 1.0f is 0x3F800000 and 2.0f is 0x40000000, stored lowest byte first. The
  // second image was never assigned, hence its line of zeros with no data after it.
  const std::string expected = std::string("2 float little_endian\n2 1 1 1\n") +
                               std::string("\x00\x00\x80\x3F\x00\x00\x00\x40", 8) + "0 0 0 0\n";
  EXPECT_EQ(read_bytes(path), expected);
  // 22 bytes of header, 8 of size line, 8 of pixels and 8 for the empty image's line.
  EXPECT_EQ(expected.size(), 46u);

  // Compressed: the size line carries the stream's length; the empty image's
  // line does not change.
  list.save_kelm(nullptr, path.c_str(), true);
  const std::string got = read_bytes(path);
  const std::string head = "2 float little_endian\n2 1 1 1 #";
  ASSERT_EQ(got.compare(0, head.size(), head), 0) << got;
  const std::size_t lf = got.find('\n', head.size());
  // The digits between '#' and the line feed count the compressed bytes, not the 8 bytes they
  // inflate to. That number is read from the output rather than fixed here, because the stream's
  // length may vary with the compression library.
  const std::size_t len = std::stoul(got.substr(head.size(), lf - head.size()));
  ASSERT_EQ(got.size(), lf + 1 + len + 8);
  EXPECT_EQ(inflate(got.substr(lf + 1, len), 8), std::string("\x00\x00\x80\x3F\x00\x00\x00\x40", 8));
  EXPECT_EQ(got.substr(lf + 1 + len), "0 0 0 0\n");
}

TEST(NativeWriter, HeaderKeywordOfEveryType) {
  Scratch dir;
  const std::string path = dir.file("k.kelm");
  struct Case {
    std::string header;
    // Lambdas without captures convert to this plain function pointer, which lets one table hold
    // savers for ten different list types.
    void (*save)(const char*);
  } const cases[] = {
    { "0 unsigned_char little_endian\n", [](const char* p) { KelmList<unsigned char>().save_kelm(nullptr, p); } },
    { "0 char little_endian\n", [](const char* p) { KelmList<char>().save_kelm(nullptr, p); } },
    { "0 unsigned_short little_endian\n", [](const char* p) { KelmList<unsigned short>().save_kelm(nullptr, p); } },
    { "0 short little_endian\n", [](const char* p) { KelmList<short>().save_kelm(nullptr, p); } },
    { "0 unsigned_int little_endian\n", [](const char* p) { KelmList<unsigned int>().save_kelm(nullptr, p); } },
    { "0 int little_endian\n", [](const char* p) { KelmList<int>().save_kelm(nullptr, p); } },
    { "0 unsigned_int64 little_endian\n", [](const char* p) { KelmList<uint64>().save_kelm(nullptr, p); } },
    { "0 int64 little_endian\n", [](const char* p) { KelmList<int64>().save_kelm(nullptr, p); } },
    { "0 float little_endian\n", [](const char* p) { KelmList<float>().save_kelm(nullptr, p); } },
    { "0 double little_endian\n", [](const char* p) { KelmList<double>().save_kelm(nullptr, p); } },
  };
  for (const Case& c : cases) {
    // All cases write to the same path, so the writer must also truncate: "char" follows the
    // longer "unsigned_char", and leftover bytes would break the equality below.
    c.save(path.c_str());
    EXPECT_EQ(read_bytes(path), c.header);
  }
}

TEST(NativeWriter, StreamsAndFailures) {
  Scratch dir;
  Message_capture quiet(0);
  // A caller's stream stays open; two lists follow each other in it and read
  // back one after the other, the stream left after the last value read.
  std::FILE* f = std::tmpfile();
  KelmList<unsigned char> a(1);
  a[0].assign(3, 1, 1, 1);
  a[0][0] = 1; a[0][1] = 2; a[0][2] = 3;
  KelmList<short> b(1);
  b[0].assign(1, 2, 1, 1);
  b[0][0] = -5; b[0][1] = 300;
  // Two pixel types and both storage forms go into one stream, and both are read back as float.
  // The compressed list comes first, so its reader must stop exactly at the length given on the
  // size line, or the second header would not be found.
  a.save_kelm(f, nullptr, true);
  b.save_kelm(f, nullptr, false);
  std::fputs("tail", f);
  // Besides returning to the start, the rewind is required by the C library between writing to and
  // reading from the same stream.
  std::rewind(f);
  KelmList<float> ra, rb;
  ra.load_kelm(f, nullptr);
  rb.load_kelm(f, nullptr);
  ASSERT_EQ(ra.width, 1u);
  EXPECT_EQ(ra[0].width, 3u);
  EXPECT_EQ(ra[0][2], 3.0f);
  ASSERT_EQ(rb.width, 1u);
  EXPECT_EQ(rb[0][0], -5.0f);
  EXPECT_EQ(rb[0][1], 300.0f);
  char tail[5] = { 0 };
  // Getting exactly "tail" shows that neither load consumed bytes beyond its own last value. The
  // five-byte buffer is zeroed so that the text stays terminated for the string comparison.
  EXPECT_EQ(std::fread(tail, 1, 4, f), 4u);
  EXPECT_STREQ(tail, "tail");
  std::fclose(f);

  try {
    // With neither stream nor name there is nowhere to write. The text can be compared in full
    // because the list is empty: its null data pointer prints as "(nil)" with glibc, where a
    // filled list would print an address that changes from run to run.
    KelmList<int>().save_kelm(nullptr, nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,(nil))] KelmList<int>::save_kelm(): Specified filename is (null).");
  }
  try {
    KelmList<int> l;
    l.load_kelm(nullptr, nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,(nil))] KelmList<int>::load_kelm(): Specified filename is (null).");
  }
  EXPECT_THROW(KelmList<int>().save_kelm(nullptr, (dir.path() + "/no/such/folder.kelm").c_str()), KelmIOException);
  // A full device: the short write is an error, not a warning.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    // Opening the device here only finds out whether the system has it; without it the check is
    // skipped. On Linux, /dev/full opens normally and then refuses every write as if the disk were
    // full.
    std::fclose(full);
    KelmList<double> big(1);
    // 65536 doubles make 524288 bytes before any compression.
    big[0] = Kelm<double>(1 << 16, 1, 1, 1, 0.5);
    EXPECT_THROW(big.save_kelm(nullptr, "/dev/full"), KelmIOException);
  }
}

//--- Round trips of every type ----------------------------------------------------------

template<typename T> class NativeRoundTrip : public ::testing::Test {};
// The same ten types as in HeaderKeywordOfEveryType; a new pixel type belongs in both places.
typedef ::testing::Types<unsigned char, char, unsigned short, short, unsigned int, int, uint64, int64, float, double>
    Pixel_types;
TYPED_TEST_SUITE(NativeRoundTrip, Pixel_types);

TYPED_TEST(NativeRoundTrip, PlainAndCompressed) {
  typedef TypeParam T;
  Scratch dir;
  KelmList<T> list(3);
  list[0].assign(3, 2, 1, 2);
  // lowest() rather than min(), because for float and double min() is the smallest positive normal
  // value, not the most negative one.
  const T extremes[4] = { std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), T(0), T(1) };
  // 3 x 2 x 1 x 2 gives 12 values. The first four are the extremes, the others run from 28 to 77,
  // which fits even a signed char. Image 1 is deliberately left unassigned so that an empty entry
  // sits between two filled ones.
  for (unsigned int k = 0; k < 12; ++k) list[0][k] = k < 4 ? extremes[k] : T(k * 7);
  list[2].assign(1, 1, 1, 1);
  list[2][0] = T(42);
  for (const bool compressed : { false, true }) {
    const std::string path = dir.file(compressed ? "c.kelmz" : "p.kelm");
    list.save_kelm(nullptr, path.c_str(), compressed);
    KelmList<T> back;
    back.load_kelm(nullptr, path.c_str());
    ASSERT_EQ(back.width, 3u);
    for (unsigned int l = 0; l < 3; ++l) {
      EXPECT_EQ(back[l].width, list[l].width);
      EXPECT_EQ(back[l].height, list[l].height);
      EXPECT_EQ(back[l].depth, list[l].depth);
      EXPECT_EQ(back[l].spectrum, list[l].spectrum);
      // An empty image has null data, so only its sizes are compared. For the others, the byte
      // comparison is stricter than comparing values: it would also tell -0.0 from 0.0.
      if (list[l].data) {
        EXPECT_EQ(bytes_of(back[l].data, back[l].size()), bytes_of(list[l].data, list[l].size())) << l;
      }
    }
    EXPECT_TRUE(back[1].is_empty());
    // The file holds the very bytes of the serialized buffer.
    EXPECT_EQ(read_bytes(path), bytes_of(list.get_serialize(compressed)));
  }
  // One image: saved as a list of one and read back into an image.
  const std::string path = dir.file("one.kelm");
  list[0].save_kelm(path.c_str(), true);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  KelmList<T> one;
  one.load_kelm(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(one.width, 1u);
  EXPECT_EQ(bytes_of(one[0].data, one[0].size()), bytes_of(list[0].data, list[0].size()));
}

//--- Reader rules ------------------------------------------------------------------------

TEST(NativeReader, HeaderAndSizeLineRules) {
  Scratch dir;
  Message_capture quiet(0);
  const std::string u16 = std::string("\x01\x02", 2);
  struct Case {
    const char* what;
    std::string bytes;
    // The "uint8" row is the least obvious: the type counts as a 4-byte unsigned int, and the
    // expected 7 is the little-endian reading of 07 00 00 00, although "big_endian" follows. A
    // big-endian reading would give 117440512. In the ushort rows, bytes 01 02 give 1 * 256 + 2 =
    // 258 in big-endian order and 2 * 256 + 1 = 513 in little-endian order.
    std::vector<float> values;  // of the last image
  } const cases[] = {
    { "comment lines, count and keyword only", "# one\n#two\n1 uchar\n1 1 1 1\n\x05", { 5 } },
    { "any case", "1 FLOAT Little_Endian\n1 1 1 1\n" + little_float(2.5f), { 2.5f } },
    { "big endian", "1 ushort big_endian\n1 1 1 1\n" + u16, { 258 } },
    { "BIG, bigfoot", "1 ushort bigfoot\n1 1 1 1\n" + u16, { 258 } },
    { "little endian", "1 ushort little_endian\n1 1 1 1\n" + u16, { 513 } },
    { "middle endian is little", "1 unsigned_short middle_endian\n1 1 1 1\n" + u16, { 513 } },
    { "bool into float", std::string("1 bool\n3 1 1 1\n\x00\x01\x02", 18), { 0, 1, 1 } },
    { "float32 is float", "1 float32\n1 1 1 1\n" + little_float(-3.0f), { -3 } },
    { "uint8 is uint, 4 bytes", std::string("1 uint8 big_endian\n1 1 1 1\n\x07\x00\x00\x00", 31), { 7 } },
    { "long is 64-bit", std::string("1 long\n1 1 1 1\n\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 23), { -1 } },
    { "ulong", std::string("1 ULong\n1 1 1 1\n\x02\x00\x00\x00\x00\x00\x00\x00", 24), { 2 } },
    { "tabs", "1\tchar\tlittle_endian\n1 1 1 1\n\xFE", { -2 } },
    { "carriage returns", "1 char little_endian\r\n1 1 1 1\r\n\x03", { 3 } },
    { "rest of lines ignored", "1 char little_endian and more\n1 1 1 1 trailing\n\x04", { 4 } },
    { "'#' without number is plain", "1 char\n1 1 1 1 #\n\x09", { 9 } },
    { "sizes whose product is 0, then a plain image",
      "2 char\n5 0 1 1 #99\n1 1 1 1\n\x06", { 6 } },
  };
  for (const Case& c : cases) {
    KelmList<float> list;
    // A row that throws is reported under its description and the loop goes on, whereas a failed
    // ASSERT below ends the test and leaves the remaining rows unchecked.
    try {
      list = load_bytes<float>(dir, c.bytes);
    } catch (const KelmException& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
      continue;
    }
    ASSERT_GE(list.width, 1u) << c.what;
    const Kelm<float>& img = list.back();
    ASSERT_EQ(img.size(), c.values.size()) << c.what;
    for (std::size_t k = 0; k < c.values.size(); ++k) EXPECT_EQ(img[k], c.values[k]) << c.what;
  }
  // Sizes whose product is 0 leave an empty entry.
  const KelmList<float> two = load_bytes<float>(dir, "2 char\n5 0 1 1 #99\n1 1 1 1\n\x06");
  // The "#99" after sizes with a zero product must not be acted on: no 99 bytes follow, and the
  // next size line comes directly after it. The stored sizes become 0 as well, so the 5 from the
  // file is not kept.
  EXPECT_TRUE(two[0].is_empty());
  EXPECT_EQ(two[0].width, 0u);
}

TEST(NativeReader, Errors) {
  Scratch dir;
  Message_capture quiet(0);
  const std::string f = "'" + dir.file("in.kelm") + "'";
  struct Case {
    // Messages that start with "[instance(0,0,(nil))]" belong to lists still empty when the error
    // arises. The others leave that prefix out, since it would hold an address once images are
    // allocated. "2float" shows that the one character after the count is skipped whatever it is,
    // leaving 'loat'. Once the header is read, '#' no longer starts a comment, so "#0 0 0 0" is a
    // bad size line. In "4 5" the missing sizes are reported as 0 but refused, unlike zeros that
    // are written out.
    std::string bytes, message;
  } const cases[] = {
    { "", "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Kelm header not found in file " + f + "." },
    { "# only a comment", "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Kelm header not found in file " + f + "." },
    { "\n1 float\n", "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Kelm header not found in file " + f + "." },
    { "1  float\n", "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Kelm header not found in file " + f + "." },
    { "2\n", "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Kelm header not found in file " + f + "." },
    { "2float\n", "KelmList<float>::load_kelm(): Unsupported pixel type 'loat' for file " + f + "." },
    { "0 floatx\n", "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Unsupported pixel type 'floatx' for file " +
                        f + "." },
    { "3 char\n1 1 1 1\nA", "KelmList<float>::load_kelm(): Invalid specified size (0,0,0,0) of image 1 in file " + f +
                                "." },
    { "2 char\n1 1 1 1\nA#0 0 0 0\n", "KelmList<float>::load_kelm(): Invalid specified size (0,0,0,0) of image 1 in file " +
                                        f + "." },
    { "1 char\n4 5\n", "KelmList<float>::load_kelm(): Invalid specified size (4,5,0,0) of image 0 in file " + f + "." },
  };
  for (const Case& c : cases) {
    const std::string got = error_of<float>(dir, c.bytes);
    // A substring search, because the rows without an instance prefix leave that part open.
    EXPECT_NE(got.find(c.message), std::string::npos) << c.bytes << " -> " << got;
  }
  // A 300-character comment: its characters from the 257th on form the next
  // line, which does not begin with '#' and is the (broken) header line.
  const std::string comment = "#" + std::string(255, 'x') + "1 char\n1 1 1 1\nZ";
  const KelmList<float> list = load_bytes<float>(dir, comment);
  ASSERT_EQ(list.width, 1u);
  EXPECT_EQ(list[0][0], 'Z');
  // 300 characters split into 256 and 44. The second piece is 44 times 'x', which has no count and
  // so cannot be a header, even though a valid header line follows.
  EXPECT_NE(error_of<float>(dir, "#" + std::string(299, 'x') + "\n1 char\n"), "<no error>");
}

TEST(NativeReader, ConversionsIntoEachListType) {
  Scratch dir;
  const float fv[3] = { 300.7f, -1.5f, 3e9f };
  const std::string floats = "1 float\n3 1 1 1\n" + bytes_of(fv, 3);
  const KelmList<char> c = load_bytes<char>(dir, floats);
  // Values are cut toward zero and then wrapped to the target's width: 300.7 becomes 300, and 300
  // - 256 = 44; -1.5 becomes -1; 3e9 is 11718750 * 256, so its low byte is 0.
  EXPECT_EQ(c[0][0], 44);
  EXPECT_EQ(c[0][1], -1);
  EXPECT_EQ(c[0][2], 0);
  const float gv[4] = { -1.5f, 3.99f, 300.7f, std::nanf("") };
  const std::string more = "1 float\n4 1 1 1\n" + bytes_of(gv, 4);
  const KelmList<unsigned int> u = load_bytes<unsigned int>(dir, more);
  // C++ leaves the direct cast of such a negative float to an unsigned type undefined, so these
  // checks pin a fixed result: -1.5 becomes -1, which wraps to 2^32 - 1, and NaN becomes 0.
  EXPECT_EQ(u[0][0], 4294967295u);
  EXPECT_EQ(u[0][1], 3u);
  EXPECT_EQ(u[0][3], 0u);
  const KelmList<unsigned char> b = load_bytes<unsigned char>(dir, more);
  EXPECT_EQ(b[0][2], 44);
  EXPECT_EQ(b[0][3], 0);
  const float minus_one = -1.0f;
  EXPECT_EQ(load_bytes<unsigned char>(dir, "1 float\n1 1 1 1\n" + bytes_of(&minus_one, 1))[0][0], 255);
  // Stored bool bytes keep their value in integer lists (2 stays 2).
  const std::string bools("1 bool\n3 1 1 1\n\x00\x01\x02", 18);
  EXPECT_EQ(load_bytes<unsigned int>(dir, bools)[0][2], 2u);
  EXPECT_EQ(load_bytes<unsigned char>(dir, bools)[0][2], 2);
  EXPECT_EQ(load_bytes<char>(dir, bools)[0][2], 2);
  EXPECT_EQ(load_bytes<float>(dir, bools)[0][2], 1.0f);
  // Big-endian unsigned short 01 02.
  const std::string be("1 ushort big_endian\n1 1 1 1\n\x01\x02", 30);
  EXPECT_EQ(load_bytes<unsigned int>(dir, be)[0][0], 258u);
  // 258 keeps only its low byte, 258 - 256 = 2. The bytes must be swapped before narrowing; the
  // other order would give 1.
  EXPECT_EQ(load_bytes<unsigned char>(dir, be)[0][0], 2);
  // Signed and unsigned bytes into the other byte type and into unsigned int.
  EXPECT_EQ(load_bytes<char>(dir, "1 uchar\n1 1 1 1\n\xC8")[0][0], -56);
  // The file's "char" is signed: 0xFF is -1 first and only then wraps to 4294967295, instead of
  // widening to 255.
  EXPECT_EQ(load_bytes<unsigned int>(dir, "1 char\n1 1 1 1\n\xFF")[0][0], 4294967295u);
  // Compressed big-endian doubles.
  const unsigned char be_two[8] = { 0x40, 0, 0, 0, 0, 0, 0, 0 };  // 2.0
  const std::string z = deflate(std::string(reinterpret_cast<const char*>(be_two), 8));
  // Byte order applies to the inflated values, not to the stream, so the reader has to inflate
  // first and swap afterwards.
  EXPECT_EQ(load_bytes<float>(dir, "1 double big_endian\n1 1 1 1 #" + std::to_string(z.size()) + "\n" + z)[0][0], 2.0f);
}

TEST(NativeReader, ListIsReplaced) {
  Scratch dir;
  // Images held before the read do not survive it, not even where the file
  // has an empty image.
  KelmList<float> list(3);
  // Filled with 9.0f so that an old image left in place would be noticed. The list also has to
  // shrink from three entries to two.
  for (unsigned int l = 0; l < 3; ++l) list[l] = Kelm<float>(2, 2, 1, 1, 9.0f);
  write_bytes(dir.file("e.kelm"), "2 float\n0 0 0 0\n0 0 0 0 #12\n");
  list.load_kelm(nullptr, dir.file("e.kelm").c_str());
  ASSERT_EQ(list.width, 2u);
  EXPECT_TRUE(list[0].is_empty());
  EXPECT_TRUE(list[1].is_empty());
  // A count of 0 with an unknown type word: emptied, then refused.
  list.assign(2);
  // The list gets two entries just before this, so a width of 0 after the exception can only come
  // from the load itself.
  write_bytes(dir.file("e.kelm"), "0 floatx\n");
  Message_capture quiet(0);
  EXPECT_THROW(list.load_kelm(nullptr, dir.file("e.kelm").c_str()), KelmIOException);
  EXPECT_EQ(list.width, 0u);
}

//--- Hostile files -------------------------------------------------------------------------

TEST(NativeReader, HostileFilesFailCleanly) {
  Scratch dir;
  Message_capture quiet(0);
  const std::string f = "'" + dir.file("in.kelm") + "'";
  // Inflates to exactly 16 bytes. The rows below claim 16, 17 or 15 one-byte pixels for it, so
  // that only the last two disagree with the stream.
  const std::string z = deflate(std::string(16, 'a'));
  std::string corrupt = z;
  corrupt[corrupt.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    // The sizes are chosen to upset careless arithmetic. 65536 * 65536 is 2^32, which is 0 in 32
    // bits and would pass for an empty image; 18446744073709551615 is 2^64 - 1, so adding an
    // offset to it wraps around. The deflate ratio row claims 2^34 bytes from a tiny stream, while
    // deflate reaches only about 1032 to 1. With the count of 4000000000, the error has to name
    // image 1, the first one missing.
    std::string bytes, message;
  } const cases[] = {
    { "truncated plain block", "1 int\n4 1 1 1\n" + std::string(10, 'x'),
      "load_kelm(): Truncated data for image 0 (4,1,1,1) in file " + f + "." },
    { "65536 x 65536 is not 0 values", "2 uchar\n65536 65536 1 1\nabc\n1 1 1 1\nq",
      "load_kelm(): Truncated data for image 0 (65536,65536,1,1) in file " + f + "." },
    { "sizes beyond 64 bits", "1 double\n4294967295 4294967295 4294967295 4294967295\n",
      "load_kelm(): Truncated data for image 0 (4294967295,4294967295,4294967295,4294967295) in file " + f + "." },
    { "compressed length beyond the file", "1 uchar\n16 1 1 1 #1000\n" + z,
      "load_kelm(): Truncated data for image 0 (16,1,1,1) in file " + f + "." },
    { "huge compressed length", "1 uchar\n16 1 1 1 #18446744073709551615\n" + z,
      "load_kelm(): Truncated data for image 0 (16,1,1,1) in file " + f + "." },
    { "corrupt stream", "1 uchar\n16 1 1 1 #" + std::to_string(corrupt.size()) + "\n" + corrupt,
      "load_kelm(): Failed to decompress data of image 0 (16,1,1,1) in file " + f + "." },
    { "stream shorter than the image", "1 uchar\n17 1 1 1 #" + std::to_string(z.size()) + "\n" + z,
      "load_kelm(): Failed to decompress data of image 0 (17,1,1,1) in file " + f + "." },
    { "stream longer than the image", "1 uchar\n15 1 1 1 #" + std::to_string(z.size()) + "\n" + z,
      "load_kelm(): Failed to decompress data of image 0 (15,1,1,1) in file " + f + "." },
    { "claim beyond any deflate ratio", "1 float\n65536 65536 1 1 #" + std::to_string(z.size()) + "\n" + z,
      "load_kelm(): Failed to decompress data of image 0 (65536,65536,1,1) in file " + f + "." },
    { "empty compressed length", "1 uchar\n16 1 1 1 #0\n",
      "load_kelm(): Failed to decompress data of image 0 (16,1,1,1) in file " + f + "." },
    { "count far beyond the file", "4000000000 char\n1 1 1 1\nA",
      "load_kelm(): Invalid specified size (0,0,0,0) of image 1 in file " + f + "." },
  };
  for (const Case& c : cases) {
    // Counted before and after each load, since the exception leaves load_kelm early and the file
    // it opened by name must be closed on that path too.
    const unsigned int fds = open_descriptors();
    const std::string got = error_of<float>(dir, c.bytes);
    EXPECT_NE(got.find(c.message), std::string::npos) << c.what << ": " << got;
    EXPECT_EQ(open_descriptors(), fds) << c.what << ": the file must be closed";
    // The same bytes from a stream that cannot tell its length.
    if (c.bytes.size() < 60000) {
      // On Linux a pipe holds 65536 bytes by default, so input below the limit of 60000 fits into
      // it whole.
      std::FILE* p = pipe_of(c.bytes);
      std::string piped = "<no error>";
      try {
        KelmList<float> l;
        l.load_kelm(p, nullptr);
      } catch (const KelmException& e) {
        piped = e.what();
      }
      std::fclose(p);
      std::string message = c.message;
      // A stream has no name, so the reader reports '(FILE*)' where the path would stand. Each
      // message in the table contains f; a new row without it would make find return npos and
      // replace throw.
      message.replace(message.find(f), f.size(), "'(FILE*)'");
      EXPECT_NE(piped.find(message), std::string::npos) << c.what << " (pipe): " << piped;
    }
  }
  // A truncated image leaves no values behind; the images before it stay.
  KelmList<float> list;
  // The literal is split after \x07 because a hex escape takes in all hex digits that follow, and
  // the 3 of the next size line would be swallowed. Image 1 claims three bytes but only "ab" is
  // left.
  write_bytes(dir.file("t.kelm"), "2 uchar\n1 1 1 1\n\x07" "3 1 1 1\nab");
  EXPECT_THROW(list.load_kelm(nullptr, dir.file("t.kelm").c_str()), KelmIOException);
  ASSERT_EQ(list.width, 2u);
  EXPECT_EQ(list[0][0], 7.0f);
  EXPECT_TRUE(list[1].is_empty());
}

TEST(NativeReader, UnknownLengthStream) {
  // A pipe: the list and the values grow with the data that arrives, plain
  // blocks of several Mio and compressed ones alike.
  KelmList<unsigned short> src(3);
  src[0].assign(1000, 1500, 1, 1);
  // The image holds 1.5 million values, or 3000000 bytes, far more than a pipe buffers at once.
  // Products above 65535 wrap: the last one, 1499999 * 13 = 19499987, is stored as 35795, the
  // value expected again after conversion to float.
  for (unsigned int k = 0; k < 1500000; ++k) src[0][k] = static_cast<unsigned short>(k * 13);
  src[2].assign(2, 1, 1, 1);
  src[2][0] = 7;
  src[2][1] = 65535;
  for (const bool compressed : { false, true }) {
    // A pipe can be read only once, so the converting load further down needs a second feed of the
    // same bytes.
    Pipe_feed feed(saved_bytes(src, compressed));
    KelmList<unsigned short> back;
    back.load_kelm(feed.file(), nullptr);
    ASSERT_EQ(back.width, 3u);
    EXPECT_EQ(bytes_of(back[0].data, back[0].size()), bytes_of(src[0].data, src[0].size()));
    EXPECT_TRUE(back[1].is_empty());
    EXPECT_EQ(back[2][1], 65535);
    // Converted on the way.
    Pipe_feed again(saved_bytes(src, compressed));
    KelmList<float> as_float;
    as_float.load_kelm(again.file(), nullptr);
    ASSERT_EQ(as_float.width, 3u);
    EXPECT_EQ(as_float[0][1499999], static_cast<float>(static_cast<unsigned short>(1499999u * 13)));
  }
}

//--- One-image forms -------------------------------------------------------------------------

TEST(NativeImage, SaveLoadAndJoinAlongZ) {
  Scratch dir;
  const std::string path = dir.file("i.kelm");
  // The plug-in's dialog settings: a 1 x 8 unsigned int image, compressed.
  Kelm<unsigned int> params(1, 8, 1, 1);
  for (unsigned int k = 0; k < 8; ++k) params[k] = k == 7 ? 4294967295u : k * 100;
  params.save_kelm(path.c_str(), true);
  const std::string got = read_bytes(path);
  // 38 characters: 29 for the header line and 9 for "1 8 1 1 #". The comparison stops before the
  // compressed length, which is not fixed.
  EXPECT_EQ(got.compare(0, 38, "1 unsigned_int little_endian\n1 8 1 1 #"), 0) << got;
  Kelm<unsigned int> back;
  back.load_kelm(path.c_str(), 'z', 0);
  ASSERT_EQ(back.width, 1u);
  ASSERT_EQ(back.height, 8u);
  EXPECT_EQ(bytes_of(back.data, 8), bytes_of(params.data, 8));
  params.save_kelm(path.c_str(), false);
  EXPECT_EQ(read_bytes(path), "1 unsigned_int little_endian\n1 8 1 1\n" + bytes_of(params.data, 8));

  // An empty image: the header and a size line of zeros; loads as empty.
  Kelm<unsigned int>().save_kelm(path.c_str());
  EXPECT_EQ(read_bytes(path), "1 unsigned_int little_endian\n0 0 0 0\n");
  back.load_kelm(path.c_str());
  EXPECT_TRUE(back.is_empty());

  // Two images of 2x2x1x1 and 3x1x2x1 joined along z: 3x2x3x1.
  KelmList<unsigned int> two(2);
  two[0].assign(2, 2, 1, 1);
  for (unsigned int k = 0; k < 4; ++k) two[0][k] = k + 1;
  two[1].assign(3, 1, 2, 1);
  for (unsigned int k = 0; k < 6; ++k) two[1][k] = 10 + k;
  two.save_kelm(nullptr, path.c_str(), false);
  back.load_kelm(path.c_str(), 'z', 0);
  // Width and height are the larger of the two images', max(2, 3) and max(2, 1), while the depths
  // add up: 1 + 2 = 3.
  ASSERT_EQ(back.width, 3u);
  ASSERT_EQ(back.height, 2u);
  ASSERT_EQ(back.depth, 3u);
  ASSERT_EQ(back.spectrum, 1u);
  // One row of text per z slice, with x running fastest. Each image starts at the slice's origin
  // and the uncovered places are 0: the first image lacks a third column, the second one a second
  // row.
  const unsigned int expected[18] = { 1, 2, 0, 3, 4, 0,  //
                                      10, 11, 12, 0, 0, 0,  //
                                      13, 14, 15, 0, 0, 0 };
  EXPECT_EQ(bytes_of(back.data, 18), bytes_of(expected, 18));

  // A file without images empties the image; so does the stream form.
  KelmList<float>().save_kelm(nullptr, path.c_str());
  // Starts with four values, so that being empty afterwards is the work of the load.
  Kelm<float> img(2, 2, 1, 1, 1.0f);
  img.load_kelm(path.c_str());
  EXPECT_TRUE(img.is_empty());
  // A float file read through the byte forms from a stream.
  KelmList<float> one(1);
  one[0].assign(2, 1, 1, 1);
  one[0][0] = 65.9f;
  one[0][1] = -1.0f;
  one.save_kelm(nullptr, path.c_str(), true);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Kelm<char> text;
  text.load_kelm(f, 'z', 0);
  // The first load leaves the stream open but at its end; the second one has to start at the
  // header again.
  std::rewind(f);
  Kelm<unsigned char> bytes;
  bytes.load_kelm(f, 'z', 0);
  std::fclose(f);
  EXPECT_EQ(text[0], 'A');
  EXPECT_EQ(text[1], -1);
  EXPECT_EQ(bytes[1], 255);

  // A failed load leaves the image as it was.
  Message_capture quiet(0);
  write_bytes(path, "1 char\n3 1 1 1\nab");
  Kelm<char> kept(1, 1, 1, 1, 'k');
  f = std::fopen(path.c_str(), "rb");
  try {
    kept.load_kelm(f, 'z', 0);
    ADD_FAILURE();
  } catch (const KelmIOException& e) {
    // The message names KelmList<char> although an image was asked to load, because the image form
    // reads through a list. The search begins at "]" since the instance details before it can
    // vary.
    EXPECT_NE(std::string(e.what()).find("] KelmList<char>::load_kelm(): Truncated data for image 0 (3,1,1,1) in "
                                         "file '(FILE*)'."),
              std::string::npos)
        << e.what();
  }
  std::fclose(f);
  EXPECT_EQ(kept.width, 1u);
  // The old pixel survives a read that broke off after two of three bytes. The list form differs:
  // there the old images are gone once a load has failed.
  EXPECT_EQ(kept[0], 'k');
}
