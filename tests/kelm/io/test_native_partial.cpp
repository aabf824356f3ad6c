// Partial loading of native list files: ranges of images, boxes of values cut
// by seeking, the resolution of ~0U bounds, and refused requests and files.
#include <gtest/gtest.h>

#include <string>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

const unsigned int last = ~0U;

// Four images: 4x3x2x2, empty, 3x2x1x1, 8x1x1x1; every value distinct.
KelmList<unsigned short> fixture() {
  KelmList<unsigned short> list(4);
  list[0].assign(4, 3, 2, 2);
  for (unsigned int k = 0; k < 48; ++k) list[0][k] = static_cast<unsigned short>(1 + k);
  list[2].assign(3, 2, 1, 1);
  for (unsigned int k = 0; k < 6; ++k) list[2][k] = static_cast<unsigned short>(100 + k);
  list[3].assign(8, 1, 1, 1);
  for (unsigned int k = 0; k < 8; ++k) list[3][k] = static_cast<unsigned short>(200 + k);
  return list;
}

// The box of an image by direct indexing (corners inclusive, already resolved).
Kelm<float> box_of(const Kelm<unsigned short>& img, unsigned int x0, unsigned int y0, unsigned int z0,
                   unsigned int c0, unsigned int x1, unsigned int y1, unsigned int z1, unsigned int c1) {
  Kelm<float> res(x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1, c1 - c0 + 1);
  unsigned int k = 0;
  for (unsigned int c = c0; c <= c1; ++c)
    for (unsigned int z = z0; z <= z1; ++z)
      for (unsigned int y = y0; y <= y1; ++y)
        for (unsigned int x = x0; x <= x1; ++x) res[k++] = img(x, y, z, c);
  return res;
}

