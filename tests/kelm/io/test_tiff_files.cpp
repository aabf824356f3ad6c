// The library's own TIFF reader and writer against tifffile and PIL: the
// peers' integer samples of 8, 16 and 32 bits, unsigned and signed, and
// floats read as the values that tifffile reads (in either byte order,
// classic or big TIFF, grey to RGBA, strips or tiles, channels side by
// side or planes apart, uncompressed or PackBits, LZW, Deflate with or
// without the predictor); our files of every
// pixel type, volumes and channels beyond four included, read by tifffile as
// their first slice; files made by hand or found by the fuzz target refused
// without undefined behaviour and before anything the file cannot back is
// allocated. A test whose peer is absent skips and says so.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "kelm/io/formats/tiff_codec.h"
#include "kelm/io/process.h"
#include "tests/kelm/address_limit.h"
#include "tests/kelm/io/native_helpers.h"
#include "tests/kelm/io/tiff_peers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;
using kelm_test::write_bytes;

namespace {

// Writes the files of the peers into a folder and prints their names.
const char* const peer_files = R"(
import sys, os
import numpy as np, tifffile
from PIL import Image
folder = sys.argv[1]
def tf(name, a, **options):
    tifffile.imwrite(os.path.join(folder, name), a, **options)
    print(name)
def pil(name, mode, size, values, **options):
    im = Image.new(mode, size)
    im.putdata(values)
    im.save(os.path.join(folder, name), **options)
    print(name)
labels = (np.arange(256, dtype=np.uint32) * 4).reshape(16, 16)
tf('labels_u32.tif', labels)
tf('counts_i32.tif', np.array([[7, 3400007, -3400007, 0], [16777216, -16777216, 1, -1]], dtype=np.int32))
tf('i16.tif', np.array([[-30000, 30000, -32768, 32767, -1, 0]], dtype=np.int16))
tf('i8.tif', np.array([[-128, 127, -1, 0], [1, -2, 3, -4]], dtype=np.int8))
tf('u8.tif', np.arange(15, dtype=np.uint8).reshape(3, 5) * 17)
tf('u16_msb.tif', np.array([[0, 65535, 300], [7, 40000, 1]], dtype=np.uint16), byteorder='>')
tf('i32_msb_strips.tif', np.arange(-12, 12, dtype=np.int32).reshape(6, 4) * 1000003, byteorder='>', rowsperstrip=2)
tf('f32.tif', np.array([[0.25, -1.5, 1e10, -3e-5]], dtype=np.float32))
tf('rgb_i16_strips.tif', (np.arange(36, dtype=np.int16).reshape(3, 4, 3) - 18) * 1700, photometric='rgb',
   rowsperstrip=1)
tf('rgba_u8.tif', np.arange(48, dtype=np.uint8).reshape(3, 4, 4) * 5, photometric='rgb', extrasamples=['unassalpha'])
tf('grey_alpha_i8.tif', (np.arange(24, dtype=np.int8).reshape(3, 4, 2) - 12) * 10, photometric='minisblack',
   planarconfig='contig', extrasamples=['unassalpha'])
tf('rgb_u32_msb.tif', np.arange(18, dtype=np.uint32).reshape(2, 3, 3) * 900001, photometric='rgb', byteorder='>')
tf('big_u16.tif', np.arange(20, dtype=np.uint16).reshape(4, 5) * 3000, bigtiff=True)
tf('big_i8_msb.tif', np.array([[-128, 5], [127, -7]], dtype=np.int8), bigtiff=True, byteorder='>')
pil('pil_I.tif', 'I', (2, 2), [-2000000, 7, 3400007, -1])
pil('pil_I16.tif', 'I;16', (3, 1), [0, 65535, 300])
pil('pil_I16B.tif', 'I;16B', (3, 1), [0, 65535, 300])
pil('pil_F.tif', 'F', (2, 1), [0.5, -1.25])
pil('pil_L.tif', 'L', (2, 2), [0, 255, 7, 128])
pil('pil_LA.tif', 'LA', (2, 1), [(0, 255), (200, 7)])
pil('pil_RGB.tif', 'RGB', (2, 1), [(1, 2, 3), (250, 251, 252)])
pil('pil_RGBA.tif', 'RGBA', (1, 2), [(1, 2, 3, 4), (250, 251, 252, 0)])
# Tiles (cut at the image's edges), planes apart.
tf('tiles_i16.tif', (np.arange(20 * 37, dtype=np.int16).reshape(37, 20) - 300) * 41, tile=(16, 16))
tf('tiles_zlib_predictor_rgba_u8.tif', np.arange(33 * 18 * 4, dtype=np.uint8).reshape(18, 33, 4), tile=(16, 32),
   photometric='rgb', extrasamples=['unassalpha'], compression='zlib', predictor=True)
tf('planes_i32.tif', (np.arange(3 * 5 * 7, dtype=np.int32).reshape(3, 5, 7) - 50) * 99991, photometric='rgb',
   planarconfig='separate', rowsperstrip=2)
tf('planes_tiles_f32_msb.tif', np.linspace(-5, 5, 3 * 17 * 19, dtype=np.float32).reshape(3, 17, 19),
   photometric='rgb', planarconfig='separate', tile=(16, 16), byteorder='>')
# Compressed strips, with and without the horizontal predictor.
tf('zlib_predictor_i16.tif', (np.arange(60, dtype=np.int16).reshape(5, 12) - 30) * 1000, compression='zlib',
   predictor=True, rowsperstrip=2)
tf('zlib_predictor_u32_msb.tif', np.arange(24, dtype=np.uint32).reshape(4, 6) * 700001, compression='zlib',
   predictor=True, byteorder='>')
tf('zlib_predictor_rgb_u16.tif', np.arange(90, dtype=np.uint16).reshape(5, 6, 3) * 701, compression='zlib',
   predictor=True, photometric='rgb')
pil('pil_I_lzw.tif', 'I', (7, 5), [(-1) ** i * i * 123457 for i in range(35)], compression='tiff_lzw')
pil('pil_I_packbits.tif', 'I', (7, 5), [(-1) ** i * i * 123457 for i in range(35)], compression='packbits')
pil('pil_I16_deflate.tif', 'I;16', (7, 5), [i * 1800 for i in range(35)], compression='tiff_adobe_deflate')
pil('pil_RGB_lzw.tif', 'RGB', (40, 30), [(i % 256, i * 7 % 256, 255 - i % 256) for i in range(1200)],
    compression='tiff_lzw')
pil('pil_L_packbits.tif', 'L', (50, 3), [0] * 60 + list(range(90)), compression='packbits')
)";

// Each file of the peers is read by the library's own reader (not the
// converters) with the values tifffile reads: uint32 labels, int32 counts,
// int16 -30000 and int8 -128 read what they store (they read 0, 0..51, 2768
// and 128), compressed and tiled ones too (a Deflate or tiled int16 read
// 2768 through the converters).
TEST(TiffReader, SamplesOfEveryTypeAsTifffileReadsThem) {
  KELM_NEEDS_TIFF_PEERS();
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string made = kelm_test::python_output(peer_files, {scratch.path()}, scratch.file("names.txt"));
  ASSERT_NE(made, "<failed>");
  std::vector<std::string> files;
  std::istringstream names(made);
  for (std::string name; names >> name;) files.push_back(scratch.file(name.c_str()));
  ASSERT_EQ(files.size(), 34u);
  const std::vector<kelm_test::Peer_values> peers = kelm_test::peer_values(files, scratch.file("values.txt"));
  ASSERT_EQ(peers.size(), files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const kelm_test::Peer_values& p = peers[k];
    Kelm<float> ours;
    ASSERT_TRUE(kelm::formats::tiff_codec::read_plain(files[k].c_str(), ours));
    ASSERT_EQ(ours.width, p.w);
    ASSERT_EQ(ours.height, p.h);
    ASSERT_EQ(ours.depth, 1u);
    ASSERT_EQ(ours.spectrum, p.c);
    for (unsigned int y = 0; y < p.h; ++y)
      for (unsigned int x = 0; x < p.w; ++x)
        for (unsigned int c = 0; c < p.c; ++c)
          ASSERT_EQ(ours(x, y, 0, c), static_cast<float>(p.at(x, y, c))) << x << "," << y << "," << c;
    // And by name, through the TIFF row of the format table.
    Kelm<float> by_name;
    by_name.load(files[k].c_str());
    ASSERT_EQ(by_name.size(), ours.size());
    for (uint64 i = 0; i < ours.size(); ++i) ASSERT_EQ(by_name[i], ours[i]) << i;
  }
}

// Our writer's files read by tifffile: the samples of the pixel type (8
// bits for unsigned char, 16 for unsigned short, 32-bit floats for the
// others), the first slice of a volume (its channels were planes of one
// slice apart: 48 of 72 values wrong for 6,4,3,3), at most four channels
// with a warning beyond.
TEST(TiffWriter, FilesOfEveryPixelTypeAsTifffileReadsThem) {
  KELM_NEEDS_TIFF_PEERS();
  Scratch scratch;
  std::vector<std::string> files, dtypes;
  std::vector<Kelm<float>> volumes;
  for (unsigned int spectrum = 1; spectrum <= 5; ++spectrum) {
    Kelm<float> volume(6, 4, 3, spectrum);
    for (unsigned int c = 0; c < spectrum; ++c)
      for (unsigned int z = 0; z < 3; ++z)
        for (unsigned int y = 0; y < 4; ++y)
          for (unsigned int x = 0; x < 6; ++x) volume(x, y, z, c) = static_cast<float>(x + 6 * y + 24 * z + 50 * c);
    const struct {
      const char* dtype;
      std::function<void(const char*)> save;
    } types[] = {{"uint8", [&](const char* p) { Kelm<unsigned char>(volume).save_tiff(p); }},
                 {"uint16", [&](const char* p) { Kelm<unsigned short>(volume).save_tiff(p); }},
                 {"float32", [&](const char* p) { volume.save_tiff(p); }},
                 {"float32", [&](const char* p) { Kelm<int>(volume).save(p); }}};
    for (const auto& t : types) {
      const std::string path = scratch.file(("v" + std::to_string(files.size()) + ".tif").c_str());
      SCOPED_TRACE(path + ": " + t.dtype + ", channels " + std::to_string(spectrum));
      kelm::Exception_mode_scope loud(1);
      testing::internal::CaptureStderr();
      t.save(path.c_str());
      const std::string printed = testing::internal::GetCapturedStderr();
      EXPECT_NE(printed.find("saving a volumetric image"), std::string::npos);
      EXPECT_EQ(printed.find("save_tiff(): Instance is multispectral, only the four first channels will be saved in "
                             "file '" + path + "'.") != std::string::npos,
                spectrum > 4);
      files.push_back(path);
      dtypes.push_back(t.dtype);
      volumes.push_back(volume);
    }
  }
  const std::vector<kelm_test::Peer_values> peers = kelm_test::peer_values(files, scratch.file("values.txt"));
  ASSERT_EQ(peers.size(), files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const kelm_test::Peer_values& p = peers[k];
    EXPECT_EQ(p.dtype, dtypes[k]);
    ASSERT_EQ(p.w, 6u);
    ASSERT_EQ(p.h, 4u);
    ASSERT_EQ(p.c, volumes[k].spectrum < 4 ? volumes[k].spectrum : 4);
    for (unsigned int y = 0; y < p.h; ++y)
      for (unsigned int x = 0; x < p.w; ++x)
        for (unsigned int c = 0; c < p.c; ++c)
          ASSERT_EQ(p.at(x, y, c), volumes[k](x, y, 0, c)) << x << "," << y << "," << c;
  }
}

// A classic little-endian TIFF made by hand: the header, one directory of
// entries (tag, type, count, value or offset), then the bytes that follow.
struct Entry {
  unsigned int tag, type;
  std::uint32_t count, value;
};
std::string le(std::uint32_t v, unsigned int n) {
  std::string s;
  for (unsigned int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
  return s;
}
std::string tiff_of(const std::vector<Entry>& entries, const std::string& tail) {
  std::string s = std::string("II*\0", 4) + le(8, 4) + le(static_cast<std::uint32_t>(entries.size()), 2);
  for (const Entry& e : entries)
    s += le(e.tag, 2) + le(e.type, 2) + le(e.count, 4) + (e.type == 3 && e.count == 1 ? le(e.value, 2) + le(0, 2)
                                                                                      : le(e.value, 4));
  return s + le(0, 4) + tail;
}

// A last strip written whole (rows beyond the image, as some writers do),
// in Deflate or PackBits: the image's rows are read, the others left.
TEST(TiffReader, LastStripsWrittenWholeAreRead) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string path = scratch.file("whole.tif");
  // 2 x 3 samples 1..6 in strips of 2 rows; the second strip holds 7 8.
  const std::string first = "\x01\x02\x03\x04", second = "\x05\x06\x07\x08";
  std::string packed[2];
  for (int k = 0; k < 2; ++k) {
    const std::string& rows = k ? second : first;
    uLongf len = compressBound(4);
    std::string out(len, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(rows.data()), 4),
              Z_OK);
    packed[k] = out.substr(0, len);
  }
  const struct {
    const char* what;
    unsigned int compression;
    std::string strips[2];
  } cases[] = {
      {"Deflate", 8, {packed[0], packed[1]}},
      // A literal run of 4 bytes each.
      {"PackBits", 32773, {"\x03" + first, "\x03" + second}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t data_at = 8 + 2 + 9 * 12 + 4 + 16, a = static_cast<std::uint32_t>(c.strips[0].size()),
                        b = static_cast<std::uint32_t>(c.strips[1].size());
    write_bytes(path, tiff_of({{256, 4, 1, 2}, {257, 4, 1, 3}, {258, 3, 1, 8}, {259, 3, 1, c.compression},
                               {262, 3, 1, 1}, {273, 4, 2, data_at - 16}, {277, 3, 1, 1}, {278, 4, 1, 2},
                               {279, 4, 2, data_at - 8}},
                              le(data_at, 4) + le(data_at + a, 4) + le(a, 4) + le(b, 4) + c.strips[0] + c.strips[1]));
    Kelm<float> img;
    ASSERT_TRUE(kelm::formats::tiff_codec::read_plain(path.c_str(), img));
    ASSERT_EQ(img.size(), 6u);
    for (unsigned int i = 0; i < 6; ++i) EXPECT_EQ(img[i], static_cast<float>(i + 1)) << i;
  }
}

