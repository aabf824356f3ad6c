// Raw value files: planar and multiplexed layouts, sizes taken from the file,
// offsets from the start of the file, byte swapping and short files.
#include <gtest/gtest.h>

#include <string>

#include "kelm/core/list.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {
const std::string ten = "0123456789";
}

TEST(RawFiles, PlanarAndMultiplexed) {
  Scratch dir;
  const unsigned char planes[6] = { 1, 2, 3, 4, 5, 6 };  // channels (1,2), (3,4), (5,6)
  const Kelm<unsigned char> img(planes, 2, 1, 1, 3, false);
  const std::string p = dir.file("p.raw"), m = dir.file("m.raw");
  img.save_raw(nullptr, p.c_str(), false);
  img.save_raw(nullptr, m.c_str(), true);
  EXPECT_EQ(read_bytes(p), std::string("\x01\x02\x03\x04\x05\x06", 6));
  EXPECT_EQ(read_bytes(m), std::string("\x01\x03\x05\x02\x04\x06", 6));
  for (const bool multiplexed : { false, true }) {
    Kelm<unsigned char> back;
    back.load_raw(nullptr, (multiplexed ? m : p).c_str(), 2, 1, 1, 3, multiplexed);
    ASSERT_EQ(back.spectrum, 3u);
    EXPECT_EQ(bytes_of(back.data, 6), bytes_of(planes, 6));
  }
  // Wider values, multiplexed and byte-swapped.
  Kelm<unsigned short> w(2, 1, 1, 2);
  w[0] = 0x0102; w[1] = 0x0304; w[2] = 0x0506; w[3] = 0x0708;
  w.save_raw(nullptr, m.c_str(), true);
  EXPECT_EQ(read_bytes(m), std::string("\x02\x01\x06\x05\x04\x03\x08\x07", 8));
  Kelm<unsigned short> back;
  back.load_raw(nullptr, m.c_str(), 2, 1, 1, 2, true, true);
  EXPECT_EQ(back[0], 0x0201);
  EXPECT_EQ(back[1], 0x0403);
  EXPECT_EQ(back[2], 0x0605);
  // An empty image: an empty file; nothing at all on a stream.
  write_bytes(p, "old content");
  Kelm<float>().save_raw(nullptr, p.c_str());
  EXPECT_EQ(read_bytes(p), "");
  std::FILE* f = std::tmpfile();
  Kelm<float>().save_raw(f, nullptr);
  EXPECT_EQ(std::ftell(f), 0L);
  std::fclose(f);
}

