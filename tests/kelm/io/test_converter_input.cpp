// Values read through the outside converters are those of the picture, not
// of the stream it travels in: a 4-bit TIFF and a 4-bit BMP give 0 to 255,
// a 16-bit file 0 to 65535 through either converter (also when its values
// are all multiples of 257), an RGBA TIFF its alpha, OpenEXR its floating
// values both ways, an optimized GIF whole frames; and our own reader gives
// 16-bit BMP fields as ImageMagick does; what the converter says of a file
// it read is passed on as a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/exr_codec.h"
#include "kelm/io/formats/tiff_codec.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::shell;
using kelm_test::write_bytes;

namespace {

// A binary PGM of w x h 8-bit values.
std::string pgm(unsigned int w, unsigned int h, const std::vector<unsigned char>& values) {
  return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
         std::string(values.begin(), values.end());
}

// The bytes of a PAM of w x h RGBA 8-bit values.
std::string pam_rgba(unsigned int w, unsigned int h, const std::vector<unsigned char>& values) {
  return "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + std::string(values.begin(), values.end());
}

// A gray PFM (little-endian, bottom row first) of w x 1 values.
std::string pfm_row(const std::vector<float>& values) {
  std::string res = "Pf\n" + std::to_string(values.size()) + " 1\n-1.0\n";
  for (float v : values) res.append(reinterpret_cast<const char*>(&v), 4);
  return res;
}

// The values of a PFM file of one row (either byte order, gray or RGB: the
// first channel).
std::vector<float> pfm_values(const std::string& bytes) {
  char type = 0;
  unsigned int w = 0, h = 0;
  double scale = 0;
  int consumed = 0;
  std::vector<float> res;
  if (std::sscanf(bytes.c_str(), "P%c %u %u %lf%n", &type, &w, &h, &scale, &consumed) != 4) return res;
  const std::size_t channels = type == 'F' ? 3 : 1, at = static_cast<std::size_t>(consumed) + 1;
  for (unsigned int x = 0; x < w && at + 4 * channels * (x + 1) <= bytes.size(); ++x) {
    unsigned char b[4];
    std::memcpy(b, bytes.data() + at + 4 * channels * x, 4);
    if (scale > 0) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    float v;
    std::memcpy(&v, b, 4);
    res.push_back(v);
  }
  return res;
}

TEST(ConverterInput, FewBitsComeBackInTheRangeOfEightBits) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // The sixteen levels of 4 bits, each v * 17 in 8 bits.
  std::vector<unsigned char> levels;
  for (unsigned int v = 0; v < 16; ++v) levels.push_back(static_cast<unsigned char>(17 * v));
  write_bytes(scratch.file("levels.pgm"), pgm(16, 1, levels));
  const std::string tif = scratch.file("four.tif"), bmp = scratch.file("four.bmp");
  ASSERT_EQ(shell("convert " + scratch.file("levels.pgm") + " -depth 4 " + tif), 0);
  ASSERT_EQ(shell("convert " + scratch.file("levels.pgm") + " -type palette -colors 16 -compress rle bmp3:" + bmp), 0);
  ASSERT_NE(read_bytes(bmp)[30], 0);  // compressed: the converters read it, not our own reader
  for (const std::string& file : {tif, bmp}) {
    SCOPED_TRACE(file);
    Kelm<float> img;
    img.load(file.c_str());
    ASSERT_EQ(img.width, 16u);
    for (unsigned int x = 0; x < 16; ++x) EXPECT_EQ(img(x, 0, 0, 0), 17.0f * x) << x;
  }
  // More than 8 bits: 16.
  const std::string wide = scratch.file("wide.tif");
  ASSERT_EQ(shell("convert " + scratch.file("levels.pgm") + " -depth 16 -evaluate add 1% " + wide), 0);
  Kelm<float> img;
  img.load(wide.c_str());
  EXPECT_GT(img.max(), 255.0f);
}

// A Radiance picture named .hdr is no Analyze header (whose first four
// bytes give its length): the Analyze reader's refusal leaves it to the
// converters, which read it.
TEST(ConverterInput, RadianceNamedHdrIsLeftToTheConverters) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string hdr = scratch.file("sky.hdr");
  ASSERT_EQ(shell("convert -size 4x3 xc:red " + hdr), 0);
  ASSERT_EQ(read_bytes(hdr).substr(0, 2), "#?");
  Kelm<float> img;
  img.load(hdr.c_str());
  ASSERT_EQ(img.width, 4u);
  ASSERT_EQ(img.spectrum, 3u);
  EXPECT_GT(img(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(img(0, 0, 0, 2), 0.0f);
  KelmList<float> list;
  list.load(hdr.c_str());
  EXPECT_EQ(list.width, 1u);
}

// Each converter reads a file at the depth of its source: a 16-bit file
// whose values are all multiples of 257 stays in 0 to 65535 (not the 0 to 255
// of an 8-bit file of the same picture), 8, 4 and 1 bits give 0 to 255.
TEST(ConverterInput, EachConverterKeepsTheDepthOfItsSource) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // Sixteen levels k: 17 k in 8 bits (and 4 bits), 257 * 17 k = 4369 k in 16
  // bits (the bytes 17 k and 17 k).
  std::string wide = "P5\n16 1\n65535\n";
  std::vector<unsigned char> levels;
  for (unsigned int k = 0; k < 16; ++k) {
    wide += static_cast<char>(17 * k), wide += static_cast<char>(17 * k);
    levels.push_back(static_cast<unsigned char>(17 * k));
  }
  write_bytes(scratch.file("wide.pgm"), wide);
  write_bytes(scratch.file("levels.pgm"), pgm(16, 1, levels));
  ASSERT_EQ(shell("convert " + scratch.file("wide.pgm") + " -depth 16 " + scratch.file("wide_im.tif")), 0);
  ASSERT_EQ(shell("gm convert " + scratch.file("wide.pgm") + " -depth 16 " + scratch.file("wide_gm.tif")), 0);
  ASSERT_EQ(shell("convert " + scratch.file("levels.pgm") + " -depth 4 " + scratch.file("four_im.tif")), 0);
  ASSERT_EQ(shell("gm convert " + scratch.file("levels.pgm") + " " + scratch.file("eight_gm.tif")), 0);
  ASSERT_EQ(shell("convert " + scratch.file("levels.pgm") + " -threshold 50% -monochrome " +
                  scratch.file("one_im.tif")),
            0);
  ASSERT_EQ(shell("gm convert " + scratch.file("levels.pgm") + " -threshold 50% -monochrome " +
                  scratch.file("one_gm.tif")),
            0);
  const struct {
    const char* file;
    float step;       // value of level k: step * k
    bool is_binary;   // levels 0 to 7 black, 8 to 15 white
  } cases[] = {
      {"wide.pgm", 4369, false},  {"wide_im.tif", 4369, false}, {"wide_gm.tif", 4369, false},
      {"four_im.tif", 17, false}, {"eight_gm.tif", 17, false}, {"levels.pgm", 17, false},
      {"one_im.tif", 0, true},    {"one_gm.tif", 0, true},
  };
  for (const auto& k : cases)
    for (const bool is_gm : {false, true}) {
      SCOPED_TRACE(std::string(k.file) + (is_gm ? " through gm" : " through convert"));
      Kelm<float> img;
      if (is_gm) img.load_graphicsmagick_external(scratch.file(k.file).c_str());
      else img.load_imagemagick_external(scratch.file(k.file).c_str());
      ASSERT_EQ(img.width, 16u);
      ASSERT_EQ(img.spectrum, 1u);
      for (unsigned int x = 0; x < 16; ++x)
        EXPECT_EQ(img(x), k.is_binary ? (x < 8 ? 0.0f : 255.0f) : k.step * x) << x;
    }
}

TEST(ConverterInput, AlphaSurvivesAndFramesComeWhole) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::vector<unsigned char> rgba = {10, 20, 30, 40, 50, 60, 70, 255, 200, 100, 0, 0};
  write_bytes(scratch.file("a.pam"), pam_rgba(3, 1, rgba));
  const std::string tif = scratch.file("alpha.tif");
  ASSERT_EQ(shell("convert " + scratch.file("a.pam") + " " + tif), 0);
  Kelm<float> img;
  img.load(tif.c_str());
  ASSERT_EQ(img.spectrum, 4u);
  for (unsigned int x = 0; x < 3; ++x)
    for (unsigned int c = 0; c < 4; ++c) EXPECT_EQ(img(x, 0, 0, c), rgba[4 * x + c]) << x << "," << c;

  // Frame 2 differs from frame 1 by one pixel; optimized, it is stored as
  // that pixel alone.
  const std::string gif = scratch.file("optimized.gif");
  ASSERT_EQ(shell("convert -size 8x8 xc:red \\( -size 8x8 xc:red -fill blue -draw 'point 2,2' \\) -layers optimize " +
                  gif),
            0);
  for (const bool is_gm : {false, true}) {
    if (is_gm && !kelm_test::has_program("gm")) continue;
    SCOPED_TRACE(is_gm ? "gm" : "convert");
    KelmList<float> frames;
    frames.extract_gif_frames(gif.c_str(), is_gm);
    ASSERT_EQ(frames.width, 2u);
    for (unsigned int l = 0; l < 2; ++l) {
      ASSERT_EQ(frames[l].width, 8u);
      ASSERT_EQ(frames[l].height, 8u);
      for (unsigned int y = 0; y < 8; ++y)
        for (unsigned int x = 0; x < 8; ++x) {
          const bool is_blue = l == 1 && x == 2 && y == 2;
          EXPECT_EQ(frames[l](x, y, 0, 0), is_blue ? 0.0f : 255.0f);
          EXPECT_EQ(frames[l](x, y, 0, 2), is_blue ? 255.0f : 0.0f);
        }
    }
  }
}

TEST(ConverterInput, OpenExrKeepsItsFloatingValuesBothWays) {
  KELM_NEEDS_PROGRAM("convert-im6.q16hdri", "imagemagick-6.q16hdri");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // (ImageMagick makes negative values 0.)
  const std::vector<float> values = {0.25f, 0.5f, 0.75f, 1.5f, 200.0f, 0.0f};
  write_bytes(scratch.file("v.pfm"), pfm_row(values));
  const std::string theirs = scratch.file("theirs.exr");
  if (shell("convert-im6.q16hdri " + scratch.file("v.pfm") + " -define exr:color-type=Y " + theirs + " 2>/dev/null"))
    GTEST_SKIP() << "ImageMagick has no OpenEXR coder (Debian package libmagickcore-6.q16hdri-6-extra): test not run.";
  Kelm<float> img;
  img.load(theirs.c_str());
  ASSERT_EQ(img.width, values.size());
  for (unsigned int x = 0; x < values.size(); ++x) EXPECT_EQ(img(x, 0, 0, 0), values[x]) << x;

  // Ours, read back by ImageMagick's build for floating values (which
  // reads them through half floats).
  const std::string ours = scratch.file("ours.exr");
  Kelm<float> row(static_cast<unsigned int>(values.size()), 1, 1, 1);
  for (unsigned int x = 0; x < values.size(); ++x) row[x] = values[x];
  row.save(ours.c_str());
  EXPECT_EQ(read_bytes(ours).substr(0, 4), "\x76\x2f\x31\x01");
  ASSERT_EQ(shell("convert-im6.q16hdri " + ours + " " + scratch.file("back.pfm")), 0);
  EXPECT_EQ(pfm_values(read_bytes(scratch.file("back.pfm"))), values);

  // Alpha both ways, and values beyond half floats kept as 32-bit floats:
  // RGBA, grey and alpha.
  // (ImageMagick reads every OpenEXR file as RGB, alpha apart.)
  const struct {
    unsigned int spectrum;
    std::vector<float> planes;  // 2 pixels, one plane after another
  } cases[] = {
      {4, {0.25f, 100000.0f, -1.0f, 0.5f, 1.5f, 3.0f, 1.0f, 0.5f}},
      {2, {0.25f, 0.5f, 1.0f, 0.5f}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.spectrum);
    Kelm<float> img2(2, 1, 1, k.spectrum);
    for (unsigned int i = 0; i < img2.size(); ++i) img2[i] = k.planes[i];
    const std::string file = scratch.file(("s" + std::to_string(k.spectrum) + ".exr").c_str());
    img2.save(file.c_str());
    Kelm<float> back;
    back.load(file.c_str());
    ASSERT_EQ(back.spectrum, k.spectrum);
    for (unsigned int i = 0; i < img2.size(); ++i) EXPECT_EQ(back[i], k.planes[i]) << i;
    ASSERT_EQ(shell("convert-im6.q16hdri " + file + " -format %[channels] info: > " + scratch.file("c.txt")), 0);
    EXPECT_EQ(read_bytes(scratch.file("c.txt")), "rgba");
    // ImageMagick's files of the same values (as halves), in each of its
    // compressions (PIZ through the converters): alpha read too.
    for (const char* compression : {"None", "RLE", "ZipS", "Zip", "Piz"}) {
      SCOPED_TRACE(compression);
      const std::string theirs_alpha = scratch.file(("theirs" + std::to_string(k.spectrum) + compression + ".exr").c_str());
      ASSERT_EQ(shell("convert-im6.q16hdri " + file + " -compress " + compression + " " + theirs_alpha), 0);
      back.load(theirs_alpha.c_str());
      ASSERT_EQ(back.spectrum, 4u);
      for (unsigned int c = 0; c < 4; ++c)
        for (unsigned int x = 0; x < 2; ++x) {
          const unsigned int from = k.spectrum == 4 ? c : c == 3 ? 1 : 0;
          const float v = img2(x, 0, 0, from);
          if (v < 65504) { EXPECT_EQ(back(x, 0, 0, c), v) << x << "," << c; }
        }
    }
  }
}

