// gzip-compressed files: the file inside is what its format's writer makes,
// images and lists come back as saved (a whole list for the multi-image
// inner formats, one numbered file per image otherwise), an Analyze pair is
// a pair of compressed files, the compressed file carries no temporary name,
// the inner extension is taken from the last path component and only when
// it is a plain word, and names that gzip would take for options or the
// standard input are files; decompression stops at what the library could
// load. Also the multi-image format test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/process.h"
#include "kelm/io/tool_paths.h"
#include "tests/kelm/address_limit.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/program_helpers.h"

using namespace kelm_library;
using kelm_test::max_difference;
using kelm_test::read_bytes;
using kelm_test::Scratch;

namespace {

// The bytes of a gzip file, decompressed by gunzip.
std::string gunzipped(const std::string& path, const Scratch& scratch) {
  const std::string out = scratch.file("gunzipped");
  kelm::Command gunzip(kelm::gunzip_path());
  gunzip.add("-c").add("--").add_file(path.c_str());
  if (gunzip.run(out.c_str())) return "<failed>";
  return read_bytes(out);
}

Kelm<float> fractions_volume() {
  Kelm<float> v(3, 2, 4, 2);
  for (unsigned int i = 0; i < v.size(); ++i) v[i] = 0.25f * i - 3;
  return v;
}

TEST(Gzip, ImagesComeBackAndHoldWhatTheirWriterMakes) {
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> photo = kelm_test::smooth_picture(6, 5), volume = fractions_volume();
  photo.save(scratch.file("reference.png").c_str());
  volume.save(scratch.file("reference.kelm").c_str());
  struct Case {
    const char* name;
    const Kelm<float>& img;
    const char* reference;  // the file that the writer of the inner format makes
  } cases[] = {{"photo.png.gz", photo, "reference.png"},
               {"volume.kelm.gz", volume, "reference.kelm"},
               {"volume.GZ", volume, "reference.kelm"},          // no inner extension: the native format
               {"set.old/image.gz", volume, "reference.kelm"},   // the '.' of a folder is not the inner one
               {"odd.p?ng.gz", volume, "reference.kelm"},        // nor is a word that no file should be named by
               {"-v.png.gz", photo, "reference.png"},            // an option to gzip
               {"a b'$`x`;.png.gz", photo, "reference.png"}};
  ASSERT_EQ(mkdir(scratch.file("set.old").c_str(), 0700), 0);
  const kelm_test::Working_folder in_scratch(scratch.path());
  ASSERT_TRUE(in_scratch.is_valid());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.img.save(k.name);
    const std::string bytes = read_bytes(k.name);
    EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(gunzipped(k.name, scratch), read_bytes(k.reference));
    Kelm<float> back;
    back.load(k.name);
    EXPECT_EQ(max_difference(back, k.img), 0.0);
    KelmList<float> list;
    list.load(k.name);
    ASSERT_EQ(list.width, 1u);
    EXPECT_EQ(max_difference(list[0], k.img), 0.0);
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

// A gzip planted in the current folder never runs, whatever empty or
// relative entries PATH holds: the decompression calls gzip by its full
// path, and programs it may start see the absolute entries of PATH only.
// A bomb: 512 MiB of zeros in 2.3 MB. In a process of 256 MiB of address
// space gzip is stopped once it wrote what the process could hold, and the
// file is refused with that bound, by the image and by the list loader (no
// converter reads it instead); nothing stays in the temporary folder.
TEST(Gzip, DecompressionStopsAtWhatTheLibraryCouldLoad) {
#ifdef KELM_ADDRESS_SANITIZER
  GTEST_SKIP() << "address-space limits do not combine with the sanitizer's shadow memory";
#else
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string bomb = scratch.file("bomb.png.gz");
  kelm_test::write_bytes(bomb, kelm_test::gzip_of_zeros(std::size_t(512) << 20));
  ASSERT_LT(read_bytes(bomb).size(), 4u << 20);
  const std::string text = kelm_test::text_within(256ULL << 20, [&] {
    std::string res;
    try {
      Kelm<float>().load(bomb.c_str());
      res += "(loaded)";
    } catch (const KelmIOException& e) {
      res += e.what();
    }
    res += '\n';
    try {
      KelmList<float>().load(bomb.c_str());
      res += "(loaded)";
    } catch (const KelmIOException& e) {
      res += e.what();
    }
    return res + '\n' + std::to_string(kelm_test::temporary_entries());
  });
  const std::string ending = "load_gzip_external(): Failed to load file '" + bomb +
                             "' with external command 'gunzip': its decompressed data exceed the memory available "
                             "(256.0 Mio).";
  EXPECT_EQ(text, "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::" + ending + "\n[instance(0,0,(nil))] KelmList<float>::" +
                      ending + "\n0");
#endif
}

TEST(Gzip, APlantedGzipNeverRuns) {
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const kelm_test::Working_folder in_scratch(scratch.path());
  ASSERT_TRUE(in_scratch.is_valid());
  const Kelm<float> photo = kelm_test::smooth_picture(6, 5);
  photo.save("photo.png.gz");
  for (const char* name : {"gzip", "gunzip"}) {
    kelm_test::write_bytes(name, "#!/bin/sh\necho planted > pwned\nexit 1\n");
    chmod(name, 0755);
  }
  const char* const old = std::getenv("PATH");
  const std::string old_path = old ? old : "";
  for (const char* path : {":/usr/bin:/bin", ".:/usr/bin:/bin", "./:/usr/bin:/bin", "/usr/bin:/bin:"}) {
    SCOPED_TRACE(path);
    setenv("PATH", path, 1);
    kelm_test::forget_tool_paths();
    KelmList<float> list;
    list.load("photo.png.gz");
    ASSERT_EQ(list.width, 1u);
    EXPECT_EQ(max_difference(list[0], photo), 0.0);
    EXPECT_EQ(read_bytes("pwned"), "<missing>");
  }
  setenv("PATH", old_path.c_str(), 1);
  kelm_test::forget_tool_paths();
}

TEST(Gzip, ListsWholeOrOneFilePerImage) {
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  KelmList<float> two(fractions_volume(), kelm_test::smooth_picture(4, 3));
  // The compressed native list holds whole lists.
  two.save(scratch.file("scan.kelmz.gz").c_str());
  KelmList<float> back;
  back.load(scratch.file("scan.kelmz.gz").c_str());
  ASSERT_EQ(back.width, 2u);
  EXPECT_EQ(max_difference(back[0], two[0]), 0.0);
  EXPECT_EQ(max_difference(back[1], two[1]), 0.0);
  // Other formats: one numbered file per image, none under the name itself.
  two.save(scratch.file("scan.kelm.gz").c_str());
  EXPECT_EQ(read_bytes(scratch.file("scan.kelm.gz")), "<missing>");
  for (unsigned int l = 0; l < 2; ++l) {
    Kelm<float> img;
    img.load(scratch.file(("scan_00000" + std::to_string(l) + ".kelm.gz").c_str()).c_str());
    EXPECT_EQ(max_difference(img, two[l]), 0.0);
  }
  two.save_gzip_external(scratch.file("archive").c_str());  // no '.': numbered, nothing appended
  EXPECT_EQ(read_bytes(scratch.file("archive_000000")).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(read_bytes(scratch.file("archive_000001")).substr(0, 2), "\x1f\x8b");
  KelmList<float>().save(scratch.file("none.png.gz").c_str());
  EXPECT_EQ(read_bytes(scratch.file("none.png.gz")), "<missing>");
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

TEST(Gzip, MultiImageFormats) {
  struct Case {
    const char* name;
    bool is_multi;
  } cases[] = {{"clip.MPEG", true},  {".yuv", true},       {"a.b.kelmz", true},   {"movie.Movie", true},
               {"clip.mpeg4", false}, {"scan.kelm", false}, {"scan.png", false},   {"scan.", false},
               {"kelmz", false},      {"a.gz", false},      {"/data/run.2/scan", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(KelmList<float>::is_multi_image_format(k.name), k.is_multi);
    EXPECT_EQ(KelmList<unsigned char>::is_multi_image_format(k.name), k.is_multi);
  }
  EXPECT_FALSE(KelmList<float>::is_multi_image_format(nullptr));
}

// gzip -n: the header holds no file name (flag FNAME, bit 3 of byte 3) and
// no time (bytes 4 to 7), so nothing of the private file shows.
TEST(Gzip, NoTemporaryNameInside) {
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string file = scratch.file("p.nii.gz");
  fractions_volume().save(file.c_str());
  const std::string bytes = read_bytes(file);
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08");
  EXPECT_EQ(bytes[3] & 8, 0);
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
}

// An Analyze pair: name.hdr.gz and name.img.gz, the form nibabel reads (and
// .nii.gz one file); read back from both, a missing companion named as the
// user would write it.
TEST(Gzip, AnalyzePairsAreTwoCompressedFiles) {
  KELM_NEEDS_PROGRAM("gzip", "gzip");
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const Kelm<float> volume = fractions_volume();
  const std::string hdr = scratch.file("g.hdr.gz"), img = scratch.file("g.img.gz");
  volume.save(hdr.c_str());
  EXPECT_EQ(read_bytes(hdr).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(read_bytes(img).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(gunzipped(hdr, scratch).size(), 348u);
  EXPECT_EQ(gunzipped(img, scratch).size(), volume.size() * 4);
  Kelm<float> back;
  back.load(hdr.c_str());
  EXPECT_EQ(max_difference(back, volume), 0.0);
  // Several images: a numbered pair each.
  KelmList<float>(volume, volume).save(scratch.file("s.hdr.gz").c_str());
  for (const char* name : {"s_000000.hdr.gz", "s_000000.img.gz", "s_000001.hdr.gz", "s_000001.img.gz"})
    EXPECT_EQ(read_bytes(scratch.file(name)).substr(0, 2), "\x1f\x8b") << name;
  KelmList<float> list;
  list.load(scratch.file("s_000001.hdr.gz").c_str());
  ASSERT_EQ(list.width, 1u);
  EXPECT_EQ(max_difference(list[0], volume), 0.0);
  // nibabel reads the pair and the one file.
  volume.save(scratch.file("n.nii.gz").c_str());
  EXPECT_EQ(read_bytes(scratch.file("n.img.gz")), "<missing>");
  if (kelm_test::has_python_modules("nibabel")) {
    for (const char* name : {"g.hdr.gz", "n.nii.gz"}) {
      SCOPED_TRACE(name);
      const std::string out = scratch.file("nibabel.txt");
      kelm::Command python("/usr/bin/python3");
      python.add("-c").add("import sys, nibabel; a = nibabel.load(sys.argv[1]).get_fdata(); "
                           "print(*a.shape, *[repr(float(v)) for v in a.ravel(order='F')])");
      python.add(scratch.file(name));
      ASSERT_EQ(python.run(out.c_str()), 0);
      std::FILE* const f = std::fopen(out.c_str(), "r");
      ASSERT_NE(f, nullptr);
      unsigned int sizes[4] = {};
      EXPECT_EQ(std::fscanf(f, "%u %u %u %u", sizes, sizes + 1, sizes + 2, sizes + 3), 4);
      EXPECT_EQ(std::vector<unsigned int>(sizes, sizes + 4), (std::vector<unsigned int>{3, 2, 4, 2}));
      for (unsigned int i = 0; i < volume.size(); ++i) {
        double v = 0;
        ASSERT_EQ(std::fscanf(f, "%lf", &v), 1);
        EXPECT_EQ(v, volume[i]) << "at " << i;
      }
      std::fclose(f);
    }
  }
  // The companion missing: its name in the error, nothing of the private folder.
  std::remove(img.c_str());
  KelmList<float> kept;
  try {
    kept.load(hdr.c_str());
    ADD_FAILURE() << "read without its data";
  } catch (const KelmIOException& e) {
    EXPECT_NE(std::string(e.what()).find("Failed to open file '" + img + "'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(kelm_test::temporary_entries(), 0u);
}

}  // namespace