// Hostile files are refused (left to the converters) without undefined
// behaviour (the sanitizer build checks that) and before anything that the
// file cannot back is allocated: read in a child process whose address
// space is limited to 1 GiB, where the library refuses any larger image.
TEST(TiffReader, HostileFilesAreRefusedBeforeAllocating) {
  kelm::Exception_mode_scope quiet(0);
  Scratch scratch;
  const std::string path = scratch.file("hostile.tif");
  // 46340 x 46340 8-bit samples in one strip, 4 bytes of them in a file of
  // 126 (it took 2.1 GB before it failed).
  const std::string huge = tiff_of({{256, 4, 1, 46340}, {257, 4, 1, 46340}, {258, 3, 1, 8}, {259, 3, 1, 1},
                                    {262, 3, 1, 1}, {273, 4, 1, 122}, {277, 3, 1, 1}, {278, 4, 1, 46340},
                                    {279, 4, 1, 46340u * 46340u}},
                                   "abcd");
  ASSERT_EQ(huge.size(), 126u);
  // The same in a Deflate strip of 4 bytes, which cannot give them.
  const std::string huge_deflate = tiff_of({{256, 4, 1, 46340}, {257, 4, 1, 46340}, {258, 3, 1, 8}, {259, 3, 1, 8},
                                            {262, 3, 1, 1}, {273, 4, 1, 122}, {277, 3, 1, 1}, {278, 4, 1, 46340},
                                            {279, 4, 1, 4}},
                                           "abcd");
  // A 2 x 2 image in one tile of 65536 x 65536 Deflate samples, of 4 bytes.
  const std::string huge_tile = tiff_of({{256, 4, 1, 2}, {257, 4, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 8},
                                         {262, 3, 1, 1}, {322, 4, 1, 65536}, {323, 4, 1, 65536}, {324, 4, 1, 122},
                                         {325, 4, 1, 4}},
                                        "abcd");
  // 65536 x 4096 samples in strips of one row, all of them one Deflate
  // stream of 65536 zeros: each strip can be given by its bytes, the image
  // (1 GB of floats) not by the file.
  std::string shared;
  {
    const std::string zeros(65536, '\0');
    uLongf len = compressBound(65536);
    shared.resize(len);
    compress(reinterpret_cast<Bytef*>(&shared[0]), &len, reinterpret_cast<const Bytef*>(zeros.data()), 65536);
    shared.resize(len);
  }
  const std::uint32_t arrays_at = 8 + 2 + 9 * 12 + 4, data_at = arrays_at + 2 * 4 * 4096;
  std::string arrays;
  for (int k = 0; k < 4096; ++k) arrays += le(data_at, 4);
  for (int k = 0; k < 4096; ++k) arrays += le(static_cast<std::uint32_t>(shared.size()), 4);
  const std::string shared_strips =
      tiff_of({{256, 4, 1, 65536}, {257, 4, 1, 4096}, {258, 3, 1, 8}, {259, 3, 1, 8}, {262, 3, 1, 1},
               {273, 4, 4096, arrays_at}, {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, 4096, arrays_at + 4 * 4096}},
              arrays + shared);
  // 2 x 1 samples in one LZW strip of the codes given.
  const auto lzw = [](const std::string& codes) {
    return tiff_of({{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 5}, {262, 3, 1, 1},
                    {273, 4, 1, 98}, {279, 4, 1, static_cast<std::uint32_t>(codes.size())}},
                   codes);
  };
  {
    // Clear, 'A', 'B', end of information: the control.
    write_bytes(path, lzw(std::string("\x80\x10\x48\x50\x10", 5)));
    Kelm<float> img;
    ASSERT_TRUE(kelm::formats::tiff_codec::read_plain(path.c_str(), img));
    EXPECT_EQ(img(0, 0), 65.0f);
    EXPECT_EQ(img(1, 0), 66.0f);
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an entry of no values (memcpy of a null pointer)",
       std::string("\x49\x49\x2a\x00\x08\x00\x00\x00\x01\x00\x00\x01\x03\x00", 14) + std::string(12, '\0')},
      {"a strip beyond the file", huge},
      {"more strips than rows", tiff_of({{256, 4, 1, 1}, {257, 4, 1, 2}, {258, 3, 1, 8}, {262, 3, 1, 1},
                                         {273, 4, 3, 8}, {278, 4, 1, 1}, {279, 4, 3, 8}}, "")},
      {"an entry count beyond the file", std::string("II*\0\x08\0\0\0\xff\xff", 10) + std::string(40, '\0')},
      {"a Deflate strip that cannot give its rows", huge_deflate},
      {"a tile that cannot give its rows", huge_tile},
      {"strips that share their bytes, more than the file can give", shared_strips},
      {"fewer tiles than the image needs", tiff_of({{256, 4, 1, 40}, {257, 4, 1, 2}, {258, 3, 1, 8}, {262, 3, 1, 1},
                                                     {322, 4, 1, 16}, {323, 4, 1, 16}, {324, 4, 1, 8},
                                                     {325, 4, 1, 256}}, "")},
      {"an LZW code beyond the table", lzw(std::string("\x80\x10\x60\x70\x10", 5))},
      {"an LZW code before any string", lzw(std::string("\x80\x4b\x20\x20", 4))},
      {"an LZW strip without its last string", lzw(std::string("\x80\x10\x40", 3))},
      {"a sample format of 0", tiff_of({{256, 4, 1, 2}, {257, 4, 1, 1}, {258, 3, 1, 8}, {262, 3, 1, 1},
                                        {273, 4, 1, 110}, {279, 4, 1, 2}, {339, 3, 1, 0}}, "ab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path, c.bytes);
    Kelm<float> img(2, 2, 1, 1, 5.0f);
    EXPECT_FALSE(kelm::formats::tiff_codec::read_plain(path.c_str(), img));
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img[0], 5.0f);
  }
#ifndef KELM_ADDRESS_SANITIZER
  for (const std::string& bytes : {huge, huge_deflate, huge_tile, shared_strips}) {
    write_bytes(path, bytes);
    const int code = kelm_test::exit_code_within(1ULL << 30, [&] {
      try {
        Kelm<float> img;
        return kelm::formats::tiff_codec::read_plain(path.c_str(), img) ? 1 : 0;
      } catch (const KelmException&) {
        return 2;  // allocated first
      }
    });
    EXPECT_EQ(code, 0);
  }
#endif
}

}  // namespace