TEST(RawFiles, SizesFromTheFileAndOffsets) {
  Scratch dir;
  Message_capture capture(1);
  const std::string path = dir.file("r.raw");
  write_bytes(path, ten);
  Kelm<unsigned char> img;
  img.load_raw(nullptr, path.c_str(), 0);
  EXPECT_EQ(img.width, 1u);
  EXPECT_EQ(img.height, 10u);
  EXPECT_EQ(bytes_of(img), ten);
  EXPECT_EQ(capture.text(), "");
  // The column keeps the whole file's length; from offset 4 its last 4
  // values are 0, with a warning.
  img.load_raw(nullptr, path.c_str(), 0, 1, 1, 1, false, false, 4);
  EXPECT_EQ(img.height, 10u);
  EXPECT_EQ(bytes_of(img), std::string("456789\0\0\0\0", 10));
  EXPECT_NE(capture.text().find("kelm::fread(): Only 6/10 elements could be read from file."), std::string::npos);
  // More values asked than the file holds; an offset beyond its end.
  Kelm<char> c;
  c.load_raw(nullptr, path.c_str(), 512);
  EXPECT_EQ(c.width, 512u);
  EXPECT_EQ(std::string(c.data, 10), ten);
  EXPECT_EQ(std::string(c.data + 10, 502), std::string(502, '\0'));
  c.load_raw(nullptr, path.c_str(), 3, 1, 1, 1, false, false, 100);
  EXPECT_EQ(std::string(c.data, 3), std::string(3, '\0'));

  // Two-byte values: 10 and 11 bytes give 5 values; 12 bytes from offset 4
  // give 6 values of which the last 2 are 0.
  Kelm<unsigned short> s;
  s.load_raw(nullptr, path.c_str(), 0);
  EXPECT_EQ(s.height, 5u);
  write_bytes(path, ten + "A");
  s.load_raw(nullptr, path.c_str(), 0);
  EXPECT_EQ(s.height, 5u);
  write_bytes(path, ten + "AB");
  s.load_raw(nullptr, path.c_str(), 0, 1, 1, 1, false, false, 4);
  ASSERT_EQ(s.height, 6u);
  EXPECT_EQ(bytes_of(s.data, 6), ten.substr(4) + "AB" + std::string(4, '\0'));
  // Byte order: 01 02 is 513, or 258 reversed; one-byte types do not change.
  write_bytes(path, std::string("\x01\x02", 2));
  s.load_raw(nullptr, path.c_str(), 1);
  EXPECT_EQ(s[0], 513);
  s.load_raw(nullptr, path.c_str(), 1, 1, 1, 1, false, true);
  EXPECT_EQ(s[0], 258);
  img.load_raw(nullptr, path.c_str(), 2, 1, 1, 1, false, true);
  EXPECT_EQ(img[0], 1);
  // Multiplexed from a short file: the voxels the file does not cover keep 0.
  write_bytes(path, std::string("\x01\x02\x03", 3));
  img.load_raw(nullptr, path.c_str(), 2, 1, 1, 2, true);
  EXPECT_EQ(bytes_of(img), std::string("\x01\x03\x02\x00", 4));
  // An empty file with automatic size: an empty image.
  write_bytes(path, "");
  img.load_raw(nullptr, path.c_str(), 0);
  EXPECT_TRUE(img.is_empty());

  // A stream in the middle of a file: reading starts at the offset from the
  // beginning, and the column has the whole file's length.
  write_bytes(path, ten);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 7, SEEK_SET);
  img.load_raw(f, nullptr, 0, 1, 1, 1, false, false, 2);
  EXPECT_EQ(img.height, 10u);
  EXPECT_EQ(bytes_of(img), std::string("23456789\0\0", 10));
  std::fclose(f);

  // A whole file copied byte for byte through an unsigned char image.
  const unsigned char all[4] = { 0, 255, 10, 13 };
  write_bytes(path, bytes_of(all, 4));
  img.load_raw(nullptr, path.c_str(), 0);
  img.save_raw(nullptr, dir.file("copy").c_str());
  EXPECT_EQ(read_bytes(dir.file("copy")), bytes_of(all, 4));
}

TEST(RawFiles, Failures) {
  Scratch dir;
  Message_capture quiet(0);
  Kelm<int> img(1, 1, 1, 1, 5);
  try {
    img.save_raw(nullptr, nullptr);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find(",non-shared)] Kelm<int>::save_raw(): Specified filename is (null)."),
              std::string::npos);
  }
  try {
    img.load_raw(nullptr, nullptr, 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("[instance(1,1,1,1,"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(",non-shared)] Kelm<int>::load_raw(): Specified filename is (null)."),
              std::string::npos);
  }
  // A folder fails before anything is opened, also with a stream.
  std::FILE* f = std::tmpfile();
  try {
    img.load_raw(f, dir.path().c_str(), 1);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("load_raw(): Specified filename '" + dir.path() + "' is a directory."),
              std::string::npos);
  }
  std::fclose(f);
  EXPECT_EQ(img[0], 5);
  // Automatic size on a pipe.
  std::FILE* p = pipe_of(ten);
  try {
    img.load_raw(p, nullptr, 0);
    FAIL();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<int>::load_raw(): Cannot determine size of input file '(FILE*)'."),
              std::string::npos);
  }
  std::fclose(p);
  EXPECT_EQ(img[0], 5);
  EXPECT_THROW(img.load_raw(nullptr, dir.file("missing").c_str(), 1), KelmIOException);
  // A short write to a full device is an error.
  if (std::FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    const Kelm<double> big(1 << 16, 1, 1, 1, 1.0);
    EXPECT_THROW(big.save_raw(nullptr, "/dev/full"), KelmIOException);
    EXPECT_THROW(big.save_raw(nullptr, "/dev/full", true), KelmIOException);
  }
}
