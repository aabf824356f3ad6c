// What the outside writers leave under a name is a file of the format that
// the name asks for, checked by its leading bytes, or nothing: every
// extension of JPEG, the formats that need a coder the converters may lack
// (OpenEXR, MINC2) and an extension no converter knows. A refusal names the
// format, the programs and the Debian package that brings the coder; a
// failure, the converter's own reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::smooth_picture;

namespace {

// The leading bytes of the formats, from their specifications.
struct Signature_case {
  const char* name;
  std::size_t offset;
  std::string bytes;        // empty: no program of Debian 12 writes the format
  const char* coder_check;  // a format of `convert -list format` that must be writable, or null
};

bool is_writable_by_imagemagick(const char* format) {
  // `convert -list format` lines: name (with '*' when native), module, mode.
  std::FILE* const p = popen("convert -list format 2>/dev/null", "r");
  if (!p) return false;
  char line[512];
  bool is_found = false;
  while (std::fgets(line, sizeof(line), p)) {
    char name[64] = {}, module[64] = {}, mode[8] = {};
    if (std::sscanf(line, " %63[^* ]%*[* ]%63s %7s", name, module, mode) == 3 && std::string(name) == format &&
        mode[1] == 'w')
      is_found = true;
  }
  pclose(p);
  return is_found;
}

TEST(ConverterOutput, TheBytesAreTheFormatTheNameAsks) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> img = smooth_picture(8, 6);
  const std::vector<Signature_case> cases = {
      {"p.jpg", 0, "\xff\xd8\xff", nullptr},    {"p.jpeg", 0, "\xff\xd8\xff", nullptr},
      {"p.jpe", 0, "\xff\xd8\xff", nullptr},    {"p.jfif", 0, "\xff\xd8\xff", nullptr},
      {"p.JIF", 0, "\xff\xd8\xff", nullptr},    {"p.tif", 0, std::string("II*\0", 4), nullptr},
      {"p.webp", 8, "WEBP", nullptr},           {"p.exr", 0, "\x76\x2f\x31\x01", "EXR"},
      {"p.mnc", 0, "", nullptr},                {"p.zzz", 0, "", nullptr},
  };
  for (const Signature_case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    const bool is_writable = !k.bytes.empty() && (!k.coder_check || is_writable_by_imagemagick(k.coder_check));
    std::string error;
    try {
      img.save(file.c_str());
    } catch (const KelmIOException& e) {
      error = e.what();
    }
    if (is_writable) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(read_bytes(file).substr(k.offset, k.bytes.size()), k.bytes);
    } else {
      EXPECT_EQ(read_bytes(file).substr(0, 16), "<missing>");
      EXPECT_NE(error.find("save_other(): Failed to save file '" + file + "'"), std::string::npos) << error;
      // The refusal says why: no converter can write the format.
      EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
      if (k.coder_check) {
        EXPECT_NE(error.find("libmagickcore-6.q16-6-extra"), std::string::npos) << error;
      }
    }
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// A converter that fails says why, with the user's file name in its
// reason: ImageMagick's icon writer refuses 512 x 512 (GraphicsMagick has
// no writer of icons, which the message said instead).
TEST(ConverterOutput, TheConvertersOwnReasonReachesTheUser) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> img = smooth_picture(512, 512);
  for (const char* name : {"o.ico", "o.cur", "o.icon"}) {
    SCOPED_TRACE(name);
    const std::string file = scratch.file(name);
    std::string error;
    try {
      img.save(file.c_str());
    } catch (const KelmIOException& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("save_other(): Failed to save file '" + file + "' with external command 'magick/convert': "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("width or height exceeds limit"), std::string::npos) << error;
    EXPECT_NE(error.find(file), error.rfind(file)) << error;  // the private name replaced
    EXPECT_EQ(read_bytes(file), "<missing>");
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace
