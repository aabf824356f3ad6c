// Named image lists (.nxz): the names image behind the images, the stored
// codes of every pixel type, the reader's checks, and the refused names
// lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "kelm/core/list.h"
#include "kelm/io/nxz.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

KelmList<char> names_of(std::initializer_list<const char*> names) {
  KelmList<char> res;
  for (const char* n : names) res.insert(Kelm<char>(n, static_cast<unsigned int>(std::strlen(n)) + 1, 1, 1, 1, false));
  return res;
}

std::string values_of(const Kelm<float>& img) {
  std::string res;
  for (unsigned int k = 0; k < img.size(); ++k) res += static_cast<char>(static_cast<int>(img[k]));
  return res;
}

}  // namespace

TEST(Nxz, LayoutAndReadBack) {
  Scratch dir;
  const std::string path = dir.file("a.nxz");
  // No images, no names: one image, the marker alone.
  kelm::save_nxz(path.c_str(), KelmList<float>(), KelmList<char>());
  KelmList<float> raw;
  raw.load_kelm(nullptr, path.c_str());
  ASSERT_EQ(raw.width, 1u);
  EXPECT_EQ(raw[0].height, 4u);
  EXPECT_EQ(values_of(raw[0]), std::string("NXZ\0", 4));
  EXPECT_EQ(read_bytes(path).compare(0, 31, "1 float little_endian\n1 4 1 1 #"), 0);

  // Two images named a and bc: a names image of 4 + 2 + 3 values.
  KelmList<unsigned char> images(2);
  images[0].assign(2, 2, 1, 1);
  for (unsigned int k = 0; k < 4; ++k) images[0][k] = static_cast<unsigned char>(10 * k);
  images[1].assign(1, 1, 1, 3);
  images[1][2] = 77;
  kelm::save_nxz(path.c_str(), images, names_of({ "a", "bc" }));
  raw.load_kelm(nullptr, path.c_str());
  ASSERT_EQ(raw.width, 3u);
  EXPECT_EQ(raw[2].width, 1u);
  EXPECT_EQ(values_of(raw[2]), std::string("NXZ\0a\0bc\0", 9));
  EXPECT_EQ(read_bytes(path).compare(0, 30, "3 unsigned_char little_endian\n"), 0);
  KelmList<float> back;
  KelmList<char> names;
  ASSERT_EQ(kelm::load_nxz(path.c_str(), back, names), kelm::nxz_ok);
  ASSERT_EQ(back.width, 2u);
  EXPECT_EQ(back[0][3], 30.0f);
  EXPECT_EQ(back[1].spectrum, 3u);
  EXPECT_EQ(back[1][2], 77.0f);
  ASSERT_EQ(names.width, 2u);
  EXPECT_STREQ(names[0].data, "a");
  EXPECT_EQ(names[1].width, 3u);
  EXPECT_STREQ(names[1].data, "bc");

  // An empty image keeps its place and its name; an empty name is one 0.
  KelmList<short> three(3);
  three[2].assign(1, 1, 1, 1);
  three[2][0] = -4;
  kelm::save_nxz(path.c_str(), three, names_of({ "x", "", "zz" }));
  raw.load_kelm(nullptr, path.c_str());
  EXPECT_EQ(values_of(raw[3]), std::string("NXZ\0x\0\0zz\0", 10));
  ASSERT_EQ(kelm::load_nxz(path.c_str(), back, names), kelm::nxz_ok);
  ASSERT_EQ(back.width, 3u);
  EXPECT_TRUE(back[0].is_empty());
  EXPECT_EQ(back[2][0], -4.0f);
  ASSERT_EQ(names.width, 3u);
  EXPECT_EQ(names[1].width, 1u);
  EXPECT_STREQ(names[2].data, "zz");
}

template<typename T> class NxzCodes : public ::testing::Test {};
typedef ::testing::Types<unsigned char, char, unsigned short, short, unsigned int, int, uint64, int64, float, double>
    Nxz_types;
TYPED_TEST_SUITE(NxzCodes, Nxz_types);

