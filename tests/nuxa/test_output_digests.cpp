// output over a broad spread of formats, options, selections and pixel
// types, each case summed up in one digest: the messages printed, the error,
// the names of the files written and their bytes (or, for the formats that
// outside programs write, the values the library reads back from them, which
// do not depend on time stamps or random names inside the files). The
// digests were taken from the command as it stood before its writers became
// rows of the format table, so that any change of what it writes, names or
// prints shows here; those of the videos, of DICOM and of the compressed
// native list were taken again when the values handed to ffmpeg were cut to
// its samples, DICOM kept the channels of its own files and a compressed
// name was written the way of the format inside, and those of the
// converters' formats when their values were cut to the target's range,
// TIFF kept its pixel types, TGA its rows and OpenEXR had a codec of the
// library's own, those of the library's 8 and 16-bit writers when they
// cut their values to the samples and their warnings became the command's,
// that of a file in a missing folder when the error gave the system's
// reason, and that of an empty JPEG when ImageMagick's reason lost the place
// in its sources (other in each of its versions). NUXA_PRINT_DIGESTS=1 prints the table of a run (=2: with
// the messages and files of each case).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::bytes_of;
using nuxa_test::files_in;
using nuxa_test::replaced;
using nuxa_test::without_addresses;
using nuxa_test::Run_result;
using nuxa_test::Runner;

namespace {

// Six images: [0] 4 x 3 RGB with fractions, negative values and values
// above 255; [1] 2 x 2 grey; [2] empty; [3] a volume of 3 x 2 x 2; [4] 5 x 4
// RGBA in 0..255; [5] 2 x 3 grey with values beyond 16 bits.
nuxa::Images<float> fixture() {
  nuxa::Images<float> images(6);
  images[0].assign(4, 3, 1, 3);
  for (unsigned int c = 0; c < 3; ++c)
    for (unsigned int y = 0; y < 3; ++y)
      for (unsigned int x = 0; x < 4; ++x)
        images[0](x, y, 0, c) = static_cast<float>((x * 37 + y * 11 + c * 53) % 300) - 20.0f + 0.25f * x;
  const float grey[] = {0, 255, 128.5f, 7};
  images[1].assign(grey, 2, 2, 1, 1, false);
  images[3].assign(3, 2, 2, 1);
  for (unsigned int i = 0; i < 12; ++i) images[3][i] = static_cast<float>(i * 20);
  images[4].assign(5, 4, 1, 4);
  for (unsigned int i = 0; i < 80; ++i) images[4][i] = static_cast<float>((i * 29) % 256);
  const float wide[] = {-70000.5f, 0, 65535, 65536, 1e6f, 3.5f};
  images[5].assign(wide, 2, 3, 1, 1, false);
  return images;
}

// FNV-1a, 64 bits.
struct Digest {
  std::uint64_t h = 1469598103934665603ULL;
  void add(const void* data, std::size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  }
  void add(const std::string& s) {
    add(s.data(), s.size());
    add("\0", 1);
  }
};

// The text with the folder written '@' and addresses written "0x?".
std::string neutral(const std::string& text, const std::string& folder) {
  return without_addresses(replaced(text, folder, "@"));
}

// What the library reads back from a file: sizes and value bits of each
// image, or the reason it gives.
std::string values_read(const std::string& file, const std::string& folder) {
  namespace k = kelm_library;
  k::kelm::Exception_mode_scope quiet(0);
  k::KelmList<float> list;
  try {
    list.load(file.c_str());
  } catch (const k::KelmException& e) {
    return "refused: " + neutral(e.what(), folder);
  }
  std::string s;
  for (unsigned int l = 0; l < list.width; ++l) {
    const k::Kelm<float>& img = list[l];
    char sizes[64];
    std::snprintf(sizes, sizeof(sizes), "%ux%ux%ux%u:", img.width, img.height, img.depth, img.spectrum);
    s += sizes;
    s.append(reinterpret_cast<const char*>(img.data), img.size() * sizeof(float));
  }
  return s;
}

// While it lives, what the process writes on its standard output goes to a
// file.
class Stdout_capture {
 public:
  Stdout_capture() : file_(std::tmpfile()) {
    std::fflush(stdout);
    saved_ = dup(1);
    dup2(fileno(file_), 1);
  }
  std::string finish() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::string s;
    std::rewind(file_);
    int ch;
    while ((ch = std::fgetc(file_)) != EOF) s += static_cast<char>(ch);
    std::fclose(file_);
    return s;
  }

 private:
  std::FILE* file_;
  int saved_;
};

struct Case {
  const char* line;      // '@' stands for the test's folder
  const char* digest;    // hexadecimal
  bool by_values;        // the files summed up by the values read back
};

// Runs each case in an empty folder and compares its digest.
void check_digests(const Case* cases, std::size_t count) {
  const bool is_printing = std::getenv("NUXA_PRINT_DIGESTS") != nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.line);
    nuxa_test::Temp_folder folder("nuxa_digests");
    ASSERT_TRUE(folder.is_valid());
    const std::string line = replaced(c.line, "@", folder.path());
    Runner runner;
    Stdout_capture out;
    Run_result r;
    {
      // Names without a folder ("-", "-.png") stay in the test's folder too.
      const kelm_test::Working_folder in_folder(folder.path());
      ASSERT_TRUE(in_folder.is_valid());
      r = runner.run(line.c_str(), fixture(), nuxa_test::letters(6));
    }
    const std::string standard_output = out.finish();
    Digest d;
    d.add(neutral(r.console, folder.path()));
    d.add(r.is_error ? neutral(r.error, folder.path()) : std::string("ok"));
    d.add(standard_output);
    for (const std::string& name : files_in(folder.path())) {
      d.add(name);
      d.add(c.by_values ? values_read(folder.file(name.c_str()), folder.path()) : bytes_of(folder.file(name.c_str())));
    }
    EXPECT_EQ(r.images.width, 6u + (std::strstr(c.line, "sphere3d") ? 1u : 0u));
    EXPECT_EQ(kelm_test::temporary_entries(), 0u);
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016" PRIx64, d.h);
    if (is_printing) std::printf("      {\"%s\", \"%s\", %s},\n", c.line, hex, c.by_values ? "true" : "false");
    if (is_printing && !std::strcmp(std::getenv("NUXA_PRINT_DIGESTS"), "2")) {
      std::printf("%s%s\n", neutral(r.console, folder.path()).c_str(), neutral(r.error, folder.path()).c_str());
      for (const std::string& name : files_in(folder.path())) std::printf("  file %s\n", name.c_str());
    }
    EXPECT_EQ(std::string(hex), c.digest) << neutral(r.console, folder.path()) << neutral(r.error, folder.path());
  }
}

// The formats the library writes itself.
TEST(OutputDigests, OwnFormats) {
  static const Case cases[] = {
      {"o[0] @/a.kelm", "b996be3906350fca", false},
      {"o[0,1,2] @/a.kelmz,uchar", "38b8d07f1c7b276f", false},
      {"o[0,5] @/a.kelm,int64", "acb41c0ceca9630c", false},
      {"o[0,5] @/a.kelmz,short", "1bbaf7af11708dc7", false},
      {"o[0,1] @/a.kelm,bogus", "e75d75aa3b88b6b9", false},
      {"o[0,1] @/a.kelm,double", "fbf79feab2644e6e", false},
      {"o[0,1,2] @/a", "ba586740594ee853", false},
      {"o[0,1] @/a.nxz,ushort", "44aa5057c5dca0f7", false},
      {"o[0] @/a.NXZ,int", "832ea4f818cc1757", false},
      {"o[1] @/a.", "c16f4fa3557977d5", false},
      {"o[0] @/a.nxz,bool", "1dfd1f3a72eb391d", false},
      {"o[0] @/a.raw", "6ec445ea27bfa199", false},
      {"o[0,1] @/a.raw,uchar", "95fd04fa2d16c44e", false},
      {"o[0] @/a.raw,uchar,1", "6ec445ea27bfa199", false},
      {"o[0,2,5] @/a.raw,ushort", "12d9b7b0de39f6d3", false},
      {"o[5] @/a.raw,char", "08b89b30888fb654", false},
      {"o[0] @/a.raw,bogus", "dce3147cf8078053", false},
      {"o[] @/a.raw", "84ab2864a174784d", false},
      {"o[0] @/a.cpp,int,x", "2fed742b942765eb", false},
      {"o[0,1] @/a.h,uchar", "58e3034444461837", false},
      {"o[1] @/a.hpp", "58839ef55ad4de84", false},
      {"o[0] @/a.c,double", "1a9513a2169c8bc5", false},
      {"o[0] @/a.CPP,uint64", "443046ba3edac6ce", false},
      {"o[1,3] @/a.pan,short", "778f18824bde03ec", false},
      {"o[3] @/a.pan", "dd9c864fbf7c7005", false},
      {"o[0] @/a.pan,float", "e86e9639293207f7", false},
      {"o[] @/a.cpp", "b7b6337ccdb55b6d", false},
      {"o[0] @/a.cpp,bool", "3636c7498e3d015b", false},
      {"o[0] @/a.h,bogus,7", "ed6cdb18f34cbedf", false},
      {"o[0] @/a.yuv", "fbfa9c110a7341db", false},
      {"o[0,0] @/a.yuv,420", "4683b26717f47ad5", false},
      {"o[4] @/a.yuv,422", "358f260f92308edf", false},
      {"o[0] @/a.yuv,421", "e2a48adf21411ab1", false},
      {"o[0] @/a.YUV,444,9", "3a3549802efa839b", false},
      {"sphere3d 1,0 o[6] @/a.off", "946a676a8f261a20", false},
      {"sphere3d 1,0 o[6,6] @/b.off", "8c28f11ed3d2392c", false},
      {"sphere3d 1,0 o[6] @/a.off,1", "090673ef2124abb7", false},
      {"o[0] @/c.off", "4ed9f64483da8cc0", false},
      {"o[0] @/a.png", "f57b3c97314d8306", false},
      {"o[0,1,2] @/a.png", "d433e8174f6d9afd", false},
      {"o[0] @/a.png,1", "6df66845c42f111f", false},
      {"o[4] @/a.PNG", "ebd7c2ac5e7293b0", false},
      {"o[5,3] @/a.png", "0951a06eae2a6e92", false},
      {"o[0] @/a.bmp", "111f834332e1305a", false},
      {"o[0,1] @/a.bmp", "8187db515cc7e5d1", false},
      {"o[0] @/a.bmp,1", "e7771cafe4ee6637", false},
      {"o[0] @/a.ppm", "25b223e0815f72b7", false},
      {"o[1] @/a.pgm", "25fb9059b95a668e", false},
      {"o[0,1] @/a.pnm", "bc53a145abc4a3f0", false},
      {"o[5] @/a.pgm", "397aad74911c96d9", false},
      {"o[0] @/a.pfm", "d2b8cf14dc914ae2", false},
      {"o[1,3] @/a.pnk", "81dff4fbaa15bd9e", false},
      {"o[0] @/a.asc", "b05f058c411bb562", false},
      {"o[0] @/a.dlm", "2990056fa19c35d6", false},
      {"o[1] @/a.txt", "a0666ece835fc8e4", false},
      {"o[0] @/a.rgb", "8d45dfd31cd976ff", false},
      {"o[4] @/a.rgba", "e86a85d013d130be", false},
      {"o[3] @/a.hdr", "1790b2f0877cc69b", false},
      {"o[3] @/a.nii", "f7d2dcb4ec57af30", false},
      {"o[0,1] @/a.nii", "25d89997b6c62a65", false},
      {"o[3] @/a.inr", "1673d3a791abecfb", false},
      {"o[0,2] @/a.inr", "6519a1a1a393ffca", false},
      {"o[] @/a.png", "2e9f6977b4166664", false},
      {"o[0] png:@/a.dat", "5a5e59a503f86bc4", false},
      {"o[0,1] png:@/b.dat", "836437130f244122", false},
      {"o[0] raw:@/c.dat,uchar", "fb016904f0b559c8", false},
      {"o[0,1] kelm:@/d.dat", "8c87d33ba926157c", false},
      {"o[0] -.png", "7be971738c35702c", false},
      {"o[0,1] -.png", "78fddd41ab0361b4", false},
      {"o[0,1] -.kelm", "369c94a8afb83a73", false},
      {"o[0] -", "cbf5635f5ed45edb", false},
      {"o[1] png:-", "7eb3921bf33f2175", false},
      {"o[0] -.raw,uchar", "caaa33920c45990c", false},
      {"o[0,1] -.bmp", "adcd7203eac95cc5", false},
      {"o[0] @/dir.old/a", "151d66f6ff4f301c", false},
  };
  check_digests(cases, sizeof(cases) / sizeof(cases[0]));
}

