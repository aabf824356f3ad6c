// input and output of the formats through outside programs: the options of
// TIFF (pixel type, compression word, page mode, big-TIFF flag, frames), GIF
// (frame rate, loops), JPEG (quality), MINC2 (header file) and videos (frame
// rate, codec, frames), their messages and errors, round trips through the
// programs, the video writer's second attempt, and the converters' warnings
// on a file they read as the warnings of the command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/temporary.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::contains;
using nuxa_test::Run_result;
using nuxa_test::Runner;

using nuxa_test::bytes_of;
using nuxa_test::message_of;
using nuxa_test::write_file;

namespace {

// A fresh folder of this file's own name.
class Folder : public nuxa_test::Temp_folder {
 public:
  Folder() : nuxa_test::Temp_folder("nuxa_external") {}
};

bool exists(const std::string& name) { return kelm_library::kelm::is_readable(name.c_str()); }

// Three images of 4 x 3 with three channels: image l holds 10 l + the
// position of the value.
nuxa::Images<float> three() {
  nuxa::Images<float> images(3);
  for (unsigned int l = 0; l < 3; ++l) {
    images[l].assign(4, 3, 1, 3);
    // 36 is 4 x 3 x 3 values. The highest value is 20 + 35 = 55, so 8-bit pixels hold every image
    // exactly and lossless formats can be compared for equality.
    for (unsigned int i = 0; i < 36; ++i) images[l][i] = static_cast<float>(10 * l + i);
  }
  return images;
}

// printed and error are fragments to be found, not whole texts. A case may fill both, when the
// command announces its work and fails afterwards.
struct Message_case {
  std::string line, printed, error;  // error: empty when the line succeeds
  unsigned int images;               // images given
};

// Runs each line on its own runner and its own copy of the three images, so cases share nothing
// but the files they write. Later cases overwrite the files of earlier ones, and the tests then
// inspect what the last write left.
void expect_messages(const std::vector<Message_case>& cases) {
  for (const Message_case& k : cases) {
    SCOPED_TRACE(k.line);
    nuxa::Images<float> images = three();
    // Removes positions k.images to 2: 1 keeps image 0 alone, 0 empties the list. With 3 there is
    // nothing to remove and the range would be reversed, hence the condition.
    if (k.images < 3) images.remove(k.images, 2);
    Runner runner;
    const Run_result r = runner.run(k.line.c_str(), images);
    // The console is checked for failing lines too, because the announcement comes before the work
    // that fails.
    EXPECT_TRUE(contains(r.console, k.printed)) << r.console;
    // Compared both ways: a line that should fail but succeeds is caught as well as the reverse.
    EXPECT_EQ(r.is_error, !k.error.empty()) << r.error;
    if (!k.error.empty()) {
      EXPECT_TRUE(contains(message_of(r.error), k.error)) << r.error;
    }
  }
}

TEST(ExternalFileCommands, TiffOptions) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  Folder folder;
  const std::string x = folder.file("x.tif"), s = folder.file("s.tif");
  // Only the start of a TIFF file. Each case that reads it expects its options to be refused, so
  // no picture is needed behind it.
  write_file(folder.file("any.tif"), "II*\0");
  const std::string any = folder.file("any.tif");
  // Image 0 holds 0 to 35, so 'uchar' is chosen when no type is given. A request for int is
  // announced as 'float'. With bool the message is printed first and the writer then refuses the
  // type, so that case fills both texts.
  expect_messages({
      // The pixel type printed is the one written: without a type 8 bits
      // (16 where a value is above 255), 8 bits for JPEG compression.
      {"o " + x + ",lzw", "Output image [0] as tif file '" + x + "', with pixel type 'uchar', LZW compression and "
                          "bigtiff support (1 image 4x3x1x3).", "", 1},
      {"o " + x + ",float,jpeg,0,0", "Output image [0] as tif file '" + x + "', with pixel type 'uchar', JPEG compression "
                               "and no bigtiff support (1 image 4x3x1x3).", "", 1},
      {"o " + x + ",float,lzw", "with pixel type 'float', LZW compression", "", 1},
      {"o " + x + ",int,none", "with pixel type 'float', no compression", "", 1},
      {"o " + x + ",ushort,none", "with pixel type 'ushort', no compression", "", 1},
      {"o " + x + ",uchar", "with pixel type 'uchar', no compression and bigtiff", "", 1},  // a compression word
      {"o " + s + ",uchar,lzw,1", "Output images [0,1,2] as tif file '" + s + "', with pixel type 'uchar', LZW "
                                  "compression, multi-page mode and  bigtiff support.", "", 3},
      {"o " + s + ",0,0", "with pixel type 'uchar', no compression, single-page mode and no  bigtiff support.", "", 3},
      {"o " + x + ",bool,lzw", "with pixel type 'bool'", "File '" + x + "', invalid specified pixel type 'bool'.", 1},
      {"i " + any + ",0,4,2", "Input frames 0...4:2 of TIFF file '" + any + "' at position",
       "load_tiff(): Unable to load sub-images from file '" + any + "' unless libtiff is enabled.", 0},
      {"i " + any + ",3", "Input frames 3 of TIFF file '" + any + "'", "Unable to load sub-images", 0},
      {"i " + any + ",abc", "", "Command 'input': TIFF file '" + any + "', invalid file options 'abc'.", 0},
  });
  // Several images in either page mode: numbered files, read back as saved
  // (in the pixel type asked for).
  EXPECT_FALSE(exists(s));
  Runner runner;
  // Numbers start at 0, so s_000002.tif is the third image. It comes from the last case writing to
  // s, the one with ",0,0".
  const Run_result r = runner.run(("i " + folder.file("s_000002.tif")).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input all frames of TIFF file '" + folder.file("s_000002.tif") + "'"));
  ASSERT_EQ(r.images.width, 1u);
  // Exact equality is fair here: the values 20 to 55 fit 'uchar' and that last write used no
  // compression.
  EXPECT_TRUE(nuxa_test::same(r.images[0], three()[2]));
}

TEST(ExternalFileCommands, GifJpegAndMincOptions) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  Folder folder;
  const std::string gif = folder.file("anim.gif"), jpg = folder.file("x.jpg"), mnc = folder.file("x.mnc");
  // Quality is brought into 1 to 100: 150 becomes 100, while 0 and -5 become 1. A word that is no
  // number gives 100. A single image is written as a plain GIF, and its message leaves the frame
  // rate out.
  expect_messages({
      {"o " + gif + ",10", "Output images [0,1,2] as animated gif file '" + gif + "', with 10 fps.", "", 3},
      {"o " + gif + ",12.5,2", "as animated gif file '" + gif + "', with 12.5 fps and 2 loops.", "", 3},
      {"o " + folder.file("one.gif") + ",10", "Output image [0] as gif file '" + folder.file("one.gif") +
                                                  "' (1 image 4x3x1x3).", "", 1},
      {"o " + jpg + ",150", "Output image [0] as jpg file '" + jpg + "', with quality 100% (1 image 4x3x1x3).", "", 1},
      {"o " + jpg + ",abc", "with quality 100%", "", 1},
      {"o " + jpg + ",-5", "with quality 1%", "", 1},
      {"o " + jpg + ",0", "with quality 1%", "", 1},
      {"o " + jpg + ",75.5", "Output images [0,1] as jpg file '" + jpg + "', with quality 75.5%.", "", 2},
      {"o " + mnc + "," + folder.file("h.mnc"), "Output image [0] as mnc file '" + mnc +
                                                    "', with header get from file '" + folder.file("h.mnc") +
                                                    "' (1 image 4x3x1x3).",
       // No program of Debian 12 writes MINC2: nothing is written.
       "save_other(): Failed to save file '" + mnc + "': external commands 'magick/convert' and 'gm' cannot write "
       "MINC2 files.", 1},
  });
  // The refused MINC2 output must not leave a partial or empty file behind.
  EXPECT_FALSE(exists(mnc));
  // Written by the two-image case with quality 75.5, the only one that numbers the JPEG files.
  EXPECT_TRUE(exists(folder.file("x_000001.jpg")));
  Runner runner;
  const Run_result r = runner.run(("i " + gif).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  // The animation is one file, unlike the numbered series of other formats, and reading it gives
  // back one image per frame.
  EXPECT_EQ(r.images.width, 3u);
  EXPECT_EQ(r.names[0], gif);
}

TEST(ExternalFileCommands, VideoOptions) {
  Folder folder;
  const std::string clip = folder.file("clip.avi"), ogv = folder.file("clip.ogv");
  // Four bytes of signature are enough for both files, since each case below must fail on its
  // options. For the same reason this test asks for no outside program.
  write_file(clip, "RIFF");
  write_file(ogv, "OggS");
  const std::string refused = "KelmList<float>::load_video() : File '" + clip + "', arguments 'first_frame', "
                              "'last_frame' and 'step_frame' can be only set when using OpenCV";
  // The first three lines parse, so their range is announced before the loader refuses it; a last
  // frame of -1 is shown as "(last)". "5,1" ends before it starts and "x" is no number: both are
  // rejected while parsing, with no announcement to look for.
  expect_messages({
      {"i " + clip + ",2", "Input frame 2 of file '" + clip + "' at position", refused, 0},
      {"i " + clip + ",0,4,2", "Input frames 0...4:2 of file '" + clip + "' at position", refused, 0},
      {"i " + clip + ",1,-1", "Input frames 1...(last):1 of file '" + clip + "' at position", refused, 0},
      {"i " + clip + ",5,1", "", "Command 'input': video file '" + clip + "', invalid file options '5,1'.", 0},
      {"i " + clip + ",x", "", "Command 'input': video file '" + clip + "', invalid file options 'x'.", 0},
      // Not in the video list of the input command: the generic reader.
      {"i " + ogv + ",1", "", "Command 'input': File '" + ogv + "', format does not take any input options "
                              "(options '1' specified).", 0},
  });
}

TEST(ExternalFileCommands, VideosRoundTripAndTryTwice) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  Folder folder;
  const std::string clip = folder.file("clip.avi");
  nuxa::Images<float> frames(4);
  // Flat frames of 40, 80, 120 and 160: a lossy codec changes them little, and the level tells
  // which frame came back.
  for (unsigned int l = 0; l < 4; ++l) frames[l] = kelm_library::Kelm<float>(16, 16, 1, 3, 40.0f * (l + 1));
  Runner runner;
  Run_result r = runner.run(("o " + clip + ",10,mpeg4,0").c_str(), frames);
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Output images [0,1,2,3] as avi file '" + clip + "', with 10 fps and mpeg4 codec."));
  // Three ways to ask for the whole clip. Frames 0 to -1 pass even without OpenCV, unlike the
  // narrower ranges in VideoOptions, and a step of 0 is accepted too.
  for (const std::string& arguments : {std::string(""), std::string(",0,-1"), std::string(",0,-1,0")}) {
    SCOPED_TRACE(arguments);
    r = runner.run(("i " + clip + arguments).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, arguments.empty() ? "Input all frames of file '" + clip + "'"
                                                      : "Input frames 0...(last):"));
    ASSERT_EQ(r.images.width, 4u);
    // The last frame was filled with 40 * 4 = 160. The margin of 6 allows for the loss in encoding
    // and colour conversion.
    EXPECT_NEAR(r.images[3](8, 8, 0, 0), 160.0f, 6.0f);
  }
  // Without ffmpeg: a warning, the second attempt, its error.
  const kelm_test::No_programs no_programs;
  // No options this time, so the message shows the defaults of 25 fps and "(default)" codec.
  r = runner.run(("o " + clip).c_str(), frames);
  EXPECT_TRUE(contains(r.console, "Output images [0,1,2,3] as avi file '" + clip + "', with 25 fps and (default) "
                                  "codec."));
  const std::string failure = "KelmList<float>::save_ffmpeg_external(): Failed to save file '" + clip +
                              "': external command 'ffmpeg' is not installed (Debian package ffmpeg).";
  EXPECT_TRUE(contains(r.console, "Command 'output': Cannot encode file '" + clip + "' natively (")) << r.console;
  // The same reason is expected twice: here inside the warning about the first attempt, and below
  // as the error of the second, which ends the run.
  EXPECT_TRUE(contains(r.console, failure + "). Trying fallback function.")) << r.console;
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, failure)) << r.error;
}