// A name byte 0xE9 is the char -23 converted to T.
TYPED_TEST(NxzCodes, HighBytesOfNames) {
  typedef TypeParam T;
  Scratch dir;
  const std::string path = dir.file("c.nxz");
  KelmList<T> images(1);
  images[0].assign(1, 1, 1, 1);
  images[0][0] = T(9);
  kelm::save_nxz(path.c_str(), images, names_of({ "\xE9t" }));
  KelmList<T> raw;
  raw.load_kelm(nullptr, path.c_str());
  ASSERT_EQ(raw.width, 2u);
  ASSERT_EQ(raw[1].height, 7u);
  T expected;
  if (std::is_same<T, unsigned char>::value) expected = T(233);
  else if (std::is_same<T, unsigned short>::value) expected = T(65536 - 23);
  else if (std::is_same<T, unsigned int>::value) expected = T(4294967296ULL - 23);
  else if (std::is_same<T, uint64>::value) expected = T(~0ULL - 22);
  else expected = T(-23);
  EXPECT_EQ(raw[1][4], expected);
  EXPECT_EQ(raw[1][5], T('t'));
  EXPECT_EQ(raw[1][6], T(0));
  // Read back as float, the names come back byte for byte, except for
  // unsigned int and uint64, whose stored values for such bytes a float does
  // not hold: they come back as a 0, which splits the name in two.
  KelmList<float> back;
  KelmList<char> names;
  const bool is_wide_unsigned = std::is_same<T, unsigned int>::value || std::is_same<T, uint64>::value;
  const kelm::Nxz_status status = kelm::load_nxz(path.c_str(), back, names);
  if (is_wide_unsigned) {
    EXPECT_EQ(status, kelm::nxz_count_mismatch);
  } else {
    ASSERT_EQ(status, kelm::nxz_ok);
    ASSERT_EQ(names.width, 1u);
    EXPECT_EQ(static_cast<unsigned char>(names[0][0]), 0xE9);
    EXPECT_EQ(names[0][1], 't');
    EXPECT_EQ(back[0][0], 9.0f);
  }
}

TEST(Nxz, RefusedAndForeignFiles) {
  Scratch dir;
  Message_capture quiet(0);
  const std::string path = dir.file("r.nxz");
  KelmList<float> two(2);
  // Fewer or more names than images: refused before anything is written (a
  // reader would refuse the file).
  for (const KelmList<char>& names : { names_of({ "one" }), names_of({ "a", "b", "c" }) }) {
    try {
      kelm::save_nxz(path.c_str(), two, names);
      ADD_FAILURE();
    } catch (const KelmArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find("kelm::save_nxz(): Specified lists of 2 images and "), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(read_bytes(path), "<missing>");
  }
  // A name with an inner 0 reads back as two names.
  KelmList<char> inner(2);
  inner[0].assign("a\0b", 4, 1, 1, 1);
  inner[1].assign("c", 2, 1, 1, 1);
  EXPECT_THROW(kelm::save_nxz(path.c_str(), two, inner), KelmArgumentException);
  EXPECT_THROW(kelm::save_nxz(nullptr, KelmList<float>(), KelmList<char>()), KelmArgumentException);

  KelmList<float> images;
  KelmList<char> names;
  struct Case {
    std::string bytes;
    kelm::Nxz_status status;
  } const cases[] = {
    { "0 float\n", kelm::nxz_no_marker },
    { std::string("1 char\n4 1 1 1\nNXZ\0", 19), kelm::nxz_no_marker },  // not a column
    { std::string("1 char\n1 3 1 1\nNXZ", 18), kelm::nxz_no_marker },
    { std::string("1 char\n1 4 1 1\nNXY\0", 19), kelm::nxz_no_marker },
    { std::string("1 char\n1 6 1 1\nNXZ\0a\0", 21), kelm::nxz_count_mismatch },
    { std::string("2 char\n1 1 1 1\nq1 8 1 1\nNXZ\0a\0bb", 32), kelm::nxz_count_mismatch },
    { std::string("2 char\n1 1 1 1\nq1 6 1 1\nNXZ\0ab", 30), kelm::nxz_ok },
  };
  for (const Case& c : cases) {
    write_bytes(path, c.bytes);
    EXPECT_EQ(kelm::load_nxz(path.c_str(), images, names), c.status) << c.bytes;
  }
  // The last one: a name without its 0 at the end of the file.
  EXPECT_STREQ(names[0].data, "ab");
  EXPECT_THROW(kelm::load_nxz(dir.file("missing").c_str(), images, names), KelmIOException);
}