// Our own reader of uncompressed 16-bit BMP files (5 bits per field) gives
// the values ImageMagick gives.
TEST(ConverterInput, SixteenBitBmpFieldsAsImageMagickReadsThem) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // 32 pixels: red, green and blue fields run 0..31 in three directions.
  const unsigned int w = 32;
  std::string bmp = "BM";
  const auto put32 = [&](std::uint32_t v) { for (int k = 0; k < 4; ++k) bmp += static_cast<char>(v >> (8 * k)); };
  const auto put16 = [&](std::uint16_t v) { bmp += static_cast<char>(v & 255); bmp += static_cast<char>(v >> 8); };
  put32(54 + 2 * w); put32(0); put32(54);
  put32(40); put32(w); put32(1); put16(1); put16(16); put32(0); put32(2 * w); put32(2835); put32(2835); put32(0);
  put32(0);
  for (unsigned int x = 0; x < w; ++x) put16(static_cast<std::uint16_t>(x << 10 | (31 - x) << 5 | (x / 2)));
  const std::string file = scratch.file("sixteen.bmp");
  write_bytes(file, bmp);
  Kelm<float> ours;
  ours.load_bmp(nullptr, file.c_str());
  ASSERT_EQ(shell("convert " + file + " -depth 8 " + scratch.file("theirs.ppm")), 0);
  Kelm<float> theirs;
  theirs.load_pnm(nullptr, scratch.file("theirs.ppm").c_str());
  EXPECT_EQ(kelm_test::max_difference(ours, theirs), 0.0);
  EXPECT_EQ(ours(31, 0, 0, 0), 255.0f);
  EXPECT_EQ(ours(0, 0, 0, 1), 255.0f);
}

// Plain TIFF files (uncompressed strips) are read by the library itself,
// the others by the converters: each gives the values ImageMagick reads
// from it (8 and 16 bits, grey, alpha, RGB, RGBA, either byte order, one
// strip or many; LZW, planes apart, a palette and a bottom-left origin
// through the converters).
TEST(ConverterInput, PlainTiffAsImageMagickReadsIt) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string source = scratch.file("source.png");
  ASSERT_EQ(shell("convert -size 37x23 gradient:red-blue \\( -size 37x23 gradient:'rgba(0,255,0,0.2)'-white \\) "
                  "-compose over -composite -depth 16 " + source),
            0);
  const char* const options[] = {
      "-depth 8",
      "-depth 16",
      "-depth 8 -colorspace gray",
      "-depth 16 -colorspace gray -endian MSB",
      "-depth 8 -alpha set -channel A -evaluate set 40% +channel",
      "-depth 8 -colorspace gray -alpha set -channel A -evaluate set 40% +channel",
      "-depth 8 -define tiff:rows-per-strip=1",
      "-depth 16 -define tiff:rows-per-strip=5 -endian MSB",
      "-depth 8 -compress lzw",
      "-depth 8 -interlace plane",
      "-depth 8 -type palette",
      "-depth 8 -orient bottomleft",
  };
  for (const char* o : options) {
    SCOPED_TRACE(o);
    const std::string tif = scratch.file("t.tif");
    ASSERT_EQ(shell("convert " + source + " " + o + " " + tif), 0);
    Kelm<float> ours, theirs;
    ours.load(tif.c_str());
    theirs.load_imagemagick_external(tif.c_str());
    ASSERT_EQ(ours.spectrum, theirs.spectrum);
    EXPECT_EQ(kelm_test::max_difference(ours, theirs), 0.0);
  }
}