TEST(ExternalFileCommands, ForcedFormatsGoThroughTheTemporaryFolder) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  Folder folder;
  const std::string dat = folder.file("photo.dat");
  Runner runner;
  Run_result r = runner.run(("o[1] jpg:" + dat + ",90 i jpg:" + dat).c_str(), three());
  ASSERT_FALSE(r.is_error) << r.error;
  // The three given images plus the one read back, which is added at the end as image 3. JPEG is
  // lossy, so only its width is compared.
  ASSERT_EQ(r.images.width, 4u);
  EXPECT_EQ(r.images[3].width, 4u);
  // The image is named after the file the user gave, without the "jpg:" prefix or any temporary
  // name.
  EXPECT_EQ(r.names[3], dat);
  // Several images: numbered files.
  r = runner.run(("o tif:" + folder.file("pages.dat")).c_str(), three());
  ASSERT_FALSE(r.is_error) << r.error;
  // With several images only the numbered names are written, never the plain one.
  EXPECT_FALSE(exists(folder.file("pages.dat")));
  EXPECT_EQ(kelm_library::kelm::list_files((folder.file("pages_00000*.dat")).c_str()).width, 3u);
  // Covers both forced outputs and the forced input above: none may leave an entry in the
  // temporary folder.
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace

namespace {

// The codec of an output option is the whole word, and the one written
// (ffprobe tells it).
TEST(ExternalFileCommands, VideoCodecOptionIsWritten) {
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  KELM_NEEDS_PROGRAM("ffprobe", "ffmpeg");
  Folder folder;
  const struct {
    const char* name;
    const char* codec;
    // Needed as a separate field because an encoder's name can differ from the codec it produces:
    // libtheora writes a theora stream and prores_ks a prores one.
    const char* probed;  // ffprobe's name of the stream
  } cases[] = {{"c.avi", "mjpeg", "mjpeg"},
               {"c.mkv", "mpeg2video", "mpeg2video"},
               {"c.mkv", "libtheora", "theora"},
               {"c.mov", "prores_ks", "prores"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.codec);
    const std::string clip = folder.file(k.name), probed = folder.file("probe.txt");
    Runner runner;
    // The line makes its own two frames of 32 x 32, one left at 0 and one filled with 255, so no
    // images are passed in.
    const Run_result r = runner.run(("32,32,1,3 32,32,1,3,255 o " + clip + ",25," + k.codec).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    EXPECT_TRUE(contains(r.console, std::string("with 25 fps and ") + k.codec + " codec.")) << r.console;
    // The nw and nk settings drop the section wrapper and the key, which leaves just the codec
    // name and a line end in the probe file.
    ASSERT_EQ(std::system(("ffprobe -v quiet -select_streams v:0 -show_entries stream=codec_name -of "
                           "default=nw=1:nk=1 " + clip + " > " + probed)
                              .c_str()),
              0);
    EXPECT_EQ(bytes_of(probed), std::string(k.probed) + "\n");
  }
}

}  // namespace

namespace {

// A forced format names the user's file in the reason, never the private
// link through which it was read.
TEST(ExternalFileCommands, ForcedFormatReasonNamesTheUsersFile) {
  Folder folder;
  const std::string evil = folder.file("evil.xml");
  // The header announces 4 x 4 pixels of 3 bytes, 48 in all, but only the 3 bytes "abc" follow.
  // The .xml extension plays no part, because "ppm:" chooses the reader.
  write_file(evil, "P6\n4 4\n255\nabc");
  Runner runner;
  const Run_result r = runner.run(("i ppm:" + evil).c_str());
  ASSERT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "File '" + evil + "' holds less data than its header announces.")) << r.error;
  // Fails if any path inside the temporary folder slips into the reason.
  EXPECT_FALSE(contains(r.error, kelm_library::kelm::temporary_folder())) << r.error;
}

TEST(ExternalFileCommands, ConverterWarningIsTheCommandsWarning) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  Folder folder;
  const std::string whole = folder.file("whole.jpg"), cut = folder.file("cut.jpg");
  Runner runner;
  ASSERT_FALSE(runner.run(("256,192,1,3,'x^y' o " + whole).c_str()).is_error);
  const std::string bytes = bytes_of(whole);
  // The first quarter keeps the JPEG header, so the size is still known and decoding can start,
  // but the pixel data stops early.
  write_file(cut, bytes.substr(0, bytes.size() / 4));
  const Run_result r = runner.run(("i " + cut).c_str());
  // A truncated picture is a warning and not an error: the run goes on and the image is inserted
  // with what could be decoded.
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.images.width, 1u);
  EXPECT_TRUE(contains(r.console, "*** Warning *** Command 'i': [instance(256,192,1,")) << r.console;
  EXPECT_TRUE(contains(r.console, "nuxa<float>::load_other(): File '" + cut + "', external command 'magick/convert': "))
      << r.console;
  // The converter's own words have to come through, not just the note that it complained.
  EXPECT_TRUE(contains(r.console, "Premature end of JPEG file")) << r.console;
  // The control: the uncut file gives no warning, so the one above comes from the cut and not from
  // every JPEG read this way.
  const Run_result intact = runner.run(("i " + whole).c_str());
  EXPECT_FALSE(contains(intact.console, "*** Warning ***")) << intact.console;
}

}  // namespace