// The formats that outside programs write (each case skips its test when
// they are absent).
TEST(OutputDigests, FormatsThroughOutsidePrograms) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  KELM_NEEDS_PROGRAM("gm", "graphicsmagick");
  KELM_NEEDS_PROGRAM("ffmpeg", "ffmpeg");
  KELM_NEEDS_PROGRAM("medcon", "medcon");
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  static const Case cases[] = {
      {"o[0] @/a.jpg", "111dc925a27de2e0", true},
      {"o[0] @/a.jpg,50", "28853a40882a7b02", true},
      {"o[0,1] @/a.jpeg,150", "8bd4f975a624e208", true},
      {"o[4] @/a.jpg,abc", "176ecc535ac32976", true},
      {"o[0] @/a.jpg,-5", "c7d66eb138aa6b28", true},
      {"o[0,2] @/a.jpg", "288c9ec6a3317a25", true},
      {"o[] @/a.jpg", "bc2fbc7aa1dc9156", true},
      {"o[0] @/a.tif", "ab2b5b44acb03280", true},
      {"o[0] @/a.tif,lzw", "98537c574a13b1c4", true},
      {"o[0,1] @/a.tif,uchar,lzw,1", "e9daa97f27fe2861", true},
      {"o[0,1] @/a.tiff,0,0", "d9a408968d586115", true},
      {"o[0] @/a.tif,uchar", "ab2b5b44acb03280", true},
      {"o[5] @/a.tif,int,jpeg", "cf1f060826c65f80", true},
      {"o[0] @/a.tif,bool,lzw", "dff85d00ce122d3b", true},
      {"o[] @/a.tif", "c031f048845f9c51", true},
      {"o[0] @/a.gif", "4bc06f9f40f0f9be", true},
      {"o[0,1] @/a.gif", "408426d299e30da0", true},
      {"o[0,4] @/b.gif,10", "c6303093e141d043", true},
      {"o[0,4] @/c.gif,12.5,2", "863d2772583093a0", true},
      {"o[0] @/d.gif,10", "a24c5727c3822ae2", true},
      {"o[0] @/a.mnc,@/h.mnc", "78d4d68e7dd065ad", true},
      {"o[0,0,0] @/a.avi", "f7e7deaf74f06d85", true},
      {"o[0,0] @/a.mp4,10", "0b4a973fa5d48870", true},
      {"o[0,0] @/a.mkv,0,mpeg4", "5d4b6f606d411bfc", true},
      {"o[0] @/a.mat", "9872d7f227fad50a", true},
      {"o[0] @/a.tga", "2e2c247eafc56814", true},
      {"o[0,1] @/a.tga", "e48457fcb5944828", true},
      {"o[0] @/a.tga,1", "bbe45514758d9e2b", true},
      {"o[4] @/a.webp", "69185e7fed8a954d", true},
      {"o[0] @/a.dcm", "d5a9c44a8b85bfd8", true},
      {"o[0] @/a.exr", "c6be5946d9b3758b", true},
      {"o[1] @/a.png.gz", "d62d00ef36a52ba3", true},
      {"o[0,1] @/a.kelm.gz", "174ead67d33798ce", true},
      {"o[0] jpg:@/a.dat,60", "be8282ce9b393e72", true},
      {"o[0,1] tif:@/b.dat,lzw", "140ed99c96825f9b", true},
  };
  check_digests(cases, sizeof(cases) / sizeof(cases[0]));
}

}  // namespace
