// Format detection by content: a table of byte fixtures with the answer each
// must give (worked from the magic and text-header rules), streams left
// anywhere, missing files, folders, and the exception mode kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kelm/core/exception.h"
#include "kelm/io/ftype.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;
using kelm_test::stream_of;
using kelm_test::write_bytes;

namespace {

std::string answer(const char* word) { return word ? word : "(null)"; }

TEST(FormatDetection, ByteFixtures) {
  const std::string pixels(12, '\x7f');
  const std::string preamble(128, 'x');
  struct Case {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"P5\n# made by hand\n3 2\n255\n" + pixels, "pnm"},
      {"# comment first\n# and another\nP6\n1 1\n255\nabc", "pnm"},
      {"\n\n\nP2\n2 2\n255\n1 2 3 4\n", "pnm"},
      {"P1\n1 1\n1\n", "pnm"},
      {"P9\n1 1\n1\n", "pnm"},
      {"P0\n1 1\n", nullptr},
      {"P6 640 480 255\n", nullptr},  // sizes on the magic line
      {"P6\r\n1 1\n255\n", nullptr},  // a three-byte first line
      {"PF\n1 1\n-1.0\n", "pfm"},
      {"Pf\n1 1\n1.0\n", "pfm"},
      {"P5", nullptr},  // the line runs into the zero fill
      {"#only a comment\n\n", nullptr},
      {"GIF87a....", "gif"},
      {"GIF89a....", "gif"},
      {"GIF88a....", nullptr},
      {"II*\0", "tif"},
      {"MM\0*", "tif"},
      {"MMMM a text that begins with MM", "tif"},
      {"BM", "bmp"},
      {"BMP6\n1 1\n", "bmp"},
      {"\x89PNG\r\n\x1a\n....", "png"},
      {"\x89PNG\r\n\x1a", nullptr},  // one byte short
      {"\xff\xd8\xff\xe0", "jpg"},
      {"\xff\xd8\xfe", nullptr},
      {"OFF\n3 1 0\n", "off"},
      {"#INRIMAGE-4#{\n", "inr"},
      {"PANDORE04", "pan"},
      {preamble + "DICM", "dcm"},
      {"BM" + preamble.substr(2) + "DICM", "dcm"},  // DICM at 128 comes before BM
      {"OFF\n" + preamble.substr(4) + "DICM", "off"},
      {preamble.substr(0, 127) + "DICM", nullptr},
      {std::string(), nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes.substr(0, 16));
    std::FILE* const f = stream_of(k.bytes);
    EXPECT_EQ(answer(kelm::ftype(f, nullptr)), answer(k.expected));
    std::fclose(f);
  }
}

TEST(FormatDetection, StreamsNamesAndFailures) {
  Scratch scratch;
  const std::string name = scratch.file("image.dat");
  write_bytes(name, "P5\n2 1\n255\n\x01\x02" + std::string(600, 'z'));
  // A stream left in the middle gives the answer of a fresh one, and is left
  // after the bytes read (at most 512).
  std::FILE* const f = std::fopen(name.c_str(), "rb");
  ASSERT_TRUE(f);
  std::fseek(f, 100, SEEK_SET);
  EXPECT_EQ(answer(kelm::ftype(f, name.c_str())), "pnm");
  EXPECT_EQ(std::ftell(f), 512);
  std::fclose(f);
  EXPECT_EQ(answer(kelm::ftype(nullptr, name.c_str())), "pnm");

  const unsigned int mode = kelm::exception_mode();
  testing::internal::CaptureStderr();
  EXPECT_EQ(kelm::ftype(nullptr, scratch.file("missing.png").c_str()), nullptr);
  EXPECT_THROW(kelm::ftype(nullptr, scratch.path().c_str()), KelmArgumentException);  // a folder
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing printed, not even a warning
  EXPECT_EQ(kelm::exception_mode(), mode);
  try {
    kelm::ftype(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const KelmArgumentException& e) {
    EXPECT_STREQ(e.what(), "kelm::ftype(): Specified filename is (null).");
  }
}

}  // namespace
