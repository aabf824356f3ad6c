// The formats written and read through ImageMagick and GraphicsMagick: JPEG
// within the error of its quality, TIFF and TGA without loss, OpenEXR, the
// first page of a multi-page TIFF, the quality handed on, file names that a
// converter would take for coders, frames, pipes or lists reaching it as
// plain files, and a target that is replaced only by a complete file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/process.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::max_difference;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::smooth_picture;
using kelm_test::write_bytes;

namespace {

bool is_tiff(const std::string& bytes) { return !bytes.compare(0, 4, "II*\0", 4) || !bytes.compare(0, 4, "MM\0*", 4); }

// The first value of the first quantization table of a JPEG file (-1 when
// there is none).
int first_quantizer(const std::string& jpeg) {
  for (std::size_t at = 2; at + 5 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return -1;
    const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length = static_cast<unsigned char>(jpeg[at + 2]) * 256u + static_cast<unsigned char>(jpeg[at + 3]);
    if (marker == 0xDB) return static_cast<unsigned char>(jpeg[at + 5]);
    at += 2 + length;
  }
  return -1;
}

TEST(Converters, JpegWithinTheErrorOfItsQualityThroughEitherConverter) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> img = smooth_picture();
  for (const bool is_gm : {false, true}) {
    SCOPED_TRACE(is_gm ? "gm" : "convert");
    const std::string fine = scratch.file(is_gm ? "gm95.jpg" : "im95.jpg"),
                      coarse = scratch.file(is_gm ? "gm10.jpg" : "im10.jpg");
    if (is_gm) {
      img.save_graphicsmagick_external(fine.c_str(), 95);
      img.save_graphicsmagick_external(coarse.c_str(), 10);
    } else {
      img.save_imagemagick_external(fine.c_str(), 95);
      img.save_imagemagick_external(coarse.c_str(), 10);
    }
    EXPECT_EQ(read_bytes(fine).substr(0, 3), "\xff\xd8\xff");
    // The quality reaches the converter: the first step of the luminance
    // table is the standard 16 scaled by 5000 / quality % (quality below 50)
    // or by 200 - 2 quality % (rounded): 2 for 95, 80 for 10.
    EXPECT_EQ(first_quantizer(read_bytes(fine)), 2);
    EXPECT_EQ(first_quantizer(read_bytes(coarse)), 80);
    Kelm<float> back;
    if (is_gm) back.load_graphicsmagick_external(fine.c_str());
    else back.load_imagemagick_external(fine.c_str());
    EXPECT_LE(max_difference(back, img), 8.0);  // a smooth picture at quality 95
  }
  // By name: quality 100 through the save dispatcher, a quality of the
  // caller's through save_jpeg; read back by the load dispatcher.
  const std::string by_name = scratch.file("photo.JPEG");
  img.save(by_name.c_str());
  img.save_jpeg(nullptr, scratch.file("q10.jpg").c_str(), 10);
  EXPECT_EQ(first_quantizer(read_bytes(by_name)), 1);
  EXPECT_EQ(first_quantizer(read_bytes(scratch.file("q10.jpg"))), 80);
  Kelm<float> back;
  back.load(by_name.c_str());
  EXPECT_LE(max_difference(back, img), 4.0);
}

TEST(Converters, TiffAndCatchAllFormatsWithoutLoss) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  Kelm<float> eight = smooth_picture(), sixteen = smooth_picture();
  for (unsigned int i = 0; i < sixteen.size(); ++i) sixteen[i] = sixteen[i] * 257 + 3;  // up to 61426: 16 bits
  Kelm<unsigned short> grey(5, 4, 1, 1);
  for (unsigned int i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned short>(1000 * i + 7);
  struct Case {
    const char* name;
    Kelm<float> img;
  } cases[] = {{"eight.tif", eight}, {"sixteen.TIFF", sixteen}, {"grey.tif", Kelm<float>(grey)},
               {"picture.tga", eight}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string name = scratch.file(k.name);
    k.img.save(name.c_str());
    if (k.name[std::strlen(k.name) - 1] != 'a') {
      EXPECT_TRUE(is_tiff(read_bytes(name)));
    }
    Kelm<float> back;
    back.load(name.c_str());
    EXPECT_EQ(max_difference(back, k.img), 0.0);
    KelmList<float> list;
    list.load(name.c_str());
    ASSERT_EQ(list.width, 1u);
    EXPECT_EQ(max_difference(list[0], k.img), 0.0);
  }
  // Every pixel type but bool has the catch-all writer.
  grey.save(scratch.file("u16.tif").c_str());
  Kelm<float> back;
  back.load(scratch.file("u16.tif").c_str());
  EXPECT_EQ(max_difference(back, Kelm<float>(grey)), 0.0);
}

TEST(Converters, AMultiPageTiffGivesItsFirstPage) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  std::vector<std::string> pages;
  for (unsigned int p = 0; p < 3; ++p) {
    pages.push_back(scratch.file(("page" + std::to_string(p) + ".png").c_str()));
    Kelm<float> page(4, 3, 1, 3);
    for (unsigned int i = 0; i < page.size(); ++i) page[i] = 50.0f * p + 10.0f * (i / 12);
    page.save(pages.back().c_str());
  }
  const std::string stack = scratch.file("stack.tif");
  kelm::Command convert(kelm::imagemagick_path());
  for (const std::string& p : pages) convert.add(p);
  ASSERT_EQ(convert.add(stack).run(), 0);
  KelmList<float> list;
  list.load(stack.c_str());
  ASSERT_EQ(list.width, 1u);
  ASSERT_EQ(list[0].spectrum, 3u);
  for (unsigned int c = 0; c < 3; ++c) EXPECT_EQ(list[0](3, 2, 0, c), 10.0f * c);  // page 0
  // Frame ranges other than the whole file are refused, the list kept.
  struct Range {
    unsigned int first, last, step;
    bool is_whole;
  } ranges[] = {{0, ~0U, 2, false}, {3, 3, 1, false}, {0, 10, 1, false}, {~0U, 0, 1, true}, {0, ~0U, 0, true}};
  for (const Range& r : ranges) {
    KelmList<float> kept(2);
    if (r.is_whole) {
      EXPECT_EQ(kept.load_tiff(stack.c_str(), r.first, r.last, r.step).width, 1u);
    } else {
      EXPECT_THROW(kept.load_tiff(stack.c_str(), r.first, r.last, r.step), KelmArgumentException);
      EXPECT_EQ(kept.width, 2u);
    }
  }
}

TEST(Converters, OpenExrAndVolumes) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  Scratch scratch;
  const std::string exr = scratch.file("x.exr");
  Kelm<float> volume(6, 4, 3, 3);
  for (unsigned int i = 0; i < volume.size(); ++i) volume[i] = static_cast<float>(i % 200);
  kelm::Exception_mode_scope loud(1);
  testing::internal::CaptureStderr();
  volume.save(exr.c_str());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("save_exr(): Instance is volumetric, only the first slice will be saved in file '" + exr),
            std::string::npos);
  EXPECT_EQ(read_bytes(exr).substr(0, 4), "\x76\x2f\x31\x01");
  Kelm<float> back;
  back.load(exr.c_str());
  ASSERT_EQ(back.width, 6u);
  ASSERT_EQ(back.height, 4u);
  ASSERT_EQ(back.depth, 1u);
  ASSERT_EQ(back.spectrum, 3u);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < 4; ++y)
      for (unsigned int x = 0; x < 6; ++x) EXPECT_EQ(back(x, y, 0, c), volume(x, y, 0, c));
}

TEST(Converters, NamesReachTheConvertersAsPlainFiles) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  const Kelm<float> img = smooth_picture(8, 6);
  // Each would make a converter run a command, read a list of files or
  // another file, pick a coder or a frame, or take an option.
  const char* const names[] = {"a b.tga", "it's \"q\".tga", "$(touch pwned)`touch pwned`;x.tga", "-quality.tga",
                               "|touch pwned.tga", "png:coder.tga", "@list.tga", "frame[1].tga", "x!y\\z.tga"};
  write_bytes("list.tga", "pwned\n");
  unsigned int count = 1;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    for (const bool is_gm : {false, true}) {
      if (is_gm) img.save_graphicsmagick_external(name, 100);
      else img.save_imagemagick_external(name, 100);
      Kelm<float> back;
      if (is_gm) back.load_graphicsmagick_external(name);
      else back.load_imagemagick_external(name);
      EXPECT_EQ(max_difference(back, img), 0.0);
    }
    ++count;
  }
  EXPECT_EQ(read_bytes("list.tga"), "pwned\n");
  EXPECT_EQ(read_bytes("pwned"), "<missing>");
  EXPECT_EQ(kelm::list_files((scratch.path() + "/*").c_str()).width, count);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(Converters, ATargetIsReplacedOnlyByACompleteFile) {
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // GraphicsMagick has no writer of camera raw files: the old file stays,
  // and a file that was there does not count as written.
  const std::string target = scratch.file("photo.nef");
  write_bytes(target, "old content");
  EXPECT_THROW(smooth_picture(8, 6).save_graphicsmagick_external(target.c_str(), 100), KelmIOException);
  EXPECT_EQ(read_bytes(target), "old content");
  // A complete file replaces it, keeping its permissions.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const std::string gif = scratch.file("photo.gif");
  ASSERT_EQ(rename(target.c_str(), gif.c_str()), 0);
  smooth_picture(8, 6).save_graphicsmagick_external(gif.c_str(), 100);
  EXPECT_EQ(read_bytes(gif).substr(0, 3), "GIF");
  const std::string& target_now = gif;
  struct stat st;
  ASSERT_EQ(stat(target_now.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(kelm::list_files((scratch.path() + "/*").c_str()).width, 1u);
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace
