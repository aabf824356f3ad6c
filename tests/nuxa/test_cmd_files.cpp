// input and output of image files: the library's formats by extension, the
// numbered series, the standard output with its separators, forced formats
// through the private temporary folder, raw options, partial native reads,
// files of custom commands, empty, missing and unrecognised files, formats
// still to come, compressed files in the way of the format inside, and
// failures that insert and write nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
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
  Folder() : nuxa_test::Temp_folder("nuxa_files") {}
};

std::vector<float> values_of(const kelm_library::Kelm<float>& img) {
  return std::vector<float>(img.data, img.data + img.size());
}

// Three images: 3 x 2 grey, 2 x 1 with three channels, 1 x 1 grey.
nuxa::Images<float> fixture() {
  nuxa::Images<float> images(3);
  const float a[] = {0, 1, 2, 3, 4, 250}, b[] = {10, 20, 30, 40, 50, 60}, c[] = {7};
  images[0].assign(a, 3, 2, 1, 1, false);
  images[1].assign(b, 2, 1, 1, 3, false);
  images[2].assign(c, 1, 1, 1, 1, false);
  return images;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

unsigned int temporaries() {
  return kelm_library::kelm::list_files((kelm_library::kelm::temporary_folder() + "/*").c_str()).width;
}

TEST(FileCommands, ImageFormatsByExtensionAndNumberedSeries) {
  Folder folder;
  Runner runner;
  const std::string png = folder.file("out.png");
  Run_result w = runner.run(("o " + png).c_str(), fixture(), {"a", "b", "c"});
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output images [0,1,2] as png file '" + png + "'.")) << w.console;
  EXPECT_EQ(bytes_of(png), "<missing>");
  Run_result r = runner.run(("i " + folder.file("out_000001.png") + " i " + folder.file("out_000002.png")).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2u);
  EXPECT_EQ(values_of(r.images[0]), values_of(fixture()[1]));
  EXPECT_EQ(r.names[0], folder.file("out_000001.png"));
  EXPECT_TRUE(contains(r.console, "Input file '" + folder.file("out_000001.png") + "' at position [0] (1 image "
                                  "2x1x1x3)."))
      << r.console;
  // One image of each format keeps its name; BMP and PPM give three channels.
  for (const char* ext : {"bmp", "ppm", "pgm", "pfm", "asc", "txt", "pnk", "PNG"}) {
    SCOPED_TRACE(ext);
    const std::string name = folder.file((std::string("one.") + ext).c_str());
    w = runner.run(("o[0] " + name).c_str(), fixture());
    ASSERT_FALSE(w.is_error) << w.error;
    EXPECT_TRUE(contains(w.console, "Output image [0] as " + lower(ext) +
                                        " file '" + name + "' (1 image 3x2x1x1)."))
        << w.console;
    r = runner.run(("i " + name).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 1u);
    EXPECT_EQ(r.images[0](2, 1, 0, 0), 250.0f);
  }
  // A source array of a chosen pixel type; several images are numbered.
  w = runner.run(("o[0,2] " + folder.file("src.h") + ",int,x").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output images [0,2] as h file '" + folder.file("src.h") + "', with pixel type 'int'."))
      << w.console;
  EXPECT_EQ(bytes_of(folder.file("src_000001.h")), "/* Define image 'src_000001' of size 1x1x1x1 and type 'int' */\n"
                                                   "int data_src_000001[] = { \n  7 };\n");
}

TEST(FileCommands, StandardOutputSeparators) {
  Folder folder;
  const std::string captured = folder.file("stdout");
  Runner runner;
  // The files of the two images, as references.
  ASSERT_FALSE(runner.run(("o[0] " + folder.file("a.png") + " o[2] " + folder.file("c.png")).c_str(), fixture()).is_error);
  const std::string a = bytes_of(folder.file("a.png")), c = bytes_of(folder.file("c.png"));
  std::fflush(stdout);
  const int saved = dup(fileno(stdout));
  ASSERT_GE(saved, 0);
  ASSERT_TRUE(std::freopen(captured.c_str(), "wb", stdout));
  Run_result w = runner.run("o[0,2] -.png o[2] png:-", fixture());
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output images [0,2] as png file '-.png'.")) << w.console;
  // Each image of a list followed by 0xFF; one image alone by nothing.
  EXPECT_EQ(bytes_of(captured), a + "\xff" + c + "\xff" + c);
}

TEST(FileCommands, ForcedFormatsGoThroughThePrivateTemporaryFolder) {
  Folder folder;
  Runner runner;
  const unsigned int before = temporaries();
  const std::string dat = folder.file("out.dat");
  Run_result w = runner.run(("o[1] png:" + dat).c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output image [1] as png file '" + dat + "' (1 image 2x1x1x3).")) << w.console;
  EXPECT_EQ(bytes_of(dat).substr(1, 3), "PNG");
  // Read back as forced PNG, and by its content.
  Run_result r = runner.run(("i png:" + dat + " i " + dat).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 2u);
  EXPECT_EQ(values_of(r.images[0]), values_of(fixture()[1]));
  EXPECT_EQ(values_of(r.images[1]), values_of(fixture()[1]));
  EXPECT_EQ(r.names[0], dat);
  // Numbered series of a forced format get the equally numbered given names.
  w = runner.run(("o[0,2] bmp:" + folder.file("s.bin")).c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_EQ(bytes_of(folder.file("s_000001.bin")).substr(0, 2), "BM");
  EXPECT_EQ(temporaries(), before);
  // One letter before ':' is no format: a drive-like name of a file.
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  w = runner.run("o[2] C:photo.png", fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  r = runner.run("i C:photo.png");
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_EQ(r.names[0], "C:photo.png");
  ASSERT_EQ(chdir("/"), 0);
}

// A compressed name is written the way of the format inside it (a named
// list keeps its names, a native list its pixel type and all its images, a
// pair both files, other formats a numbered file each) and read back the
// same; a writer's refusal names the user's file.
TEST(FileCommands, CompressedFilesTakeTheWayOfTheFormatInside) {
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  Folder folder;
  Runner runner;
  const unsigned int before = temporaries();
  const struct {
    const char* output;             // options after the name
    const char* name;               // the file written
    const char* input;              // the file read back
    std::vector<const char*> files;  // what the folder holds then
    unsigned int images;
    bool keeps_names;
  } cases[] = {
      {"", "l.nxz.gz", "l.nxz.gz", {"l.nxz.gz"}, 3, true},
      {",uchar", "k.kelm.gz", "k.kelm.gz", {"k.kelm.gz"}, 3, false},
      {"", "g.hdr.gz", "g_000002.hdr.gz", {"g_000000.hdr.gz", "g_000000.img.gz", "g_000002.img.gz"}, 1, false},
      {"", "p.png.gz", "p_000001.png.gz", {"p_000000.png.gz", "p_000001.png.gz", "p_000002.png.gz"}, 1, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    nuxa::Images<float> images = fixture();
    Run_result w = runner.run(("nm[0] first nm[1] second nm[2] third o " + folder.file(k.name) + k.output).c_str(),
                              images);
    ASSERT_FALSE(w.is_error) << w.error;
    for (const char* file : k.files) EXPECT_EQ(bytes_of(folder.file(file)).substr(0, 2), "\x1f\x8b") << file;
    const Run_result r = runner.run(("i " + folder.file(k.input)).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, k.images);
    const unsigned int first = k.images == 1 ? k.input[7] - '0' : 0;  // the number in the name
    for (unsigned int l = 0; l < k.images; ++l) EXPECT_EQ(values_of(r.images[l]), values_of(fixture()[first + l]));
    if (k.keeps_names) {
      EXPECT_EQ(r.names, (std::vector<std::string>{"first", "second", "third"}));
    }
  }
  const std::string mpc = folder.file("o.mpc.gz");
  const Run_result refused = runner.run(("o[0] " + mpc).c_str(), fixture());
  ASSERT_TRUE(refused.is_error);
  EXPECT_TRUE(contains(refused.error, "Failed to save file '" + mpc + "': external commands 'magick/convert' and "
                                      "'gm' write MPC files as more than one file, which is not supported."))
      << refused.error;
  EXPECT_EQ(bytes_of(mpc), "<missing>");
  EXPECT_EQ(temporaries(), before);
}

TEST(FileCommands, StandardInputAndUnreachableUrls) {
  Folder folder;
  Runner runner;
  const std::string png = folder.file("in.png");
  ASSERT_FALSE(runner.run(("o[1] " + png).c_str(), fixture()).is_error);
  // -.png and png:- read the standard input as PNG.
  for (const char* name : {"-.png", "png:-"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::freopen(png.c_str(), "rb", stdin));
    const Run_result r = runner.run((std::string("i ") + name).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 1u);
    EXPECT_EQ(values_of(r.images[0]), values_of(fixture()[1]));
  }
  ASSERT_TRUE(std::freopen("/dev/null", "rb", stdin));
  // Nothing listens on port 1.
  const std::string url = "http://127.0.0.1:1/picture.png";
  const Run_result r = runner.run(("i " + url).c_str(), fixture());
  EXPECT_TRUE(contains(r.console, "Input file '" + url + "' at position [3]")) << r.console;
  EXPECT_EQ(message_of(r.error), "Unreachable network file '" + url + "'.");
  EXPECT_EQ(r.images.width, 3u);
}

// Data on the standard input that is no PNG: the reader says so; the name
// "-.png" is not opened as a file.
TEST(FileCommands, StandardInputThatIsNoPng) {
  Folder folder;
  Runner runner;
  const std::string garbage = folder.file("garbage");
  write_file(garbage, "this is not a PNG file at all");
  for (const char* name : {"-.png", "png:-"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::freopen(garbage.c_str(), "rb", stdin));
    const Run_result r = runner.run((std::string("i ") + name).c_str(), fixture());
    EXPECT_TRUE(r.is_error);
    EXPECT_TRUE(contains(r.error, "load_png(): Invalid PNG file '-.png'.")) << r.error;
    EXPECT_FALSE(contains(r.error, "Failed to open")) << r.error;
    EXPECT_EQ(r.images.width, 3u);
  }
  ASSERT_TRUE(std::freopen("/dev/null", "rb", stdin));
}

TEST(FileCommands, RawValuesWithOptions) {
  Folder folder;
  const std::string raw = folder.file("data.raw");
  std::string bytes;
  for (int k = 0; k < 12; ++k) bytes += static_cast<char>(k * 10);
  const float f[2] = {1.5f, -2.0f};
  bytes.append(reinterpret_cast<const char*>(f), 8);
  write_file(raw, bytes);
  Runner runner;
  Run_result r = runner.run(("i " + raw + ",uchar,4,3").c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input raw file '" + raw + "' with type 'uchar' at position [0] (1 image 4x3x1x1).")) << r.console;
  EXPECT_EQ(r.images[0](3, 2), 110.0f);
  r = runner.run(("i " + raw + ",0,1,1,1,12").c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input raw file '" + raw + "' (offset: 12) with type 'float'")) << r.console;
  EXPECT_EQ(values_of(r.images[0]), (std::vector<float>{1.5f, -2.0f}));
  struct Case {
    std::string options, error;
  } cases[] = {
      {",640,0", "Command 'input': raw file '" + raw + "', invalid specified dimensions 640x0x1x1."},
      {",-3", "Command 'input': raw file '" + raw + "', invalid specified dimensions -3x1x1x1."},
      {",half,2", "Command 'input': raw file '" + raw + "', invalid specified pixel type 'half'.\n"},
      {",2,x", "Command 'input': raw file '" + raw + "', invalid file options '2,x'."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    r = runner.run(("i " + raw + k.options).c_str(), fixture());
    EXPECT_EQ(message_of(r.error), k.error);
    EXPECT_EQ(r.images.width, 3u);
  }
}

TEST(FileCommands, PartialNativeReads) {
  Folder folder;
  Runner runner;
  const std::string list = folder.file("list.kelm");
  ASSERT_FALSE(runner.run(("o " + list).c_str(), fixture()).is_error);
  Run_result r = runner.run(("i " + list + ",1,2").c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input crop [1] -> [2] of file '" + list + "' at position [0]")) << r.console;
  ASSERT_EQ(r.images.width, 2u);
  EXPECT_EQ(values_of(r.images[1]), (std::vector<float>{7}));
  r = runner.run(("i " + list + ",0,0,1,0,2,1").c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input crop [0](1,0) -> [0](2,1) of file '" + list + "'")) << r.console;
  EXPECT_EQ(values_of(r.images[0]), (std::vector<float>{1, 2, 4, 250}));
  r = runner.run(("i " + list + ",0,-2").c_str());
  EXPECT_EQ(message_of(r.error), "Command 'input': .kelm file '" + list + "', invalid file options '0,-2'.");
}

TEST(FileCommands, CustomCommandFiles) {
  Folder folder;
  const std::string file = folder.file("cmds.nuxa");
  write_file(file, "first :\n  echo first\nsecond :\n  echo second\n");
  Runner runner;
  Run_result r = runner.run(("i " + file + " first").c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(contains(r.console, "Input custom command file '" + file + "' (2 new, total: 2).")) << r.console;
  EXPECT_EQ(r.images.width, 0u);
  r = runner.run(("i " + file + ",0").c_str());
  EXPECT_TRUE(contains(r.console, "Input custom command file '" + file + "' without debug info (2 replaced, total: 2)."))
      << r.console;
  write_file(file, "not a definition\n");
  r = runner.run(("i " + file).c_str());
  EXPECT_EQ(message_of(r.error), "Command 'input': File '" + file + "' is not recognized as a custom command file.");
}

TEST(FileCommands, EmptyMissingAndUnrecognisedFiles) {
  Folder folder;
  Runner runner;
  const std::string empty = folder.file("empty.png"), garbage = folder.file("garbage.xyz");
  write_file(empty, "");
  write_file(garbage, "nothing any reader takes");
  Run_result r = runner.run(("i " + empty).c_str(), fixture());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 4u);
  EXPECT_TRUE(r.images[3].is_empty());
  EXPECT_EQ(r.names.back(), empty);
  // Missing files: the explicit and the implicit input; a file that no
  // reader takes; options of a format that takes none. Nothing is inserted.
  const std::string none = folder.file("none.png");
  struct Case {
    std::string line, error;
  } cases[] = {
      {"i " + none, "Unknown filename '" + none + "'."},
      {none, "Unknown command or filename '" + none + "'."},
      {"input " + garbage, "Command 'input': [instance(0,0,(nil))] KelmList<float>::load(): Failed to recognize format "
                       "of file '" + garbage + "'."},
      {"input " + folder.path(), "Command 'input': [instance(0,0,0,0,(nil),non-shared)] nuxa<char>::load_raw(): "
                                "Specified filename '" + folder.path() + "' is a directory."},
      {"i " + empty + ",1",
       "Command 'input': File '" + empty + "', format does not take any input options (options '1' specified)."},
  };
  write_file(empty, "P5\n1 1\n255\n\x01");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    r = runner.run(k.line.c_str(), fixture());
    EXPECT_TRUE(r.is_error);
    EXPECT_EQ(message_of(r.error), k.error);
    EXPECT_EQ(r.images.width, 3u);
  }
}

}  // namespace
