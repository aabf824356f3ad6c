// Camera raw files through dcraw, on a fixture made here: a minimal DNG (a
// TIFF of one 16-bit colour-filter plane with the DNG version tag), which
// dcraw takes whatever the file's extension. A plane of one value and
// white balance 1 come out as that value in the three channels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;
using kelm_test::write_bytes;

namespace {

void put16(std::string& s, unsigned int v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, unsigned int v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A little-endian DNG of w x h samples of value, pattern RGGB.
std::string dng(unsigned int w, unsigned int h, unsigned int value) {
  struct Entry {
    unsigned int tag, type, count, value;  // value: the bytes themselves when they fit in 4
  };
  // Types: 1 byte, 2 ASCII, 3 short, 4 long. The strip follows the IFD.
  const unsigned int n = 16, strip = 8 + 2 + 12 * n + 4;
  const Entry entries[n] = {
      {254, 4, 1, 0},          {256, 4, 1, w},      {257, 4, 1, h},         {258, 3, 1, 16},
      {259, 3, 1, 1},          {262, 3, 1, 32803},  {271, 2, 4, 0x006d6c4b}, {272, 2, 4, 0x00747354},
      {273, 4, 1, strip},      {277, 3, 1, 1},      {278, 4, 1, h},         {279, 4, 1, 2 * w * h},
      {284, 3, 1, 1},          {33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x02010100}, {50706, 1, 4, 0x00000401},
  };
  std::string s("II*\0", 4);
  put32(s, 8);
  put16(s, n);
  for (const Entry& e : entries) {
    put16(s, e.tag);
    put16(s, e.type);
    put32(s, e.count);
    if (e.type == 3 && e.count == 1) {
      put16(s, e.value);
      put16(s, 0);
    } else {
      put32(s, e.value);
    }
  }
  put32(s, 0);
  for (unsigned int i = 0; i < w * h; ++i) put16(s, value);
  return s;
}

TEST(CameraRaw, ADngFixtureThroughDcraw) {
  KELM_NEEDS_PROGRAM("dcraw", "dcraw");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const kelm_test::Working_folder in_scratch(scratch.path());
  ASSERT_TRUE(in_scratch.is_valid());
  for (const char* name : {"shot.nef", "shot.CR2", "-v.orf", "a b'$`;.raf"}) {
    SCOPED_TRACE(name);
    write_bytes(name, dng(64, 48, 20000));
    Kelm<float> img;
    img.load(name);
    ASSERT_EQ(img.width, 64u);
    ASSERT_EQ(img.height, 48u);
    ASSERT_EQ(img.spectrum, 3u);
    float lo = img[0], hi = img[0];
    for (const float v : img) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_EQ(lo, 20000.0f);
    EXPECT_EQ(hi, 20000.0f);
  }
  // The list loader (the interpreter's input) reads them by dcraw too, not
  // as the TIFF their content is, which the converters would brighten to
  // 8 bits.
  KelmList<float> list;
  list.load("shot.nef");
  ASSERT_EQ(list.width, 1u);
  EXPECT_EQ(list[0].spectrum, 3u);
  EXPECT_EQ(list[0].min(), 20000.0f);
  EXPECT_EQ(list[0].max(), 20000.0f);
  // Not a raw file: dcraw's failure.
  write_bytes("text.nef", "not a raw file");
  try {
    Kelm<float>().load_dcraw_external("text.nef");
    ADD_FAILURE() << "no exception";
  } catch (const KelmIOException& e) {
    // dcraw's own reason follows.
    EXPECT_NE(std::string(e.what()).find("load_dcraw_external(): Failed to load file 'text.nef' with external command "
                                         "'dcraw': "),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// Without dcraw, a raw file is not read by the converters instead (other
// values, or the thumbnail): the error says that dcraw is missing.
TEST(CameraRaw, WithoutDcrawTheConvertersDoNotStandIn) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string folder = scratch.file("bin");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const char* program : {"convert", "gm", "convert-im6.q16hdri"}) {
    char path[4096];
    if (kelm::find_program(program, path, sizeof(path))) {
      ASSERT_EQ(symlink(path, (folder + "/" + program).c_str()), 0);
    }
  }
  write_bytes(scratch.file("shot.nef"), dng(64, 48, 20000));
  const char* const old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", folder.c_str(), 1);
  kelm_test::forget_tool_paths();
  std::string image_error, list_error;
  try {
    Kelm<float>().load(scratch.file("shot.nef").c_str());
  } catch (const KelmIOException& e) {
    image_error = e.what();
  }
  try {
    KelmList<float>().load(scratch.file("shot.nef").c_str());
  } catch (const KelmIOException& e) {
    list_error = e.what();
  }
  setenv("PATH", saved.c_str(), 1);
  kelm_test::forget_tool_paths();
  for (const std::string& error : {image_error, list_error})
    EXPECT_NE(error.find("load_dcraw_external(): Failed to load file '" + scratch.file("shot.nef") +
                         "': external command 'dcraw' is not installed (Debian package dcraw)."),
              std::string::npos)
        << error;
}

}  // namespace