// The library's own readers of OpenEXR and plain TIFF on damaged files of
// their writers (cut at every length, one byte changed at each place): a
// refusal or an image of the header's sizes, never a read outside the file
// (the sanitizer build checks that).
TEST(ConverterInput, OwnReadersOfDamagedFiles) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  Kelm<float> img(5, 3, 1, 4);
  for (unsigned int i = 0; i < img.size(); ++i) img[i] = static_cast<float>(i * 7 % 256);
  const std::string exr = scratch.file("a.exr"), tif = scratch.file("a.tif"), bad = scratch.file("bad");
  img.save(exr.c_str());
  Kelm<unsigned char>(img).save(tif.c_str());
  // (Our TIFF ends with its directory: only its last 4 bytes may go.)
  for (const std::string& file : {exr, tif}) {
    SCOPED_TRACE(file);
    const std::string bytes = read_bytes(file);
    const bool is_exr = file == exr;
    Kelm<float> res;
    const auto read = [&](const std::string& content) {
      write_bytes(bad, content);
      res.assign();
      std::string reason;
      const bool is_read = is_exr ? kelm::formats::exr_codec::read(bad.c_str(), res, reason) ==
                                        kelm::formats::exr_codec::exr_ok
                                  : kelm::formats::tiff_codec::read_plain(bad.c_str(), res);
      if (is_read) { EXPECT_EQ(res.size(), static_cast<uint64>(res.width) * res.height * res.spectrum); }
      return is_read;
    };
    ASSERT_TRUE(read(bytes));
    const Kelm<float> whole = res;
    // A cut file is refused, unless all that it needs is there (the TIFF
    // directory's link to a next one is not): then it is the whole image.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      if (read(bytes.substr(0, n))) { EXPECT_EQ(kelm_test::max_difference(res, whole), 0.0) << n; }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(changed[at] ^ 0xA5);
      read(changed);
    }
  }
}

// A JPEG cut to a quarter of its bytes reads, the converter's word on it
// passed on as a warning of the loader: printed when the library is not
// quiet, and kept for a caller that shows it (the interpreter) in any mode.
// The whole file reads without a word.
TEST(ConverterInput, ConverterWarningsArePassedOn) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  Scratch scratch;
  const std::string whole = scratch.file("whole.jpg"), cut = scratch.file("cut.jpg");
  {
    kelm::Exception_mode_scope quiet(0);
    kelm_test::smooth_picture(256, 192).save(whole.c_str());
  }
  const std::string bytes = read_bytes(whole);
  write_bytes(cut, bytes.substr(0, bytes.size() / 4));
  const std::string warning = "Kelm<float>::load_other(): File '" + cut + "', external command 'magick/convert': ";
  for (const unsigned int mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    kelm::Exception_mode_scope scope(mode);
    for (const std::string& file : {whole, cut}) {
      testing::internal::CaptureStderr();
      Kelm<float> img;
      kelm::Passed_warnings passed;
      img.load(file.c_str());
      const std::string printed = testing::internal::GetCapturedStderr();
      EXPECT_EQ(img.width, 256u);
      if (file == whole) {
        EXPECT_TRUE(passed.texts().empty());
        EXPECT_EQ(printed, "");
        continue;
      }
      ASSERT_FALSE(passed.texts().empty());
      const std::string& first = passed.texts()[0];
      EXPECT_NE(first.find(warning), std::string::npos) << first;
      EXPECT_NE(first.find("Premature end of JPEG file"), std::string::npos) << first;
      EXPECT_EQ(printed.find("[Kelm] *** Warning ***"), mode ? 1u : std::string::npos) << printed;
    }
  }
}

}  // namespace
