// A file whose format is known (by its extension or its content) but whose
// reader refuses it fails with that reader's reason, not with the
// "Failed to recognize" of files that no reader claims, nor with what the
// converters would make of it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;
using kelm_test::Scratch;
using kelm_test::write_bytes;

namespace {

// A PNG chunk: length, type, data and CRC.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string c;
  for (const unsigned int v : {static_cast<unsigned int>(data.size())})
    for (int k = 3; k >= 0; --k) c += static_cast<char>((v >> (8 * k)) & 0xFF);
  const std::string body = type + data;
  c += body;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int k = 3; k >= 0; --k) c += static_cast<char>((crc >> (8 * k)) & 0xFF);
  return c;
}

// A PNG of 2^24 x 2^24 RGB pixels of 8 bits (its header, a few bytes of
// data).
std::string huge_png() {
  const std::string side("\x01\0\0\0", 4);
  const std::string header = side + side + std::string("\x08\x02\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
         png_chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8)) + png_chunk("IEND", "");
}

template<typename I> std::string load_error(I& target, const std::string& file) {
  try {
    target.load(file.c_str());
  } catch (const KelmIOException& e) {
    return e.what();
  }
  return "(loaded)";
}

TEST(LoadReasons, TheRefusingReaderSaysWhy) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  kelm_test::Analyze_fields odd;
  odd.code = 512, odd.size = 352, odd.offset = 352;
  kelm_test::Analyze_fields pair;
  // NIfTI-2: a header of 540 bytes, then its magic.
  std::string nifti2(560, '\0');
  nifti2.replace(0, 12, std::string("\x1c\x02\0\0n+2\0\r\n\x1a\n", 12));
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;  // a part of the message
  } cases[] = {
      {"short.ppm", "P6\n4 4\n255\nabc", "holds less data than its header announces."},
      {"short.bin", "P6\n4 4\n255\nabc", "holds less data than its header announces."},  // by content
      {"odd.nii", kelm_test::analyze_header(odd) + std::string(16, '\0'), "Unable to load datatype 512"},
      {"lonely.hdr", kelm_test::analyze_header(pair), "lonely.img"},
      {"huge.png", huge_png(), "Image dimensions (16777216,16777216,"},
      {"huge.bin", huge_png(), "Image dimensions (16777216,16777216,"},  // by content
      // The converters read it as a picture of one pixel, which its reader's
      // refusal does not let them.
      {"two.nii", nifti2, "is a NIfTI-2 file, which is not read."},
      {"noise.xyz", "not an image at all", "Failed to recognize format of file '"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file = scratch.file(k.name);
    write_bytes(file, k.bytes);
    Kelm<float> img;
    const std::string image_error = load_error(img, file);
    EXPECT_NE(image_error.find(k.reason), std::string::npos) << image_error;
    KelmList<float> list;
    const std::string list_error = load_error(list, file);
    EXPECT_NE(list_error.find(k.reason), std::string::npos) << list_error;
    if (k.reason.compare(0, 6, "Failed")) {
      EXPECT_EQ(image_error.find("Failed to recognize"), std::string::npos) << image_error;
    }
  }
}

}  // namespace