void expect_same(const Kelm<float>& a, const Kelm<float>& b, const char* what) {
  ASSERT_EQ(a.width, b.width) << what;
  ASSERT_EQ(a.height, b.height) << what;
  ASSERT_EQ(a.depth, b.depth) << what;
  ASSERT_EQ(a.spectrum, b.spectrum) << what;
  for (unsigned int k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << what << " at " << k;
}

std::string error_of(const std::string& path, unsigned int i0, unsigned int i1, unsigned int x0, unsigned int y0,
                     unsigned int z0, unsigned int c0, unsigned int x1, unsigned int y1, unsigned int z1,
                     unsigned int c1) {
  try {
    KelmList<float> list;
    list.load_kelm(nullptr, path.c_str(), i0, i1, x0, y0, z0, c0, x1, y1, z1, c1);
  } catch (const KelmException& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

TEST(NativePartial, RangesAndBoxes) {
  Scratch dir;
  const KelmList<unsigned short> src = fixture();
  const std::string path = dir.file("p.kelm");
  src.save_kelm(nullptr, path.c_str(), false);

  KelmList<float> list;
  list.load_kelm(nullptr, path.c_str(), 0, 0, 0, 0, 0, 0, last, last, last, last);
  ASSERT_EQ(list.width, 1u);
  expect_same(list[0], box_of(src[0], 0, 0, 0, 0, 3, 2, 1, 1), "whole image 0");

  // 3..1 is 1..3; the upper bound ~0U stops at each image's own last index.
  for (const bool swapped : { false, true }) {
    list.assign();
    if (swapped) list.load_kelm(nullptr, path.c_str(), 3, 1, 1, 0, 0, 0, last, last, last, last);
    else list.load_kelm(nullptr, path.c_str(), 1, 3, 1, 0, 0, 0, last, last, last, last);
    ASSERT_EQ(list.width, 3u);
    EXPECT_TRUE(list[0].is_empty());  // the empty image keeps its slot
    expect_same(list[1], box_of(src[2], 1, 0, 0, 0, 2, 1, 0, 0), "image 2 from x = 1");
    expect_same(list[2], box_of(src[3], 1, 0, 0, 0, 7, 0, 0, 0), "image 3 from x = 1");
  }

  // An inner box, corners in either order; the range up to the file's end.
  list.assign();
  list.load_kelm(nullptr, path.c_str(), 0, last, 2, 2, 1, 1, 1, 2, 0, 0);
  ASSERT_EQ(list.width, 4u);
  expect_same(list[0], box_of(src[0], 1, 2, 0, 0, 2, 2, 1, 1), "inner box");
  // The lower corner misses images 2 (height 2) and 3: their slots stay empty.
  EXPECT_TRUE(list[2].is_empty());
  EXPECT_TRUE(list[3].is_empty());
  list.assign();
  list.load_kelm(nullptr, path.c_str(), 3, 3, 5, 0, 0, 0, 6, 0, 0, 0);
  expect_same(list[0], box_of(src[3], 5, 0, 0, 0, 6, 0, 0, 0), "row of image 3");

  // A big-endian twin gives the same values; any stored type comes out as float.
  std::string bytes = read_bytes(path);
  const std::string little = "4 unsigned_short little_endian\n";
  std::string big = "4 unsigned_short big_endian\n" + bytes.substr(little.size());
  // Swap the values of image 3 (its 16 bytes end the file).
  for (std::size_t k = big.size() - 16; k < big.size(); k += 2) std::swap(big[k], big[k + 1]);
  write_bytes(dir.file("b.kelm"), big);
  list.assign();
  list.load_kelm(nullptr, dir.file("b.kelm").c_str(), 3, 3, 0, 0, 0, 0, last, last, last, last);
  expect_same(list[0], box_of(src[3], 0, 0, 0, 0, 7, 0, 0, 0), "big endian");
  write_bytes(dir.file("c.kelm"), std::string("2 char\n2 1 1 1\n\xFF\x05" "3 1 1 1\n\x00\x01\x02", 28));
  list.assign();
  list.load_kelm(nullptr, dir.file("c.kelm").c_str(), 0, 1, 0, 0, 0, 0, last, last, last, last);
  EXPECT_EQ(list[0][0], -1.0f);
  write_bytes(dir.file("c.kelm"), std::string("1 bool\n3 1 1 1\n\x00\x01\x02", 18));
  list.assign();
  list.load_kelm(nullptr, dir.file("c.kelm").c_str(), 0, 0, 0, 0, 0, 0, last, last, last, last);
  EXPECT_EQ(list[0][2], 1.0f);
}

TEST(NativePartial, CompressedImagesAreSkippedNotCut) {
  Scratch dir;
  const KelmList<unsigned short> src = fixture();
  const std::string path = dir.file("z.kelmz");
  // A file of two compressed images and a plain one: the compressed ones are
  // passed over by their stream's length.
  KelmList<unsigned short> mixed(2);
  mixed[0].assign(src[0].data, 4, 3, 2, 2, false);
  mixed[1].assign(src[3].data, 8, 1, 1, 1, false);
  const std::string first = saved_bytes(mixed, true);
  KelmList<unsigned short> tail(1);
  tail[0].assign(src[3].data, 8, 1, 1, 1, false);
  const std::string plain = saved_bytes(tail, false);
  const std::string head = "2 unsigned_short little_endian\n";
  const std::string body = first.substr(head.size()) + plain.substr(std::string("1 unsigned_short little_endian\n").size());
  write_bytes(path, "3 unsigned_short little_endian\n" + body);
  KelmList<float> list;
  list.load_kelm(nullptr, path.c_str(), 2, 2, 0, 0, 0, 0, last, last, last, last);
  expect_same(list[0], box_of(src[3], 0, 0, 0, 0, 7, 0, 0, 0), "plain image behind compressed ones");
  Message_capture quiet(0);
  const std::string message = error_of(path, 1, 1, 0, 0, 0, 0, last, last, last, last);
  EXPECT_NE(message.find("KelmList<float>::load_kelm(): Compressed image 1 (8,1,1,1) in file '" + path +
                         "' cannot be loaded partially."),
            std::string::npos)
      << message;
}

TEST(NativePartial, RefusedRequestsAndFiles) {
  Scratch dir;
  Message_capture quiet(0);
  const KelmList<unsigned short> src = fixture();
  const std::string path = dir.file("p.kelm"), f = "'" + path + "'";
  src.save_kelm(nullptr, path.c_str(), false);
  struct Case {
    unsigned int a[10];
    std::string message;
  } const cases[] = {
    { { 0, 4, 0, 0, 0, 0, last, last, last, last },
      "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Invalid specified coordinates [0](0,0,0,0) -> "
      "[4](4294967295,4294967295,4294967295,4294967295) because file " + f + " contains only 4 images." },
    // Both bounds ~0U: the first image is beyond the file, never wrapped.
    { { last, last, 0, 0, 0, 0, 0, 0, 0, 0 },
      "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Invalid specified coordinates [4294967295](0,0,0,0) -> "
      "[4294967295](0,0,0,0) because file " + f + " contains only 4 images." },
    { { 0, 0, 0, 0, 0, 0, 4, 0, 0, 0 },
      "KelmList<float>::load_kelm(): Invalid specified coordinates [0](0,0,0,0) -> [0](4,0,0,0) because image [0] in "
      "file " + f + " has size (4,3,2,2)." },
  };
  for (const Case& c : cases) {
    const unsigned int* a = c.a;
    const std::string got = error_of(path, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    EXPECT_NE(got.find(c.message), std::string::npos) << got;
  }
  // Files: a comment line, a count of 0, a file ending before an image line,
  // a truncated box row, a stream that cannot seek.
  const std::string g = "'" + dir.file("h.kelm") + "'";
  struct File_case {
    std::string bytes, message;
  } const files[] = {
    { "# comment\n1 char\n1 1 1 1\na", "load_kelm(): Kelm header not found in file " + g + "." },
    { "0 char\n", "load_kelm(): Invalid specified coordinates [0](0,0,0,0) -> "
                  "[4294967295](4294967295,4294967295,4294967295,4294967295) because file " + g +
                  " contains only 0 images." },
    { "3 char\n1 1 1 1\na", "load_kelm(): Invalid specified size (0,0,0,0) of image 1 in file " + g },
    { "1 floatx\n", "load_kelm(): Unsupported pixel type 'floatx' for file " + g + "." },
    { "1 short\n4 1 1 1\nabcdef", "load_kelm(): Truncated data for image 0 (4,1,1,1) in file " + g + "." },
    { "2 short\n65536 65536 1 1\nab", "load_kelm(): Truncated data for image 0 (65536,65536,1,1) in file " + g + "." },
  };
  for (const File_case& c : files) {
    write_bytes(dir.file("h.kelm"), c.bytes);
    const unsigned int fds = open_descriptors();
    const std::string got = error_of(dir.file("h.kelm"), 0, last, 0, 0, 0, 0, last, last, last, last);
    EXPECT_NE(got.find(c.message), std::string::npos) << got;
    EXPECT_EQ(open_descriptors(), fds);
  }
  // The size message of this reader ends without a full stop.
  write_bytes(dir.file("h.kelm"), "3 char\n1 1 1 1\na");
  const std::string size_message = error_of(dir.file("h.kelm"), 0, 2, 0, 0, 0, 0, last, last, last, last);
  EXPECT_EQ(size_message.back(), '\'');

  std::FILE* p = pipe_of(read_bytes(path));
  try {
    KelmList<float> list;
    list.load_kelm(p, nullptr, 3, 3, 0, 0, 0, 0, last, last, last, last);
    ADD_FAILURE();
  } catch (const KelmIOException& e) {
    EXPECT_NE(std::string(e.what()).find("load_kelm(): Failed to seek in file '(FILE*)'."), std::string::npos);
  }
  std::fclose(p);
  try {
    KelmList<float> list;
    list.load_kelm(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ADD_FAILURE();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "[instance(0,0,(nil))] KelmList<float>::load_kelm(): Specified filename is (null).");
  }
}
