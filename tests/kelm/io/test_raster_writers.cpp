// The raster and text writers: the bytes of small images compared with bytes
// worked by hand (PNM and PNK headers and samples, the 54-byte BMP header
// and its padding, PFM rows and scale, raw RGB and RGBA, ASCII, DLM and
// source arrays), the warnings, empty images and the targets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using kelm_test::read_bytes;
using kelm_test::Scratch;

namespace {

// The bytes a writer puts on a stream.
template<typename F> std::string written(F write) {
  std::FILE* const t = std::tmpfile();
  write(t);
  const long n = std::ftell(t);
  std::rewind(t);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (n && std::fread(&bytes[0], 1, bytes.size(), t) != bytes.size()) bytes = "<short>";
  std::fclose(t);
  return bytes;
}

std::string hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof(b), "%02X ", c);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// The warnings printed while f runs (exception mode 1).
template<typename F> std::string warnings_of(F f) {
  kelm::Exception_mode_scope loud(1);
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

template<typename T> Kelm<T> image(unsigned int w, unsigned int h, unsigned int d, unsigned int s,
                                   std::initializer_list<double> values) {
  Kelm<T> img(w, h, d, s);
  unsigned int i = 0;
  for (double v : values) img[i++] = static_cast<T>(v);
  return img;
}

TEST(RasterWriters, PnmHeadersAndSamples) {
  // P5, the size line, maxval 255 and the one sample 7.
  EXPECT_EQ(hex(written([](std::FILE* f) { image<unsigned char>(1, 1, 1, 1, {7}).save_pnm(f, nullptr); })),
            "50 35 0A 31 20 31 0A 32 35 35 0A 07");
  // A maximum of 300 asks for maxval 4095 and 16-bit samples, high byte first;
  // 300.9 is truncated to 300.
  EXPECT_EQ(hex(written([](std::FILE* f) { image<float>(2, 1, 1, 1, {300.9, 5}).save_pnm(f, nullptr); })),
            "50 35 0A 32 20 31 0A 34 30 39 35 0A 01 2C 00 05");
  // Two channels: P6 with the blue sample 0.
  EXPECT_EQ(hex(written([](std::FILE* f) { image<unsigned char>(1, 1, 1, 2, {1, 2}).save_pnm(f, nullptr); })),
            "50 36 0A 31 20 31 0A 32 35 35 0A 01 02 00");
  // A short image holding -1 and 10: 8-bit samples 0 and 10 (cut, not the
  // low bits), and a warning.
  Kelm<short> s = image<short>(2, 1, 1, 1, {-1, 10});
  std::string bytes;
  const std::string w = warnings_of([&] { bytes = written([&](std::FILE* f) { s.save_pnm(f, nullptr); }); });
  EXPECT_EQ(hex(bytes), "50 35 0A 32 20 31 0A 32 35 35 0A 00 0A");
  EXPECT_NE(w.find("save_pnm(): Instance has pixel values in [-1,10], probable type overflow in file '(FILE*)'."),
            std::string::npos)
      << w;
  // Forced widths keep a maxval that tells them: 8-bit samples of 300 (cut
  // to 255) under 255, 16-bit samples of 7 under 65535.
  EXPECT_EQ(hex(written([](std::FILE* f) { image<int>(1, 1, 1, 1, {300}).save_pnm(f, nullptr, 1); })),
            "50 35 0A 31 20 31 0A 32 35 35 0A FF");
  EXPECT_EQ(hex(written([](std::FILE* f) { image<int>(1, 1, 1, 1, {7}).save_pnm(f, nullptr, 2); })),
            "50 35 0A 31 20 31 0A 36 35 35 33 35 0A 00 07");
  // Maxima and the maxval chosen.
  for (const auto& k : {std::pair<double, const char*>{255, "255"}, {256, "4095"}, {4095, "4095"},
                        {4096, "65535"}, {65535, "65535"}}) {
    const std::string b = written([&](std::FILE* f) { image<int>(1, 1, 1, 1, {k.first}).save_pnm(f, nullptr); });
    EXPECT_EQ(b.substr(7, b.find('\n', 7) - 7), k.second) << k.first;
  }
}

TEST(RasterWriters, PnkVariants) {
  EXPECT_EQ(hex(written([](std::FILE* f) {
              image<unsigned char>(2, 1, 3, 1, {1, 2, 3, 4, 5, 6}).save_pnk(f, nullptr);
            })),
            "50 35 0A 32 20 31 20 33 0A 32 35 35 0A 01 02 03 04 05 06");
  EXPECT_EQ(hex(written([](std::FILE* f) { image<int>(2, 1, 1, 1, {1, -2}).save_pnk(f, nullptr); })),
            "50 38 0A 32 20 31 0A 31 0A 01 00 00 00 FE FF FF FF");
  // uint64 beyond 32 bits is cut to 2^31 - 1 (2^32 + 7 gave 7), also in the
  // maximum line; a char volume's -1 is 0.
  EXPECT_EQ(hex(written([](std::FILE* f) { image<uint64>(1, 1, 1, 1, {4294967303.0}).save_pnk(f, nullptr); })),
            "50 38 0A 31 20 31 0A 32 31 34 37 34 38 33 36 34 37 0A FF FF FF 7F");
  EXPECT_EQ(hex(written([](std::FILE* f) { image<char>(1, 1, 2, 1, {-1, 7}).save_pnk(f, nullptr); })),
            "50 35 0A 31 20 31 20 32 0A 32 35 35 0A 00 07");
  // P9: float samples, the maximum printed with %g; double 1e40 is infinite.
  EXPECT_EQ(hex(written([](std::FILE* f) { image<float>(1, 1, 1, 1, {0.5}).save_pnk(f, nullptr); })),
            "50 39 0A 31 20 31 0A 30 2E 35 0A 00 00 00 3F");
  const std::string inf = written([](std::FILE* f) { image<double>(1, 1, 1, 1, {1e40}).save_pnk(f, nullptr); });
  EXPECT_EQ(hex(inf.substr(inf.size() - 4)), "00 00 80 7F");
  // The maximum of every channel, the samples of the first; depth 2 adds a
  // third size.
  EXPECT_EQ(written([](std::FILE* f) { image<int>(1, 1, 2, 2, {1, 2, 900, 3}).save_pnk(f, nullptr); }).substr(0, 14),
            std::string("P8\n1 1 2\n900\n\x01", 14));
}

TEST(RasterWriters, BmpHeaderRowsAndPadding) {
  // 1 x 1 grey value 9: a 58-byte file, rows of 4 bytes (one pad byte).
  const std::string one = written([](std::FILE* f) { image<unsigned char>(1, 1, 1, 1, {9}).save_bmp(f, nullptr); });
  EXPECT_EQ(hex(one),
            "42 4D 3A 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 01 00 00 00 01 00 00 00 01 00 18 00 00 00 00 00 "
            "04 00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 09 09 09 00");
  // 2 x 3 with two channels: rows of 8 bytes bottom-up, blue 0, green from
  // channel 1, red from channel 0; int 300 gives 255 and -1 gives 0.
  const std::string b = written([](std::FILE* f) {
    image<int>(2, 3, 1, 2, {1, 2, 3, 4, 300, -1, 10, 20, 30, 40, 50, 60}).save_bmp(f, nullptr);
  });
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(hex(b.substr(54)), "00 32 FF 00 3C 00 00 00 00 1E 03 00 28 04 00 00 00 0A 01 00 14 02 00 00");
  // Widths 3, 4 and 5 give rows of 12, 12 and 16 bytes.
  for (const auto& k : {std::pair<unsigned int, std::size_t>{3, 12}, {4, 12}, {5, 16}}) {
    Kelm<unsigned char> img(k.first, 2, 1, 3, 0);
    EXPECT_EQ(written([&](std::FILE* f) { img.save_bmp(f, nullptr); }).size(), 54 + 2 * k.second) << k.first;
  }
  // Float 1e10 gives 255, NaN 0; 255.9 gives 255.
  const std::string fl = written([](std::FILE* f) {
    image<float>(3, 1, 1, 1, {1e10, std::numeric_limits<double>::quiet_NaN(), 255.9}).save_bmp(f, nullptr);
  });
  EXPECT_EQ(hex(fl.substr(54)), "FF FF FF 00 00 00 FF FF FF 00 00 00");
  // Both warnings, volumetric first.
  const std::string w = warnings_of([] { written([](std::FILE* f) { Kelm<float>(1, 1, 2, 5, 0).save_bmp(f, "v.bmp"); }); });
  const std::size_t v = w.find("Instance is volumetric, only the first slice will be saved in file 'v.bmp'.");
  const std::size_t m = w.find("Instance is multispectral, only the three first channels will be saved in file 'v.bmp'.");
  EXPECT_NE(v, std::string::npos) << w;
  EXPECT_NE(m, std::string::npos) << w;
  EXPECT_LT(v, m);
}

// libpng's own reason is the error of a failed PNG write (it was "unknown
// fatal error"), with the system's: a stream whose writes fail as on a
// full disk.
TEST(RasterWriters, PngWriteFailureSaysWhy) {
  kelm::Exception_mode_scope quiet(0);
  cookie_io_functions_t io = {nullptr,
                              [](void*, const char*, std::size_t) -> ssize_t {
                                errno = ENOSPC;
                                return -1;
                              },
                              nullptr, nullptr};
  std::FILE* const full = fopencookie(nullptr, "wb", io);
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  std::string error = "(written)";
  try {
    image<float>(2, 1, 1, 1, {1, 2}).save_png(full, nullptr);
  } catch (const KelmIOException& e) {
    error = e.what();
  }
  std::fclose(full);
  EXPECT_NE(error.find("save_png(): Failed to save file '(FILE*)': libpng: Write Error (No space left on device)."),
            std::string::npos)
      << error;
}

TEST(RasterWriters, PfmRowsAndScale) {
  EXPECT_EQ(hex(written([](std::FILE* f) { image<float>(1, 1, 1, 1, {1}).save_pfm(f, nullptr); })),
            "50 66 0A 31 20 31 0A 31 2E 30 0A 3F 80 00 00");
  EXPECT_EQ(hex(written([](std::FILE* f) { image<float>(1, 1, 1, 2, {1, 2}).save_pfm(f, nullptr); })),
            "50 46 0A 31 20 31 0A 31 2E 30 0A 3F 80 00 00 40 00 00 00 00 00 00 00");
  const auto value = [](double v, auto zero) {
    const std::string b = written([&](std::FILE* f) {
      image<decltype(zero)>(1, 1, 1, 1, {v}).save_pfm(f, nullptr);
    });
    return hex(b.substr(11));
  };
  EXPECT_EQ(value(255, static_cast<unsigned char>(0)), "43 7F 00 00");
  EXPECT_EQ(value(16777217, 0), "4B 80 00 00");  // nearest float, ties to even
  EXPECT_EQ(value(1e39, 0.0), "7F 80 00 00");
  // Rows in memory order here; the save by name mirrors first (so the file
  // begins with the last row).
  Scratch scratch;
  const Kelm<float> img = image<float>(1, 2, 1, 1, {1, 2});
  img.save(scratch.file("rows.pfm").c_str());
  EXPECT_EQ(hex(read_bytes(scratch.file("rows.pfm")).substr(11)), "40 00 00 00 3F 80 00 00");
  EXPECT_EQ(img(0, 0), 1.0f);  // the image itself is not mirrored
}

TEST(RasterWriters, RawRgbAndRgba) {
  const Kelm<unsigned char> grey = image<unsigned char>(2, 1, 1, 1, {10, 20});
  EXPECT_EQ(hex(written([&](std::FILE* f) { grey.save_rgb(f, nullptr); })), "0A 0A 0A 14 14 14");
  EXPECT_EQ(hex(written([&](std::FILE* f) { grey.save_rgba(f, nullptr); })), "0A 0A 0A FF 14 14 14 FF");
  const Kelm<int> two = image<int>(1, 1, 1, 2, {300, -1});
  EXPECT_EQ(hex(written([&](std::FILE* f) { two.save_rgb(f, nullptr); })), "FF 00 00");
  EXPECT_EQ(hex(written([&](std::FILE* f) { two.save_rgba(f, nullptr); })), "FF 00 00 FF");
  const Kelm<float> five = image<float>(1, 1, 1, 5, {1, 2, 3, 4, 5});
  EXPECT_EQ(hex(written([&](std::FILE* f) { five.save_rgba(f, nullptr); })), "01 02 03 04");
  // Slice 0 of a volume only, and no warning for three channels.
  Kelm<unsigned char> vol(4, 3, 5, 3, 1);
  std::string bytes;
  EXPECT_EQ(warnings_of([&] { bytes = written([&](std::FILE* f) { vol.save_rgb(f, nullptr); }); }), "");
  EXPECT_EQ(bytes.size(), 36u);
  EXPECT_NE(warnings_of([&] { written([&](std::FILE* f) { grey.save_rgba(f, "g.rgba"); }); })
                .find("save_rgba(): image instance has not exactly 4 channels, for file 'g.rgba'."),
            std::string::npos);
}

TEST(RasterWriters, TextFormats) {
  const Kelm<float> img = image<float>(3, 2, 1, 1, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(written([&](std::FILE* f) { img.save_ascii(f, nullptr); }), "3 2 1 1\n0 1 2 \n3 4 5 \n");
  EXPECT_EQ(written([](std::FILE* f) { Kelm<float>().save_ascii(f, nullptr); }), "0 0 0 0\n");
  EXPECT_EQ(written([](std::FILE* f) { image<float>(1, 1, 1, 1, {0.1}).save_ascii(f, nullptr); }),
            "1 1 1 1\n0.10000000149011612 \n");
  EXPECT_EQ(written([](std::FILE* f) { Kelm<uint64>(1, 1, 1, 1, ~0ULL).save_dlm(f, nullptr); }),
            "1.8446744073709552e+19\n");
  EXPECT_EQ(written([&](std::FILE* f) { img.save_dlm(f, nullptr); }), "0,1,2\n3,4,5\n");
  EXPECT_EQ(written([](std::FILE* f) { image<double>(1, 2, 1, 1, {-0.0, 0.1}).save_dlm(f, nullptr); }),
            "-0\n0.10000000000000001\n");
  // Source arrays: the name from the file name, 16 values to a line.
  Kelm<unsigned char> seventeen(17, 1, 1, 1, 1);
  EXPECT_EQ(written([&](std::FILE* f) { seventeen.save_cpp(f, "dir/my-image.h"); }),
            "/* Define image 'my' of size 17x1x1x1 and type 'unsigned char' */\nunsigned char data_my[] = { \n"
            "  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,\n  1 };\n");
  EXPECT_EQ(written([](std::FILE* f) { Kelm<float>().save_cpp(f, "e.h"); }),
            "/* Define image 'e' of size 0x0x0x0 and type 'float' */\nfloat data_e[] = { };\n  ");
  Kelm<int64> big(2, 1, 1, 1, -1);
  big[1] = 9007199254740993LL;  // above 2^53: printed exactly
  EXPECT_EQ(written([&](std::FILE* f) { big.save_cpp(f, nullptr); }),
            "/* Define image 'unnamed' of size 2x1x1x1 and type 'int64' */\nint64 data_unnamed[] = { \n"
            "  -1, 9007199254740993 };\n");
  EXPECT_EQ(written([](std::FILE* f) { image<float>(1, 1, 1, 1, {0.1}).save_cpp(f, "3d.cpp"); }),
            "/* Define image '3d' of size 1x1x1x1 and type 'float' */\nfloat data_3d[] = { \n  0.100000001 };\n");
}

TEST(RasterWriters, TargetsAndEmptyImages) {
  Scratch scratch;
  const std::string name = scratch.file("empty.png");
  Kelm<float>().save_png(nullptr, name.c_str());
  EXPECT_EQ(read_bytes(name), "");
  EXPECT_EQ(written([](std::FILE* f) { Kelm<float>().save_bmp(f, nullptr); }), "");
  try {
    Kelm<float>().save_bmp(nullptr, nullptr);
    ADD_FAILURE();
  } catch (const KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("Kelm<float>::save_bmp(): Specified filename is (null)."), std::string::npos);
  }
  // A stream and a name: only the stream is written.
  const std::string other = scratch.file("other.ppm");
  written([&](std::FILE* f) { Kelm<unsigned char>(1, 1, 1, 3, 1).save_pnm(f, other.c_str()); });
  EXPECT_EQ(read_bytes(other), "<missing>");
  // A folder that does not exist: the open error, after the warnings.
  EXPECT_THROW(Kelm<float>(1, 1, 1, 1, 0).save_pnm(nullptr, scratch.file("no/such.pgm").c_str()), KelmIOException);
}

}  // namespace
