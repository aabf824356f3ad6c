// output: native lists, named lists and raw values written and read back,
// pixel types, numbered names, the forced-format form, the empty-image
// warning, the writers' warnings and the errors; and the palette file of the
// quantize filter.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/temporary.h"
#include "kelm/io/tool_paths.h"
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
  Folder() : nuxa_test::Temp_folder("nuxa_output") {}
};

// A private folder for the files of a test, removed with it.
std::vector<unsigned char> bytes_of(const std::string& name) {
  // Inside this unnamed namespace this function hides the one that the using-declaration above
  // brings in, so the tests below call this one.
  std::vector<unsigned char> bytes;
  std::FILE* const f = std::fopen(name.c_str(), "rb");
  // A file that cannot be opened gives the same empty vector as a file of no bytes. A test that
  // must tell the two apart also calls exists().
  if (!f) return bytes;
  // An int, not a char: a byte 0xFF must stay different from EOF, or reading would stop at the
  // first 255 that the uchar cases write.
  int ch;
  while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(ch));
  std::fclose(f);
  return bytes;
}

// The error message after the interpreter's "*** Error ... *** " prefix.
bool exists(const std::string& name) {
  // Existing means here that the file can be opened for reading; its content does not matter, so
  // an empty file counts too.
  std::FILE* const f = std::fopen(name.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Three images: 3x2 values (fractions, negative, above 255), an empty one,
// and one pixel of three channels.
nuxa::Images<float> fixture() {
  // Image 1 is never assigned and so stays the empty one. Each call builds a new list, so a test
  // can compare a result with fixture() whatever a command did to the list it was given.
  nuxa::Images<float> images(3);
  const float a[] = {0.0f, 1.5f, -1.0f, 300.7f, 255.0f, 65.25f};
  // The six values fill rows of three: 0, 1.5, -1 and then 300.7, 255, 65.25. They are picked so
  // that conversion to an integer type shows truncation, sign and overflow.
  images[0].assign(a, 3, 2, 1, 1, false);
  const float c[] = {7.0f, -8.0f, 9.0f};
  images[2].assign(c, 1, 1, 1, 3, false);
  return images;
}

// Copies the values out in buffer order. The result owns them, so values_of(fixture()[0]) stays
// usable although the list it reads from is gone at the end of the expression.
std::vector<float> values_of(const kelm_library::Kelm<float>& img) {
  return std::vector<float>(img.data, img.data + img.size());
}

// Each case writes the fixture with `output` and reads the file back with `input`, so a change in
// either command or in the conversion between them shows here.
TEST(OutputCommand, NativeListsRoundTripInEveryPixelType) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  // Expected values by hand: plain conversion truncates toward zero and keeps
  // the low bits of the integer (300 is 44 as a byte, -1 is 255).
  struct Case {
    // The name must be one character, a dot and the extension, because the loop below cuts the
    // extension out with substr(2).
    const char* file;
    // An empty type means that the command gets no type option; the message must then name float.
    const char* type;
    // Expected values of images 0 and 2 after reading back. Image 1 has no column since it must
    // come back empty in every case.
    std::vector<float> first, third;
  } cases[] = {
      {"a.kelm", "", {0, 1.5f, -1, 300.7f, 255, 65.25f}, {7, -8, 9}},
      {"b.kelmz", "float", {0, 1.5f, -1, 300.7f, 255, 65.25f}, {7, -8, 9}},
      {"c.kelm", "uchar", {0, 1, 255, 44, 255, 65}, {7, 248, 9}},
      {"d.kelmz", "char", {0, 1, -1, 44, -1, 65}, {7, -8, 9}},
      {"e.kelm", "short", {0, 1, -1, 300, 255, 65}, {7, -8, 9}},
      {"f.KELMZ", "ushort", {0, 1, 65535, 300, 255, 65}, {7, 65528, 9}},
      {"g.kelm", "int64", {0, 1, -1, 300, 255, 65}, {7, -8, 9}},
      {"h.kelm", "double", {0, 1.5f, -1, 300.7f, 255, 65.25f}, {7, -8, 9}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const std::string name = folder.file(k.file);
    Runner runner;
    const std::string arg = *k.type ? name + "," + k.type : name;
    Run_result w = runner.run(("output " + arg).c_str(), fixture(), nuxa_test::letters(3));
    ASSERT_FALSE(w.is_error) << w.error;
    const std::string ext = std::string(k.file).substr(2);
    // The message names the format in lower case but the file as it was given: f.KELMZ is reported
    // as a kelmz file '...f.KELMZ'.
    const std::string lower = ext == "KELMZ" ? "kelmz" : ext;
    EXPECT_TRUE(contains(w.console, "Output images [0,1,2] as " + lower + " file '" + name + "', with pixel type '" +
                                        (*k.type ? k.type : "float") + "'."))
        << w.console;
    // An empty image is a regular member of a native list, so it gives no warning here, unlike in
    // the raw format tested below.
    EXPECT_FALSE(contains(w.console, "empty")) << w.console;
    ASSERT_EQ(w.images.width, 3u);  // the images are not changed
    EXPECT_EQ(values_of(w.images[0]), values_of(fixture()[0]));

    Run_result r = runner.run(("input " + name).c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    ASSERT_EQ(r.images.width, 3u);
    EXPECT_EQ(r.images[0].width, 3u);
    EXPECT_EQ(r.images[0].height, 2u);
    // The float and double cases come back exactly, as a double holds every float. For the integer
    // types a negative value wraps by the size of the type: -8 is 256-8=248 as uchar and
    // 65536-8=65528 as ushort.
    EXPECT_EQ(values_of(r.images[0]), k.first);
    EXPECT_TRUE(r.images[1].is_empty());
    EXPECT_EQ(r.images[2].spectrum, 3u);
    EXPECT_EQ(values_of(r.images[2]), k.third);
    EXPECT_EQ(r.names[0], name);  // a native list keeps no names
  }
}

TEST(OutputCommand, NamedListsKeepTheNames) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string plain = folder.file("list"), nxz = folder.file("list.nxz");
  Runner runner;
  // The blank and the comma are there on purpose: a name must come back whole even when it holds
  // characters that separate items or arguments on a command line.
  const std::vector<std::string> names = {"first one", "B", "third,with comma"};
  // Two outputs in one line: images 0 and 2 as float in a file without an extension, then the
  // whole list as uchar. The missing extension leaves the format name blank, hence the two spaces
  // in 'as  file' below.
  Run_result w = runner.run(("o[0,2] " + plain + " o " + nxz + ",uchar").c_str(), fixture(), names);
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output images [0,2] as  file '" + plain + "', with pixel type 'float'."))
      << w.console;
  EXPECT_TRUE(contains(w.console, "as nxz file '" + nxz + "', with pixel type 'uchar'.")) << w.console;

  Run_result r = runner.run(("i " + plain + " i " + nxz).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  // Two images from the first file and three from the second. Indices 0 and 1 below are therefore
  // the float copies, and 2 to 4 the uchar ones, with the empty image B at 3.
  ASSERT_EQ(r.images.width, 5u);
  EXPECT_EQ(r.names, (std::vector<std::string>{"first one", "third,with comma", "first one", "B", "third,with comma"}));
  EXPECT_EQ(values_of(r.images[0]), values_of(fixture()[0]));
  EXPECT_EQ(values_of(r.images[1]), (std::vector<float>{7, -8, 9}));
  EXPECT_EQ(values_of(r.images[2]), (std::vector<float>{0, 1, 255, 44, 255, 65}));
  EXPECT_TRUE(r.images[3].is_empty());
}

TEST(OutputCommand, NamedListReaderChecksTheMarker) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string name = folder.file("plain.nxz");
  Runner runner;
  // A native list without a names column, under the named-list extension.
  ASSERT_FALSE(runner.run(("o kelm:" + name).c_str(), fixture()).is_error);
  // The extension selects the named-list reader, which must refuse the file rather than read it as
  // a list without names.
  Run_result r = runner.run(("i " + name).c_str());
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(message_of(r.error), "Command 'input': File '" + name + "' is not in .nxz format (magic number not found).");
}

TEST(OutputCommand, RawValuesInPixelTypesAndNumberedFiles) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  Runner runner;
  const std::string one = folder.file("one.raw");
  Run_result w = runner.run(("o[0] " + one + ",uchar").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output image [0] as raw file '" + one +
                                      "', with pixel type 'uchar' (1 image 3x2x1x1)."))
      << w.console;
  // One byte per value and no header: the six values of image 0 make exactly six bytes, with -1
  // stored as 255 and 300.7 as 300-256=44.
  EXPECT_EQ(bytes_of(one), (std::vector<unsigned char>{0, 1, 255, 44, 255, 65}));

  // Options that are not a type alone leave the type float.
  const std::string floats = folder.file("floats.raw");
  w = runner.run(("o[2] " + floats + ",uchar,1").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "with pixel type 'float' (1 image 1x1x1x3).")) << w.console;
  const std::vector<unsigned char> b = bytes_of(floats);
  // Three floats of four bytes. This has to be an ASSERT, since the memcpy below reads 12 bytes
  // whatever the size of the vector.
  ASSERT_EQ(b.size(), 12u);
  float v[3];
  std::memcpy(v, b.data(), 12);
  EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{7, -8, 9}));

  // Several images: numbered files, the empty one written empty and warned.
  const std::string many = folder.file("many.raw");
  w = runner.run(("o " + many + ",short").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "*** Warning *** Command 'output': Image [1] is empty.")) << w.console;
  EXPECT_TRUE(contains(w.console, "Output images [0,1,2] as raw file '" + many + "', with pixel type 'short'."))
      << w.console;
  // With several images the given name serves just as a pattern: the number goes before the
  // extension and no file of the plain name is made.
  EXPECT_FALSE(exists(many));
  // Six shorts of two bytes each.
  EXPECT_EQ(bytes_of(folder.file("many_000000.raw")).size(), 12u);
  EXPECT_TRUE(exists(folder.file("many_000001.raw")));
  EXPECT_EQ(bytes_of(folder.file("many_000001.raw")).size(), 0u);
  const std::vector<unsigned char> s = bytes_of(folder.file("many_000002.raw"));
  ASSERT_EQ(s.size(), 6u);
  short sv[3];
  std::memcpy(sv, s.data(), 6);
  EXPECT_EQ(std::vector<short>(sv, sv + 3), (std::vector<short>{7, -8, 9}));

  // Two empty images: the plural warning; quiet runs give none.
  nuxa::Images<float> empties(3);
  // Image 1 gets a single pixel so that it is not empty, which leaves 0 and 2 for the warning. Its
  // value is set because assigning a size alone need not fill the image.
  empties[1].assign(1, 1, 1, 1).data[0] = 0;
  w = runner.run(("o " + folder.file("e.raw")).c_str(), empties);
  EXPECT_TRUE(contains(w.console, "Command 'output': Images [0,2] are empty.")) << w.console;
  // This run comes last because the lowered verbosity stays with the interpreter of this runner
  // and would silence the checks above.
  w = runner.run(("v - o " + folder.file("q.raw")).c_str(), empties);
  EXPECT_FALSE(contains(w.console, "empty")) << w.console;
}

TEST(OutputCommand, ForcedFormatWritesThroughATemporaryFile) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  Runner runner;
  const std::string temporary = kelm_library::kelm::temporary_folder();
  // Counted before the first write, so that the comparison at the end of the test finds what the
  // forced-format runs left in the temporary folder.
  const unsigned int leftovers = kelm_library::kelm::list_files((temporary + "/*").c_str()).width;
  const std::string dat = folder.file("out.dat");
  Run_result w = runner.run(("o kelm:" + dat + ",uchar").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  // The message names the given file; the format is the forced one.
  EXPECT_TRUE(contains(w.console, "as kelm file '" + dat + "', with pixel type 'uchar'.")) << w.console;
  // Read back without a format prefix, although the extension does not name the format.
  Run_result r = runner.run(("i " + dat).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 3u);
  EXPECT_EQ(values_of(r.images[0]), (std::vector<float>{0, 1, 255, 44, 255, 65}));

  // Numbered files of a forced format get the equally numbered given names.
  const std::string bin = folder.file("v.bin");
  // Files are numbered by position in the selection, not by image index: image 2 is the second one
  // selected and so goes to v_000001.bin.
  w = runner.run(("o[0,2] raw:" + bin + ",uchar").c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_FALSE(exists(bin));
  EXPECT_EQ(bytes_of(folder.file("v_000000.bin")), (std::vector<unsigned char>{0, 1, 255, 44, 255, 65}));
  EXPECT_EQ(bytes_of(folder.file("v_000001.bin")), (std::vector<unsigned char>{7, 248, 9}));
  // A format that names its contents after the file names them after the
  // given file, not after the private one.
  const std::string source = folder.file("pixels.txt");
  // Image 1 is the empty one, so the text holds no pixel values; the check is about the name
  // data_pixels, built from pixels.txt.
  w = runner.run(("o[1] cpp:" + source).c_str(), fixture());
  ASSERT_FALSE(w.is_error) << w.error;
  const std::vector<unsigned char> text = bytes_of(source);
  EXPECT_TRUE(contains(std::string(text.begin(), text.end()), "data_pixels[]")) << std::string(text.begin(), text.end());
  // No temporary file is left behind.
  EXPECT_EQ(kelm_library::kelm::list_files((temporary + "/*").c_str()).width, leftovers);
}

// What a writer says of the file it wrote is the command's warning, at the
// default verbosity, naming the user's file (also a forced format's and a
// compressed one's, written in a private folder); a quiet run says nothing.
TEST(OutputCommand, WritersWarningsAreTheCommandsWarnings) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string p = folder.file("");
  // The warning names the command as it was typed, here 'o', while the errors tested further down
  // say 'output'. The loop also uses this text to prove that a run gave no warning at all.
  const std::string prefix = "*** Warning *** Command 'o': [instance(";
  // Common tail of the volumetric warnings. It ends with the opening quote, so each case appends
  // its file name and the closing quote.
  const std::string slice = "(): Instance is volumetric, only the first slice will be saved in file '";
  const bool has_converter = kelm_test::has_program("convert");
  struct Case {
    // A complete command line that makes its own images: 5,4,3,1 is width 5, height 4, depth 3 and
    // one channel, and a fifth number is the value of the pixels, as in 5,4,1,1,300.
    std::string line;
    std::vector<std::string> warnings;  // empty: none
    // Set for the formats that are skipped when the program convert is not installed.
    bool needs_converter;
  } cases[] = {
      {"5,4,3,1 o " + p + "vol.png", {"nuxa<float>::save_png" + slice + p + "vol.png'."}, false},
      {"5,4,3,1 o " + p + "vol.bmp", {"nuxa<float>::save_bmp" + slice + p + "vol.bmp'."}, false},
      {"5,4,3,3 o " + p + "vol.ppm", {"nuxa<float>::save_pnm" + slice + p + "vol.ppm'."}, false},
      {"5,4,1,5 o " + p + "five.png",
       {"save_png(): Instance is multispectral, only the four first channels will be saved in file '" + p +
        "five.png'."},
       false},
      {"5,4,1,1,300 o " + p + "wide.png",
       {"save_png(): Instance has pixel values above 255 (up to 300), saved with 16-bit samples in file '" + p +
        "wide.png'."},
       false},
      {"5,4,1,1,-3 o " + p + "neg.pgm",
       {"save_pnm(): Instance has pixel values in [-3,-3], probable type overflow in file '" + p + "neg.pgm'."},
       false},
      {"5,4,3,1 5,4 o png:" + p + "x.dat",
       {"save_png" + slice + p + "x_000000.dat'."}, false},
      {"5,4,3,1 5,4 o " + p + "v.png.gz", {"save_png" + slice + p + "v_000000.png.gz'."}, false},
      {"5,4,3,1 o " + p + "w.png.gz", {"save_png" + slice + p + "w.png.gz'."}, false},
      {"v - 5,4,3,1 o " + p + "quiet.png", {}, false},
      {"5,4,1,3 o " + p + "flat.png", {}, false},
      {"5,4,3,1 o " + p + "vol.jpg", {"nuxa<float>::save_jpeg" + slice + p + "vol.jpg'."}, true},
      {"5,4,3,1 o " + p + "vol.gif", {"save_other(): File '" + p + "vol.gif', saving a volumetric image"}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    if (k.needs_converter && !has_converter) continue;
    // A new runner for each line, since the case starting with `v -` would otherwise keep the
    // following ones quiet.
    const Run_result r = Runner().run(k.line.c_str());
    ASSERT_FALSE(r.is_error) << r.error;
    for (const std::string& w : k.warnings) EXPECT_TRUE(contains(r.console, w)) << r.console;
    // Compares two truth values: the prefix must be there when the case lists warnings and absent
    // when it lists none, as for flat.png, whose depth is 1.
    EXPECT_EQ(contains(r.console, prefix), !k.warnings.empty()) << r.console;
    // No private path may reach the user. As the console does hold the path of the test's own
    // folder, that folder must not lie under temporary_folder(), or this check fails.
    EXPECT_FALSE(contains(r.console, kelm_library::kelm::temporary_folder())) << r.console;
  }
}

TEST(OutputCommand, StandardOutput) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string captured = folder.file("stdout.kelm");
  Runner runner;
  // The standard output goes to a file of the folder while the command runs.
  std::fflush(stdout);
  // A second descriptor for the real standard output, because freopen below closes the first one.
  const int saved = dup(fileno(stdout));
  ASSERT_GE(saved, 0);
  ASSERT_TRUE(std::freopen(captured.c_str(), "wb", stdout));
  Run_result w = runner.run("o[0] -.kelm,uchar o[2] kelm:-", fixture());
  // The flush must come before dup2: bytes still in the buffer would otherwise go to the restored
  // output and be missing from the captured file.
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  // Checks start only now that the output is restored. An ASSERT before this point would leave the
  // function with stdout still pointing to the file.
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_TRUE(contains(w.console, "Output image [2] as kelm file '-.kelm', with pixel type 'float'.")) << w.console;
  // Two native lists one after the other: the first is read.
  Run_result r = runner.run(("i " + captured).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  // One image, because the first list was written from o[0] alone; the list that follows it in the
  // file adds nothing.
  ASSERT_EQ(r.images.width, 1u);
  EXPECT_EQ(values_of(r.images[0]), (std::vector<float>{0, 1, 255, 44, 255, 65}));
}

TEST(OutputCommand, Errors) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string p = folder.file("");
  struct Case {
    // The command line, the whole error text, and the file that must not exist after the failure.
    std::string argument, error, file;
  } cases[] = {
      {"o " + p + "x.kelm,foo", "Command 'output': File '" + p + "x.kelm', invalid specified pixel type 'foo'.",
       p + "x.kelm"},
      {"o " + p + "x.raw,bool", "Command 'output': File '" + p + "x.raw', invalid specified pixel type 'bool'.",
       p + "x.raw"},
      {"o " + p + "x,longword", "Command 'output': File '" + p + "x', invalid specified pixel type 'longword'.",
       p + "x"},
      {"o[] " + p + "x.raw", "Command 'output': File '" + p + "x.raw', instance list (0,(nil)) is empty.",
       p + "x.raw"},
      {"o " + p + "x.webp,1",
       "Command 'output': File '" + p + "x.webp', format 'webp' does not take any output options (options '1' "
       "specified).",
       p + "x.webp"},
      {"o[] " + p + "x.TIF,lzw", "Command 'output': File '" + p + "x.TIF', instance list (0,(nil)) is empty.",
       p + "x.TIF"},
      {"o[] " + p + "x.jpg,50", "Command 'output': File '" + p + "x.jpg', instance list (0,(nil)) is empty.",
       p + "x.jpg"},
      {"o " + p + "x.off",
       "Command 'output': 3d object file '" + p +
           "x.off', invalid 3d object [0] in selected images [0,1,2] (Kelm3d has invalid dimensions (3,2,1,1)).",
       p + "x.off"},
      {"o " + p + "x.cpp,bool", "Command 'output': File '" + p + "x.cpp', invalid specified pixel type 'bool'.",
       p + "x.cpp"},
      {"o " + p + "x.bmp,1",
       "Command 'output': File '" + p + "x.bmp', format 'bmp' does not take any output options (options '1' specified).",
       p + "x.bmp"},
      {"o[] jpg:" + p + "x.kelm", "Command 'output': File '" + p + "x.kelm', instance list (0,(nil)) is empty.",
       p + "x.kelm"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.argument);
    Runner runner;
    // An empty selection such as `o[]` fails although the fixture has three images. The (nil) in
    // those messages is the null data pointer as glibc prints it.
    Run_result r = runner.run(k.argument.c_str(), fixture());
    EXPECT_TRUE(r.is_error);
    EXPECT_EQ(message_of(r.error), k.error);
    // A failing output leaves the caller's three images in place.
    EXPECT_EQ(r.images.width, 3u);
    EXPECT_FALSE(exists(k.file));
  }
}

// gzip that fails says why, as the library's own writer says it.
TEST(OutputCommand, GzipFailureSaysWhy) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string gzip = folder.file("gzip"), target = folder.file("x.png.gz");
  // The first script writes to its error output and exits with 3, so the reason is the text it
  // wrote. The second kills its own shell, $$, without writing anything, so the reason has to come
  // from the signal.
  const struct {
    const char* script;
    const char* reason;
  } cases[] = {{"echo 'gzip: fake failure' >&2; exit 3", "gzip: fake failure"}, {"kill -9 $$", "killed by signal 9"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.script);
    write_file(gzip, std::string("#!/bin/sh\n") + k.script + "\n");
    // The script stands in for a program, so it needs the execute permission.
    ASSERT_EQ(chmod(gzip.c_str(), 0755), 0);
    kelm_library::kelm::gzip_path(gzip.c_str());
    Runner runner;
    const Run_result r = runner.run(("o[0] " + target).c_str(), fixture());
    // The path belongs to the library and not to the runner, so it is reset right after the run
    // and ahead of the checks; otherwise later tests could call the fake gzip.
    kelm_library::kelm::gzip_path(nullptr, true);
    EXPECT_EQ(message_of(r.error), "Command 'output': Failed to save file '" + target +
                                       "' with external command 'gzip': " + k.reason + ".");
    EXPECT_FALSE(exists(target));
  }
}

TEST(OutputCommand, QuantizeFilterSavesItsPalette) {
  Folder folder;
  ASSERT_TRUE(folder.is_valid());
  Runner runner(nullptr, true);
  nuxa::Images<float> images(1);
  images[0].assign(4, 4, 1, 3);
  // 37 is odd, so i*37 modulo 256 repeats only after 256 steps: the 48 values are all different,
  // for example 7*37=259 gives 3.
  for (unsigned int i = 0; i < images[0].size(); ++i) images[0][i] = static_cast<float>((i * 37) % 256);
  const std::string palette = folder.file("pal.kelm");
  // The path is quoted inside the argument list, after the two numbers.
  Run_result w = runner.run(("nx_quantize 5,0,\"" + palette + "\"").c_str(), images);
  ASSERT_FALSE(w.is_error) << w.error;
  EXPECT_EQ(w.images.width, 1u);
  Run_result r = runner.run(("i " + palette).c_str());
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 1u);
  // The saved palette has 256 columns although the image has just 16 pixels, and three channels
  // like the image.
  EXPECT_EQ(r.images[0].width, 256u);
  EXPECT_EQ(r.images[0].spectrum, 3u);
}

}  // namespace
