// The writers of the volume formats: bytes of small images compared with
// bytes worked by hand (the Analyze header fields and its file names, the
// 256-byte INRIMAGE-4 header, Pandore object ids and dimension words, YUV
// planes and their chroma averages, OFF lines), empty images, refused pixel
// types and sizes, and targets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "kelm/core/image.h"
#include "tests/kelm/io/volume_helpers.h"

using namespace kelm_library;
using namespace kelm_test;

namespace {

// --- Analyze ---------------------------------------------------------------

// The header as written: 348 bytes, or 352 for one file.
std::string analyze_header(unsigned int w, unsigned int h, unsigned int d, unsigned int s, unsigned int code,
                           unsigned int bits, float vx = 1, float vy = 1, float vz = 1, bool one_file = false) {
  Analyze_fields f;
  f.w = w, f.h = h, f.d = d, f.s = s, f.code = code, f.bits = bits, f.vx = vx, f.vy = vy, f.vz = vz;
  f.size = one_file ? 352 : 348;
  f.offset = one_file ? 352.0f : 0.0f;
  // The one file is NIfTI-1: the magic "n+1" at byte 344.
  return one_file ? kelm_test::analyze_header(f).replace(344, 4, std::string("n+1\0", 4)) : kelm_test::analyze_header(f);
}

TEST(AnalyzeWriter, NamesOfTheHeaderAndDataFiles) {
  kelm::Exception_mode_scope quiet(0);
  struct Case {
    const char* name;
    std::vector<std::string> files;  // header first when two
  } cases[] = {
      {"brain", {"brain.hdr", "brain.img"}},      {"scan.hdr", {"scan.hdr", "scan.img"}},
      {"scan.IMG", {"scan.hdr", "scan.IMG"}},     {"scan.HDR", {"scan.HDR", "scan.img"}},
      {"scan.hdr2", {"scan.hdr2", "scan.himg"}},  {"scan.Nii", {"scan.Nii"}},
      {"scan.dat", {"scan.dat.hdr", "scan.dat.img"}},
  };
  const Kelm<unsigned char> img = image_of<unsigned char>(2, 1, 1, 1, {5, 6});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Scratch scratch;
    img.save_analyze(scratch.file(k.name).c_str());
    std::vector<std::string> expected = k.files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(scratch.path()), expected);
    const bool one = k.files.size() == 1;
    const std::string header = read_bytes(scratch.file(k.files[0].c_str()));
    EXPECT_EQ(header.size(), one ? 354u : 348u);
    EXPECT_EQ(header.substr(0, 348), analyze_header(2, 1, 1, 1, 2, 8, 1, 1, 1, one).substr(0, 348));
    EXPECT_EQ(one ? header.substr(352) : read_bytes(scratch.file(k.files[1].c_str())), "\x05\x06");
  }
}

TEST(AnalyzeWriter, LongNamesAreNeverCut) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // A folder deeper than 1024 characters: both files land in it, under the
  // whole name.
  std::string folder = scratch.path();
  for (int k = 0; k < 5; ++k) {
    folder += "/" + std::string(240, static_cast<char>('a' + k));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  const std::string name = folder + "/scan";
  ASSERT_GT(name.size(), 1024u);
  image_of<short>(2, 1, 1, 1, {-3, 4}).save_analyze(name.c_str());
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"scan.hdr", "scan.img"}));
  Kelm<float> back;
  back.load_analyze(nullptr, (name + ".hdr").c_str());
  EXPECT_EQ(std::vector<float>(back.data, back.data + 2), (std::vector<float>{-3, 4}));
}

TEST(AnalyzeWriter, HeaderFieldsAndDataByPixelType) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // 4 x 3 x 2 voxels of 3 channels: the 72 values in buffer order, channel
  // after channel.
  Kelm<unsigned char> img(4, 3, 2, 3);
  std::string values;
  for (unsigned int i = 0; i < 72; ++i) values += static_cast<char>(img[i] = static_cast<unsigned char>(i * 3));
  img.save_analyze(scratch.file("v.hdr").c_str());
  EXPECT_EQ(read_bytes(scratch.file("v.hdr")), analyze_header(4, 3, 2, 3, 2, 8));
  EXPECT_EQ(read_bytes(scratch.file("v.img")), values);
  // Type codes of the widths, whatever the signedness; bits per value.
  image_of<char>(1, 1, 1, 1, {-1}).save_analyze(scratch.file("c.hdr").c_str());
  EXPECT_EQ(read_bytes(scratch.file("c.hdr")), analyze_header(1, 1, 1, 1, 2, 8));
  EXPECT_EQ(hex(read_bytes(scratch.file("c.img"))), "FF");
  image_of<unsigned short>(1, 1, 1, 1, {65535}).save_analyze(scratch.file("us.hdr").c_str());
  EXPECT_EQ(read_bytes(scratch.file("us.hdr")), analyze_header(1, 1, 1, 1, 4, 16));
  EXPECT_EQ(hex(read_bytes(scratch.file("us.img"))), "FF FF");
  image_of<unsigned int>(1, 1, 1, 1, {1}).save_analyze(scratch.file("ui.hdr").c_str());
  EXPECT_EQ(read_bytes(scratch.file("ui.hdr")), analyze_header(1, 1, 1, 1, 8, 32));
  // With a voxel size; offset 76 stays 0.
  const float voxel[3] = {0.5f, 0.5f, 2.0f};
  image_of<double>(1, 1, 1, 1, {-2.5}).save_analyze(scratch.file("d.hdr").c_str(), voxel);
  EXPECT_EQ(read_bytes(scratch.file("d.hdr")), analyze_header(1, 1, 1, 1, 64, 64, 0.5f, 0.5f, 2.0f));
  EXPECT_EQ(hex(read_bytes(scratch.file("d.img"))), "00 00 00 00 00 00 04 C0");
  // One file: 348 in the length field, 352.0 as data offset, the data at 352.
  image_of<float>(2, 2, 1, 1, {1, 2, 3, 4}).save_analyze(scratch.file("x.nii").c_str());
  EXPECT_EQ(read_bytes(scratch.file("x.nii")),
            analyze_header(2, 2, 1, 1, 16, 32, 1, 1, 1, true) + le_float(1) + le_float(2) + le_float(3) + le_float(4));
  // One file is NIfTI-1, whose datatype says the signedness too (and has
  // 64-bit integers): the value -1 or the largest of each type, as it is.
  const auto nii = [&](auto value, unsigned int code, unsigned int bits, const char* bytes) {
    typedef decltype(value) T;
    SCOPED_TRACE(Kelm<T>::pixel_type());
    const std::string name = scratch.file("t.nii");
    image_of<T>(1, 1, 1, 1, {static_cast<double>(value)}).save_analyze(name.c_str());
    const std::string file = read_bytes(name);
    EXPECT_EQ(file.substr(0, 352), analyze_header(1, 1, 1, 1, code, bits, 1, 1, 1, true));
    EXPECT_EQ(hex(file.substr(352)), bytes);
  };
  nii(static_cast<unsigned char>(255), 2, 8, "FF");
  nii(static_cast<char>(-50), 256, 8, "CE");
  nii(static_cast<unsigned short>(63700), 512, 16, "D4 F8");
  nii(static_cast<short>(-1), 4, 16, "FF FF");
  nii(4000000000u, 768, 32, "00 28 6B EE");
  nii(-1, 8, 32, "FF FF FF FF");
  nii(static_cast<uint64>(1) << 63, 1280, 64, "00 00 00 00 00 00 00 80");
  nii(static_cast<int64>(-2), 1024, 64, "FE FF FF FF FF FF FF FF");
  nii(-2.5, 64, 64, "00 00 00 00 00 00 04 C0");
}

TEST(AnalyzeWriter, EmptyImagesRefusedTypesAndSizes) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  // An empty image: one empty file under the name itself.
  Kelm<float>().save_analyze(scratch.file("e.hdr").c_str());
  Kelm<int64>().save_analyze(scratch.file("e").c_str());
  EXPECT_EQ(files_in(scratch.path()), (std::vector<std::string>{"e", "e.hdr"}));
  EXPECT_EQ(read_bytes(scratch.file("e.hdr")), "");
  // The pair would say 32-bit values for 8-byte data (NIfTI-1 has their
  // codes); 16-bit size fields.
  const std::string x = scratch.file("x.hdr");
  EXPECT_EQ(error_of([&] { Kelm<int64>(1, 1, 1, 1, 5).save_analyze(x.c_str()); }),
            "Unsupported pixel type 'int64' for file '" + x + "'");
  EXPECT_EQ(error_of([&] { Kelm<uint64>(1, 1, 1, 1, 5).save_analyze(x.c_str()); }),
            "Unsupported pixel type 'unsigned int64' for file '" + x + "'");
  EXPECT_EQ(error_of([&] { Kelm<unsigned char>(70000, 1, 1, 1, 0).save_analyze(x.c_str()); }),
            "Image dimensions (70000,1,1,1) exceed the largest size (65535) of the format, for file '" + x + "'.");
  EXPECT_EQ(error_of([&] { Kelm<float>(1, 1, 1, 1, 0).save_analyze(nullptr); }), "Specified filename is (null).");
  EXPECT_EQ(files_in(scratch.path()), (std::vector<std::string>{"e", "e.hdr"}));
}

// --- INRIMAGE-4 --------------------------------------------------------------

std::string inr_header(const std::string& text) { return text + std::string(252 - text.size(), '\n') + "##}\n"; }

TEST(InrWriter, HeaderOf256BytesAndInterleavedChannels) {
  kelm::Exception_mode_scope quiet(0);
  Kelm<unsigned char> rgb(640, 480, 1, 3, 0);
  rgb(0, 0, 0, 0) = 1, rgb(0, 0, 0, 1) = 2, rgb(0, 0, 0, 2) = 3, rgb(1, 0, 0, 0) = 4, rgb(0, 1, 0, 2) = 9;
  const std::string text = "#INRIMAGE-4#{\nXDIM=640\nYDIM=480\nZDIM=1\nVDIM=3\nTYPE=unsigned fixed\nPIXSIZE=8 bits\n"
                           "SCALE=2**0\nCPU=decm\n";
  ASSERT_EQ(text.size(), 101u);
  const std::string bytes = written([&](std::FILE* f) { rgb.save_inr(f, nullptr); });
  ASSERT_EQ(bytes.size(), 256u + 640 * 480 * 3);
  EXPECT_EQ(bytes.substr(0, 256), inr_header(text));
  EXPECT_EQ(hex(bytes.substr(256, 6)), "01 02 03 04 00 00");  // pixel (0,0), then (1,0)
  EXPECT_EQ(bytes[256 + 640 * 3 + 2], 9);                       // blue of pixel (0,1)
  // Voxel sizes: three more lines, a fill 19 bytes shorter.
  const float voxel[3] = {0.5f, 0.5f, 2.0f};
  EXPECT_EQ(written([&](std::FILE* f) { image_of<float>(1, 1, 1, 1, {1.5}).save_inr(f, nullptr, voxel); }),
            inr_header("#INRIMAGE-4#{\nXDIM=1\nYDIM=1\nZDIM=1\nVDIM=1\nVX=0.5\nVY=0.5\nVZ=2\nTYPE=float\n"
                       "PIXSIZE=32 bits\nCPU=decm\n") +
                le_float(1.5f));
  // A float value: 78 characters of text, 174 line ends, 260 bytes in all.
  const std::string f1 = written([&](std::FILE* f) { image_of<float>(1, 1, 1, 1, {1}).save_inr(f, nullptr); });
  EXPECT_EQ(f1, inr_header("#INRIMAGE-4#{\nXDIM=1\nYDIM=1\nZDIM=1\nVDIM=1\nTYPE=float\nPIXSIZE=32 bits\nCPU=decm\n") +
                    le_float(1));
  EXPECT_EQ(f1.size(), 260u);
  // Each type's text; the values in the host's order; doubles of a voxel
  // side by side.
  struct Case {
    std::string type, data, values;
  } cases[] = {
      {"fixed\nPIXSIZE=8 bits\nSCALE=2**0",
       written([](std::FILE* f) { image_of<char>(1, 1, 1, 1, {-1}).save_inr(f, nullptr); }), "FF"},
      {"fixed\nPIXSIZE=16 bits\nSCALE=2**0",
       written([](std::FILE* f) { image_of<short>(1, 1, 1, 1, {-2}).save_inr(f, nullptr); }), "FE FF"},
      {"unsigned fixed\nPIXSIZE=16 bits\nSCALE=2**0",
       written([](std::FILE* f) { image_of<unsigned short>(1, 1, 1, 1, {258}).save_inr(f, nullptr); }), "02 01"},
      {"unsigned fixed\nPIXSIZE=32 bits\nSCALE=2**0",
       written([](std::FILE* f) { image_of<unsigned int>(1, 1, 1, 1, {1}).save_inr(f, nullptr); }), "01 00 00 00"},
      {"fixed\nPIXSIZE=32 bits\nSCALE=2**0",
       written([](std::FILE* f) { image_of<int>(1, 1, 1, 1, {-1}).save_inr(f, nullptr); }), "FF FF FF FF"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    EXPECT_EQ(k.data.substr(0, 256),
              inr_header("#INRIMAGE-4#{\nXDIM=1\nYDIM=1\nZDIM=1\nVDIM=1\nTYPE=" + k.type + "\nCPU=decm\n"));
    EXPECT_EQ(hex(k.data.substr(256)), k.values);
  }
  const std::string d3 =
      written([](std::FILE* f) { image_of<double>(2, 1, 1, 3, {1, 2, 3, 4, 5, 6}).save_inr(f, nullptr); });
  EXPECT_EQ(d3.substr(0, 256),
            inr_header("#INRIMAGE-4#{\nXDIM=2\nYDIM=1\nZDIM=1\nVDIM=3\nTYPE=float\nPIXSIZE=64 bits\nCPU=decm\n"));
  double v[6];
  std::memcpy(v, d3.data() + 256, 48);
  EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{1, 3, 5, 2, 4, 6}));
}

TEST(InrWriter, TargetsEmptyImagesAndRefusedTypes) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string named = scratch.file("named.inr");
  // A stream wins over a name, which is not created.
  EXPECT_EQ(written([&](std::FILE* f) { image_of<float>(1, 1, 1, 1, {1}).save_inr(f, named.c_str()); }).size(), 260u);
  EXPECT_EQ(read_bytes(named), "<missing>");
  // The 64-bit integer types are refused before anything is opened or
  // written; empty images of them still give an empty file.
  EXPECT_EQ(error_of([&] { Kelm<int64>(1, 1, 1, 1, 1).save_inr(nullptr, named.c_str()); }),
            "Unsupported pixel type 'int64' for file '" + named + "'");
  std::string bytes = "<none>";
  EXPECT_EQ(error_of([&] {
              bytes = written([](std::FILE* f) { Kelm<uint64>(1, 1, 1, 1, 1).save_inr(f, nullptr); });
            }),
            "Unsupported pixel type 'unsigned int64' for file '(FILE*)'");
  EXPECT_EQ(read_bytes(named), "<missing>");
  Kelm<int64>().save_inr(nullptr, named.c_str());
  EXPECT_EQ(read_bytes(named), "");
  EXPECT_EQ(written([](std::FILE* f) { Kelm<float>().save_inr(f, nullptr); }), "");
  EXPECT_EQ(error_of([] { Kelm<float>(1, 1, 1, 1, 0).save_inr(nullptr, nullptr); }), "Specified filename is (null).");
}

// --- Pandore -------------------------------------------------------------------

TEST(PandoreWriter, HeaderObjectIdsAndDimensionWords) {
  kelm::Exception_mode_scope quiet(0);
  // The whole file of one byte value 9.
  EXPECT_EQ(written([](std::FILE* f) { image_of<unsigned char>(1, 1, 1, 1, {9}).save_pandore(f, nullptr); }),
            std::string("PANDORE04\0\0\0", 12) + le32(2) + std::string("Kelm\0\0\0\0\0No date\0\0\0\0", 20) + le32(1) +
                le32(1) + "\x09");
  // Ids and words by shape and type group (colour space 9 where it is kept).
  struct Case {
    const char* what;
    std::string bytes;
    unsigned int id;
    std::vector<unsigned int> words;
  } cases[] = {
      {"float 5x1", written([](std::FILE* f) { Kelm<float>(5, 1, 1, 1, 0).save_pandore(f, nullptr, 9); }), 4, {1, 5}},
      {"float 5x4", written([](std::FILE* f) { Kelm<float>(5, 4, 1, 1, 0).save_pandore(f, nullptr, 9); }), 7, {1, 4, 5}},
      {"float 5x1x6", written([](std::FILE* f) { Kelm<float>(5, 1, 6, 1, 0).save_pandore(f, nullptr); }), 10,
       {1, 6, 1, 5}},
      {"uchar 5x1 rgb", written([](std::FILE* f) { Kelm<unsigned char>(5, 1, 1, 3, 0).save_pandore(f, nullptr); }),
       16, {3, 1, 5, 0}},
      {"short 5x4 2 bands", written([](std::FILE* f) { Kelm<short>(5, 4, 1, 2, 0).save_pandore(f, nullptr, 9); }), 27,
       {2, 4, 5}},
      {"double 2x2x2 4 bands", written([](std::FILE* f) { Kelm<double>(2, 2, 2, 4, 0).save_pandore(f, nullptr); }),
       33, {4, 2, 2, 2}},
      {"int64 7x1 rgb", written([](std::FILE* f) { Kelm<int64>(7, 1, 1, 3, 0).save_pandore(f, nullptr, 9); }), 17,
       {3, 1, 7, 9}},
      {"uint 4x4x2 rgb", written([](std::FILE* f) { Kelm<unsigned int>(4, 4, 2, 3, 0).save_pandore(f, nullptr, 9); }),
       20, {3, 2, 4, 4, 9}},
      {"uint64 1x1x4", written([](std::FILE* f) { Kelm<uint64>(1, 1, 4, 1, 0).save_pandore(f, nullptr); }), 9,
       {1, 4, 1, 1}},
      {"int64 1x1x4 2 bands", written([](std::FILE* f) { Kelm<int64>(1, 1, 4, 2, 0).save_pandore(f, nullptr); }), 31,
       {2, 4, 1, 1}},
      {"float 1x1 2 bands", written([](std::FILE* f) { Kelm<float>(1, 1, 1, 2, 0).save_pandore(f, nullptr); }), 25,
       {2, 1}},
      {"float 4x4 4 bands", written([](std::FILE* f) { Kelm<float>(4, 4, 1, 4, 0).save_pandore(f, nullptr); }), 29,
       {4, 4, 4}},
      {"char 1x1", written([](std::FILE* f) { Kelm<char>(1, 1, 1, 1, 0).save_pandore(f, nullptr); }), 3, {1, 1}},
      {"ushort 3x2x5 8 bands", written([](std::FILE* f) { Kelm<unsigned short>(3, 2, 5, 8, 0).save_pandore(f, nullptr); }),
       31, {8, 5, 2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_GE(k.bytes.size(), 36 + 4 * k.words.size());
    EXPECT_EQ(get_le32(k.bytes, 12), k.id);
    std::vector<unsigned int> words;
    for (std::size_t w = 0; w < k.words.size(); ++w) words.push_back(get_le32(k.bytes, 36 + 4 * w));
    EXPECT_EQ(words, k.words);
    // The samples follow the words: 1 byte each for unsigned char, else 4.
    uint64 n = 1;
    for (std::size_t w = 0; w < k.words.size(); ++w)
      if (!(k.words.size() >= 4 && k.words[0] == 3 && w == k.words.size() - 1)) n *= k.words[w];
    EXPECT_EQ(k.bytes.size(), 36 + 4 * k.words.size() + n * (k.id == 16 ? 1 : 4));
  }
}

TEST(PandoreWriter, SamplesOfEachTypeAndTargets) {
  kelm::Exception_mode_scope quiet(0);
  const auto samples = [](const std::string& bytes) { return hex(bytes.substr(44)); };
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<unsigned int>(1, 1, 1, 1, {4294967295.0}).save_pandore(f, nullptr); })),
            "FF FF FF FF");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<uint64>(1, 1, 1, 1, {4294967303.0}).save_pandore(f, nullptr); })),
            "07 00 00 00");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<uint64>(1, 1, 1, 1, {2147483648.0}).save_pandore(f, nullptr); })),
            "00 00 00 80");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<int64>(1, 1, 1, 1, {-1}).save_pandore(f, nullptr); })),
            "FF FF FF FF");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<char>(1, 1, 1, 1, {-1}).save_pandore(f, nullptr); })),
            "FF FF FF FF");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<short>(1, 1, 1, 1, {-2}).save_pandore(f, nullptr); })),
            "FE FF FF FF");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<double>(1, 1, 1, 1, {1e40}).save_pandore(f, nullptr); })),
            "00 00 80 7F");
  EXPECT_EQ(samples(written([](std::FILE* f) { image_of<double>(1, 1, 1, 1, {0.1}).save_pandore(f, nullptr); })),
            "CD CC CC 3D");
  // The colour space is kept for three channels only.
  EXPECT_EQ(written([](std::FILE* f) { Kelm<short>(5, 4, 1, 1, 3).save_pandore(f, nullptr, 7); }),
            written([](std::FILE* f) { Kelm<short>(5, 4, 1, 1, 3).save_pandore(f, nullptr, 0); }));
  // A caller's stream stays open after the last sample; an empty image
  // writes nothing to it, and an empty file under a name.
  std::FILE* const t = std::tmpfile();
  Kelm<float>(2, 1, 1, 1, 1).save_pandore(t, nullptr);
  EXPECT_EQ(std::ftell(t), 36 + 8 + 8);
  Kelm<float>().save_pandore(t, nullptr);
  EXPECT_EQ(std::ftell(t), 36 + 8 + 8);
  std::fclose(t);
  Scratch scratch;
  Kelm<double>().save_pandore(nullptr, scratch.file("e.pan").c_str());
  EXPECT_EQ(read_bytes(scratch.file("e.pan")), "");
  EXPECT_EQ(error_of([] { Kelm<float>(1, 1, 1, 1, 0).save_pandore(nullptr, nullptr); }),
            "Specified filename is (null).");
}

// --- YUV ------------------------------------------------------------------------

template<typename T> KelmList<T> list_of(const Kelm<T>& img) {
  KelmList<T> list;
  list.insert(img);
  return list;
}

std::string bytes_list(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s += static_cast<char>(x);
  return s;
}

TEST(YuvWriter, PlanesAndChromaAveragesOfEachSubsampling) {
  kelm::Exception_mode_scope quiet(0);
  // 4 x 2, three channels, taken as Y, Cb and Cr as they are.
  const Kelm<unsigned char> img = image_of<unsigned char>(
      4, 2, 1, 3,
      {0, 1, 2, 3, 4, 5, 6, 7, 10, 13, 20, 21, 30, 35, 40, 47, 100, 103, 200, 201, 50, 51, 60, 70});
  const KelmList<unsigned char> list = list_of(img);
  const std::string y = bytes_list({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(written([&](std::FILE* f) { list.save_yuv(f, nullptr, 444, false); }),
            y + bytes_list({10, 13, 20, 21, 30, 35, 40, 47, 100, 103, 200, 201, 50, 51, 60, 70}));
  // 4:2:2: means of horizontal pairs; 4:2:0: means of the two pair means.
  EXPECT_EQ(written([&](std::FILE* f) { list.save_yuv(f, nullptr, 422, false); }),
            y + bytes_list({11, 20, 32, 43, 101, 200, 50, 65}));
  EXPECT_EQ(written([&](std::FILE* f) { list.save_yuv(f, nullptr, 420, false); }), y + bytes_list({21, 31, 75, 132}));
}

TEST(YuvWriter, FrameSizeFromTheFirstImageAndRgbConversion) {
  kelm::Exception_mode_scope quiet(0);
  // White 5 x 3 gives Y 235 and chroma 128; the padding column and row are
  // black before the conversion: Y 16, chroma 128.
  const KelmList<float> first = list_of(Kelm<float>(5, 3, 1, 3, 255));
  std::string y420;
  for (unsigned int row = 0; row < 4; ++row)
    y420 += row < 3 ? std::string(5, static_cast<char>(235)) + "\x10" : std::string(6, '\x10');
  EXPECT_EQ(written([&](std::FILE* f) { first.save_yuv(f, nullptr, 420, true); }),
            y420 + std::string(12, static_cast<char>(128)));
  const std::string f422 = written([&](std::FILE* f) { first.save_yuv(f, nullptr, 422, true); });
  EXPECT_EQ(f422.size(), 36u);
  EXPECT_EQ(f422.substr(0, 6), std::string(5, static_cast<char>(235)) + "\x10");
  EXPECT_EQ(written([&](std::FILE* f) { first.save_yuv(f, nullptr, 444, true); }),
            std::string(15, static_cast<char>(235)) + std::string(30, static_cast<char>(128)));
  // One channel is grey: Y = (220 v + 128) / 256 + 16 (102 for 100).
  EXPECT_EQ(hex(written([](std::FILE* f) {
              list_of(Kelm<float>(1, 1, 1, 1, 100)).save_yuv(f, nullptr, 444, true);
            })),
            "66 80 80");
  // Later images are cut or padded to the first one's size, an empty one
  // is a black frame; two channels get a third of zeros, a fourth is
  // dropped.
  KelmList<unsigned char> mixed;
  mixed.insert(image_of<unsigned char>(2, 1, 1, 1, {1, 2}))
      .insert(image_of<unsigned char>(3, 2, 1, 1, {3, 4, 5, 6, 7, 8}))
      .insert(image_of<unsigned char>(1, 1, 1, 1, {9}))
      .insert(Kelm<unsigned char>())
      .insert(image_of<unsigned char>(2, 1, 1, 2, {1, 2, 3, 4}))
      .insert(image_of<unsigned char>(2, 1, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(hex(written([&](std::FILE* f) { mixed.save_yuv(f, nullptr, 444, false); })),
            "01 02 01 02 01 02 "
            "03 04 03 04 03 04 "
            "09 00 09 00 09 00 "
            "00 00 00 00 00 00 "
            "01 02 03 04 00 00 "
            "01 02 03 04 05 06");
  KelmList<unsigned char> black;
  black.insert(Kelm<unsigned char>(1, 1, 1, 1, 0)).insert(Kelm<unsigned char>());
  EXPECT_EQ(hex(written([&](std::FILE* f) { black.save_yuv(f, nullptr, 444, true); })), "10 80 80 10 80 80");
}

TEST(YuvWriter, SamplesOfEachTypeSlicesAndRefusals) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const auto grey = [&](auto img) {
    const std::string name = scratch.file("g.yuv");
    img.save_yuv(name.c_str(), 444, false);
    const std::string b = read_bytes(name);
    return hex(b.substr(0, b.size() / 3));
  };
  // Values cut to 0..255 (never their low bits), truncated within.
  EXPECT_EQ(grey(image_of<float>(6, 1, 1, 1, {0.5, 255.7, 300, -1, NAN, 1e10})), "00 FF FF 00 00 FF");
  EXPECT_EQ(grey(image_of<double>(2, 1, 1, 1, {256, -2.9})), "FF 00");
  EXPECT_EQ(grey(image_of<uint64>(2, 1, 1, 1, {257, 4294967551.0})), "FF FF");
  EXPECT_EQ(grey(image_of<int64>(1, 1, 1, 1, {-3})), "00");
  EXPECT_EQ(grey(image_of<char>(1, 1, 1, 1, {-1})), "00");
  EXPECT_EQ(grey(image_of<unsigned short>(1, 1, 1, 1, {65535})), "FF");
  EXPECT_EQ(grey(image_of<int>(1, 1, 1, 1, {-256})), "00");
  // One frame per slice of an image; the first slice of a volume in a list.
  const Kelm<short> volume = image_of<short>(1, 1, 3, 1, {1, 2, 3});
  volume.save_yuv(scratch.file("v.yuv").c_str(), 444, false);
  EXPECT_EQ(hex(read_bytes(scratch.file("v.yuv"))), "01 01 01 02 02 02 03 03 03");
  list_of(volume).save_yuv(nullptr, scratch.file("l.yuv").c_str(), 444, false);
  EXPECT_EQ(hex(read_bytes(scratch.file("l.yuv"))), "01 01 01");
  // Refusals before anything is opened: a chroma code, a missing name, an
  // empty first image (no frame size); a list without images is an empty
  // file.
  const std::string x = scratch.file("x.yuv");
  const KelmList<float> none;
  EXPECT_EQ(error_of([&] { none.save_yuv(nullptr, x.c_str(), 400, true); }),
            "Specified chroma subsampling 400 is invalid, for file '" + x + "'.");
  EXPECT_EQ(error_of([&] { volume.save_yuv(nullptr, 444, true); }), "Specified filename is (null).");
  KelmList<float> empty_first;
  empty_first.insert(Kelm<float>()).insert(Kelm<float>(2, 2, 1, 3, 0));
  EXPECT_EQ(error_of([&] { empty_first.save_yuv(nullptr, x.c_str(), 420, true); }),
            "First image [0] is empty, for file '" + x + "' (it gives the frame size).");
  EXPECT_EQ(read_bytes(x), "<missing>");
  none.save_yuv(nullptr, x.c_str(), 420, true);
  EXPECT_EQ(read_bytes(x), "");
  Kelm<double>().save_yuv(scratch.file("e.yuv").c_str());
  EXPECT_EQ(read_bytes(scratch.file("e.yuv")), "");
}

// --- OFF ------------------------------------------------------------------------

Kelm<float> vertices(unsigned int n) {
  Kelm<float> v(n, 3, 1, 1, 0);
  for (unsigned int i = 0; i < n; ++i) v(i, 0) = static_cast<float>(i), v(i, 1) = 0.5f * i, v(i, 2) = i ? -static_cast<float>(i) : 0.0f;
  return v;
}

KelmList<unsigned int> primitives(std::initializer_list<std::vector<unsigned int>> list) {
  KelmList<unsigned int> p;
  for (const std::vector<unsigned int>& v : list) {
    Kelm<unsigned int> img(1, static_cast<unsigned int>(v.size()), 1, 1);
    for (std::size_t k = 0; k < v.size(); ++k) img[k] = v[k];
    p.insert(img);
  }
  return p;
}

KelmList<float> colours(std::initializer_list<Kelm<float>> list) {
  KelmList<float> c;
  for (const Kelm<float>& img : list) c.insert(img);
  return c;
}

TEST(OffWriter, LinesOfVerticesAndPrimitives) {
  kelm::Exception_mode_scope quiet(0);
  const std::string head = "OFF\n3 1 3\n0.000000 0.000000 0.000000\n1.000000 0.500000 -1.000000\n"
                           "2.000000 1.000000 -2.000000\n";
  // A triangle's order is reversed after its first vertex; without a colour
  // it takes 200 (0.784314).
  EXPECT_EQ(written([](std::FILE* f) {
              vertices(3).save_off(primitives({{0, 1, 2}}), colours({image_of<float>(1, 3, 1, 1, {255, 0, 0})}), f,
                                   nullptr);
            }),
            head + "3 0 2 1 1.000000 0.000000 0.000000\n");
  EXPECT_EQ(written([](std::FILE* f) { vertices(3).save_off(primitives({{0, 1, 2}}), KelmList<float>(), f, nullptr); }),
            head + "3 0 2 1 0.784314 0.784314 0.784314\n");
  // Quadrangle, point, sphere (a segment of its two first values), segment;
  // colours of one and two values repeat their last one.
  const std::string text = written([](std::FILE* f) {
    vertices(8).save_off(primitives({{0, 1, 2, 3}, {7}, {2, 5, 0, 0, 0}, {1, 6}}),
                         colours({image_of<float>(1, 1, 1, 1, {51}), image_of<float>(1, 2, 1, 1, {51, 102})}), f,
                         nullptr);
  });
  const std::size_t at = text.find("4 0 3");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(0, 10), "OFF\n8 4 12");
  EXPECT_EQ(text.substr(at), "4 0 3 2 1 0.200000 0.200000 0.200000\n1 7 0.200000 0.400000 0.400000\n"
                             "2 2 5 0.784314 0.784314 0.784314\n2 1 6 0.784314 0.784314 0.784314\n");
  // A textured triangle takes its texture's channels at the first point's
  // coordinates, clamped (x 5 reads column 1, y -1 row 0); a one-channel
  // texture gives grey.
  const Kelm<float> texture = image_of<float>(2, 2, 1, 3, {0, 51, 102, 153, 255, 204, 153, 102, 0, 0, 255, 255});
  const std::string textured = written([&](std::FILE* f) {
    vertices(3).save_off(primitives({{0, 1, 2, 5, 4294967295u, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 0, 0, 0, 0}}),
                         colours({texture, image_of<float>(2, 2, 1, 1, {0, 51, 102, 153})}), f, nullptr);
  });
  EXPECT_EQ(textured.substr(textured.find("3 0 2 1")),
            "3 0 2 1 0.200000 0.800000 0.000000\n3 0 2 1 0.400000 0.400000 0.400000\n");
  // No primitives: the counts 0 0 and the vertices.
  EXPECT_EQ(written([](std::FILE* f) { vertices(1).save_off(KelmList<unsigned int>(), KelmList<float>(), f, nullptr); }),
            "OFF\n1 0 0\n0.000000 0.000000 0.000000\n");
}

TEST(OffWriter, RefusedObjectsCreateNoFile) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string x = scratch.file("x.off");
  struct Case {
    Kelm<float> v;
    KelmList<unsigned int> p;
    KelmList<float> c;
    std::string error;
  } cases[] = {
      {Kelm<float>(), KelmList<unsigned int>(), KelmList<float>(), "Empty instance, for file '" + x + "'."},
      {vertices(3), primitives({{0, 1, 2, 0, 1, 2, 0}}), KelmList<float>(),
       "Invalid specified 3d object, for file '" + x + "' (3d object (3,1) defines an invalid primitive [0] of size 7)."},
      {vertices(3), primitives({{0, 1, 3}}), KelmList<float>(),
       "Invalid specified 3d object, for file '" + x +
           "' (3d object (3,1) refers to invalid vertex indices (0,1,3) in triangle primitive [0])."},
      {Kelm<float>(3, 4, 1, 1, 0), primitives({{0}}), KelmList<float>(),
       "Invalid specified 3d object, for file '" + x + "' (3d object (3,1) has invalid vertex dimensions (3,4,1,1))."},
      {vertices(3), primitives({{0}}), colours({Kelm<float>(1, 3, 1, 1, 0), Kelm<float>(1, 3, 1, 1, 0),
                                               Kelm<float>(1, 3, 1, 1, 0)}),
       "Invalid specified 3d object, for file '" + x + "' (3d object (3,1) defines 3 colors)."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    EXPECT_EQ(error_of([&] { k.v.save_off(k.p, k.c, nullptr, x.c_str()); }), k.error);
    EXPECT_EQ(read_bytes(x), "<missing>");
  }
  // With a stream, nothing is written to it.
  EXPECT_EQ(written([](std::FILE* f) {
              try {
                Kelm<float>().save_off(KelmList<unsigned int>(), KelmList<float>(), f, nullptr);
              } catch (const KelmException&) {
              }
            }),
            "");
}

}  // namespace
