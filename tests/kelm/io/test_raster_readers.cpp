// The raster and text readers on byte fixtures made by hand (and PNG files
// made here with libpng itself): what each header form gives, the values,
// and hostile files (sizes beyond the data, refused depths, short palettes,
// negative sizes), each of which fails without touching the image.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/image.h"
#include "tests/kelm/io/native_helpers.h"

using namespace kelm_library;
using namespace std::string_literals;
using kelm_test::pipe_of;
using kelm_test::stream_of;

namespace {

std::vector<float> values_of(const Kelm<float>& img) { return std::vector<float>(img.begin(), img.end()); }

struct Sizes {
  unsigned int w, h, d, s;
};
bool operator==(const Sizes& a, const Sizes& b) { return a.w == b.w && a.h == b.h && a.d == b.d && a.s == b.s; }
std::ostream& operator<<(std::ostream& o, const Sizes& s) {
  return o << s.w << "x" << s.h << "x" << s.d << "x" << s.s;
}
Sizes sizes_of(const Kelm<float>& img) { return {img.width, img.height, img.depth, img.spectrum}; }

enum Reader { pnm, pfm, bmp, ascii, dlm, png };

// Reads bytes from a seekable stream (or from a pipe) with a reader into an
// image that holds one value 42 before: on failure the message, and the
// image must still hold its 42.
std::string read_with(Reader r, const std::string& bytes, Kelm<float>& img, bool is_pipe = false) {
  kelm::Exception_mode_scope quiet(0);
  img.assign(1, 1, 1, 1);
  img[0] = 42;
  std::FILE* const f = is_pipe ? pipe_of(bytes) : stream_of(bytes);
  std::string error;
  try {
    switch (r) {
      case pnm: img.load_pnm(f, "f"); break;
      case pfm: img.load_pfm(f, "f"); break;
      case bmp: img.load_bmp(f, "f"); break;
      case ascii: img.load_ascii(f, "f"); break;
      case dlm: img.load_dlm(f, "f"); break;
      case png: img.load_png(f, "f"); break;
    }
  } catch (const KelmIOException& e) {
    error = e.what();
    if (img.size() != 1 || img[0] != 42) error += " (image changed)";
  }
  std::fclose(f);
  return error;
}

std::string tail_of(const std::string& message) {
  const std::size_t at = message.find("(): ");
  return at == std::string::npos ? message : message.substr(at + 4);
}

TEST(RasterReaders, PnmHeadersAndData) {
  struct Case {
    std::string bytes;
    Sizes sizes;
    std::vector<float> values;
  } cases[] = {
      {"P5\n2 1\n255\n\x00\xff"s, {2, 1, 1, 1}, {0, 255}},
      {"P5\n2 1\n4095\n\x01\x2c\x00\x05"s, {2, 1, 1, 1}, {300, 5}},
      {"# c\n\nP5\n# c\n\n2 1\n# c\n255\n\x07\x08", {2, 1, 1, 1}, {7, 8}},
      {"P5\n2 1 2\n255\n\x01\x02\x03\x04", {2, 1, 2, 1}, {1, 2, 3, 4}},  // the third value is the depth
      {"P5\n1 2 2 65535\n\x00\x01\x00\x02\x00\x03\x00\x04"s, {1, 2, 2, 1}, {1, 2, 3, 4}},
      {"P6\n1 1 255\n\x01\x02\x03", {1, 1, 1, 3}, {1, 2, 3}},  // the third value is the maxval
      {"P6\n2 1\n65535\n\x00\x01\x00\x02\x00\x03\x01\x00\x02\x00\x03\x00"s, {2, 1, 1, 3}, {1, 256, 2, 512, 3, 768}},
      {"P1\n3 1\n1 0 1", {3, 1, 1, 1}, {0, 255, 0}},
      {"P1\n1 1 5\n1 1 1 1 1 1", {1, 1, 1, 1}, {0}},  // no depth for the text types
      {"P3\n1 1\n255\n7 8 9", {1, 1, 1, 3}, {7, 8, 9}},
      {"P4\n10 2\n\x80\x40\x00\xff"s, {10, 2, 1, 1}, {0, 255, 255, 255, 255, 255, 255, 255, 255, 0,
                                                     255, 255, 255, 255, 255, 255, 255, 255, 0, 0}},
      {std::string("P8\n2 1\n0\n\x01\x00\x00\x00\xfe\xff\xff\xff", 17), {2, 1, 1, 1}, {1, -2}},
      {std::string("P9\n1 1\ninf\n\x00\x00\x00\x3f", 15), {1, 1, 1, 1}, {0.5f}},
      {"P5\n0 4\n255\n", {0, 0, 0, 0}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes.substr(0, 12));
    Kelm<float> img;
    ASSERT_EQ(read_with(pnm, k.bytes, img), "");
    EXPECT_EQ(sizes_of(img), k.sizes);
    EXPECT_EQ(values_of(img), k.values);
    // The same bytes through a pipe, which cannot tell its length.
    ASSERT_EQ(read_with(pnm, k.bytes, img, true), "");
    EXPECT_EQ(values_of(img), k.values);
  }
}

TEST(RasterReaders, PnmFailures) {
  struct Case {
    std::string bytes, error;
  } cases[] = {
      {"", "PNM header not found in file 'f'."},
      {" \nP5\n1 1\n255\n\x00"s, "PNM header not found in file 'f'."},  // a line of blanks is the type line
      {"P5 2 1 255\n\x00\x00"s, "WIDTH and HEIGHT fields undefined in file 'f'."},
      {"P5\n2\n1\n255\n", "WIDTH and HEIGHT fields undefined in file 'f'."},
      {"P0\n1 1\n255\n\x00"s, "PNM type 'P0' found, but type is not supported."},
      {"P10\n1 1\n255\n\x00"s, "PNM type 'P10' found, but type is not supported."},
      {"P5\n2 2\n255\n\x00\x00\x00"s, "File 'f' holds less data than its header announces."},
      {"P6\n4000 3000\n255\n\x00\x00"s, "File 'f' holds less data than its header announces."},
      {"P2\n100 100\n255\n1 2 3", "File 'f' holds less data than its header announces."},
      {"P5\n4294967295 4294967295\n255\n", "Image dimensions (4294967295,4294967295,1,1) in file 'f' exceed the size "
                                          "limit."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes.substr(0, 12));
    Kelm<float> img;
    EXPECT_EQ(tail_of(read_with(pnm, k.bytes, img)), k.error);
  }
  // What a short text does not give is 0; from a pipe, which cannot say
  // how much it holds, a short text is refused.
  Kelm<float> text;
  ASSERT_EQ(read_with(pnm, "P2\n2 2\n255\n1 2\n3", text), "");
  EXPECT_EQ(values_of(text), (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(tail_of(read_with(pnm, "P2\n2 2\n255\n1 2\n3", text, true)),
            "File 'f' holds less data than its header announces.");
  // A width written negative reads as a large unsigned number: from a pipe,
  // nothing is allocated for data that is not there.
  EXPECT_EQ(tail_of(read_with(pnm, "P5\n-3 1\n255\n\x00\x04\x05"s, text, true)),
            "File 'f' holds less data than its header announces.");
  // A pipe that ends early, with a header of a large image.
  Kelm<float> img;
  EXPECT_EQ(tail_of(read_with(pnm, "P5\n60000 60000\n255\n\x01\x02", img, true)),
            "File 'f' holds less data than its header announces.");
}

TEST(RasterReaders, Pfm) {
  // Three rows of one value: the file's first row is the image's last.
  std::string three = "Pf\n1 3\n1.0\n";
  for (float v : {1.0f, 2.0f, 3.0f}) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    three += std::string{static_cast<char>(b[3]), static_cast<char>(b[2]), static_cast<char>(b[1]),
                         static_cast<char>(b[0])};
  }
  Kelm<float> img;
  ASSERT_EQ(read_with(pfm, three, img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{3, 2, 1}));
  // A negative scale: little-endian; letters for a scale: a warning, little-endian.
  ASSERT_EQ(read_with(pfm, std::string("PF\n1 1\n-1\n\x00\x00\x80\x3f\x00\x00\x00\x40\x00\x00\x40\x40", 22), img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{1, 2, 3}));
  ASSERT_EQ(read_with(pfm, std::string("P5 ignored\n# c\n 1 1\nabc\n\x00\x00\x80\x3f", 28), img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{1}));
  ASSERT_EQ(read_with(pfm, "Pf\n0 5\n1.0\n", img), "");
  EXPECT_TRUE(img.is_empty());
  struct Case {
    std::string bytes, error;
  } cases[] = {
      {"", "PFM header not found in file 'f'."},
      {" #x\nPf\n1 1\n1\n", "PFM header not found in file 'f'."},
      {"Pf\n7\n1\n", "WIDTH and HEIGHT fields are undefined in file 'f'."},
      {"Pf\n-1 2\n1\n\x00\x00\x00\x00"s, "Invalid image dimensions (-1,2) in file 'f'."},
      {"PF\n2 2\n1\n\x00\x00\x00\x00"s, "File 'f' holds less data than its header announces."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    EXPECT_EQ(tail_of(read_with(pfm, k.bytes, img)), k.error);
  }
}

// A BMP file: the 54-byte header with the given fields, then extra bytes.
std::string bmp_file(int w, int h, unsigned int bpp, unsigned int colors, const std::string& rest,
                     unsigned int header_size = 40, unsigned int compression = 0) {
  std::string b(54, '\0');
  const auto put = [&](unsigned int at, std::uint32_t v) {
    for (unsigned int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  const unsigned int palette = bpp <= 8 ? 4 * (colors ? colors : 1U << bpp) : 0;
  put(2, static_cast<std::uint32_t>(54 + rest.size()));
  put(10, 14 + header_size + palette);
  put(14, header_size);
  put(18, static_cast<std::uint32_t>(w));
  put(22, static_cast<std::uint32_t>(h));
  b[26] = 1;
  b[28] = static_cast<char>(bpp);
  put(30, compression);
  put(46, colors);
  return b + std::string(header_size > 40 ? header_size - 40 : 0, '\0') + rest;
}

TEST(RasterReaders, Bmp) {
  Kelm<float> img;
  // 1-bit, a palette of black and white, width 10: rows of 2 data bytes and
  // 2 pad bytes, most significant bit first, the file's first row at the bottom.
  const std::string pal2 = "\x00\x00\x00\x00\xff\xff\xff\x00"s;
  ASSERT_EQ(read_with(bmp, bmp_file(10, 2, 1, 2, pal2 + std::string("\x80\x00\x00\x00\x00\x40\x00\x00", 8)), img), "");
  EXPECT_EQ(sizes_of(img), (Sizes{10, 2, 1, 3}));
  EXPECT_EQ(img(9, 0, 0, 0), 255);  // the file's second row, bit 6 of its second byte
  EXPECT_EQ(img(0, 1, 0, 0), 255);
  EXPECT_EQ(img(1, 1, 0, 0), 0);
  // 16 bits 5-5-5: 0x7FFF gives 255, 255, 255 (five bits widened to eight)
  // and 0x8000 gives 0; 32 bits
  // ignore the fourth byte; a negative height is top-down.
  ASSERT_EQ(read_with(bmp, bmp_file(2, 1, 16, 0, std::string("\xff\x7f\x00\x80", 4)), img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{255, 0, 255, 0, 255, 0}));
  ASSERT_EQ(read_with(bmp, bmp_file(1, -2, 32, 0, std::string("\x01\x02\x03\x99\x04\x05\x06\x77", 8)), img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{3, 6, 2, 5, 1, 4}));
  // An information header of 124 bytes; a last row without its padding.
  ASSERT_EQ(read_with(bmp, bmp_file(1, 2, 24, 0, std::string("\x01\x02\x03\x00\x04\x05\x06", 7), 124), img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{6, 3, 5, 2, 4, 1}));
  // A palette of 16 colours for 8 bits holds every index the pixels use.
  std::string pal16(64, '\0');
  pal16[4 * 15 + 2] = 9;
  ASSERT_EQ(read_with(bmp, bmp_file(1, 1, 8, 16, pal16 + std::string("\x0f\x00\x00\x00", 4)), img), "");
  EXPECT_EQ(values_of(img), (std::vector<float>{9, 0, 0}));

  const std::string pixel = "\x00\x00\x00\x00"s;
  struct Case {
    std::string bytes, error;
  } cases[] = {
      {"BA" + std::string(60, '\0'), "Invalid BMP file 'f'."},
      {"BM", "Invalid BMP file 'f'."},  // a header of zeros: width 0
      {bmp_file(0, 1, 24, 0, pixel), "Invalid BMP file 'f'."},
      {bmp_file(-1, 1, 24, 0, pixel), "Invalid BMP file 'f'."},
      {bmp_file(1, 0, 24, 0, pixel), "Invalid BMP file 'f'."},
      {bmp_file(1, INT_MIN, 24, 0, pixel), "Invalid BMP file 'f'."},
      {bmp_file(1, 1, 2, 0, pixel), "Invalid BMP file 'f'."},
      {bmp_file(1, 1, 64, 0, pixel), "Invalid BMP file 'f'."},
      {bmp_file(1, 1, 4, 17, pixel), "Invalid BMP file 'f'."},           // more colours than 4 bits index
      {bmp_file(1, 1, 8, 0, std::string(100, '\0')), "Invalid BMP file 'f'."},  // the palette is cut short
      {bmp_file(1, 1, 8, 2, std::string(8, '\0') + std::string("\x05\x00\x00\x00", 4)), "Invalid BMP file 'f'."},
      {bmp_file(4, 4, 24, 0, pixel), "File 'f' holds less data than its header announces."},
      {bmp_file(30000, 30000, 24, 0, pixel), "File 'f' holds less data than its header announces."},
      {bmp_file(1, 1, 24, 0, pixel, 40, 1), "Unable to load compressed data from '(*FILE)' inputs."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    EXPECT_EQ(tail_of(read_with(bmp, k.bytes, img)), k.error);
  }
}

TEST(RasterReaders, Ascii) {
  struct Case {
    std::string bytes;
    Sizes sizes;
    std::vector<float> values;
  } cases[] = {
      {"3 2\n0 1 2\n3 4 5\n", {3, 2, 1, 1}, {0, 1, 2, 3, 4, 5}},
      {"3,2,1,1\n1;2;3;4;5;6", {3, 2, 1, 1}, {1, 2, 3, 4, 5, 6}},
      {"3x2x1x1 9 9\n1 2 3 4 5 6 7", {3, 2, 1, 1}, {1, 2, 3, 4, 5, 6}},
      {"3,,2\n1 2 3", {3, 1, 1, 1}, {1, 2, 3}},
      {"4 1\nnan INF -inf 1e39", {4, 1, 1, 1}, {NAN, -INFINITY, INFINITY, 0}},
      {"3 1\n1 Inf 2", {3, 1, 1, 1}, {1, 0, 0}},  // the reading stops at Inf
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    Kelm<float> img;
    ASSERT_EQ(read_with(ascii, k.bytes, img), "");
    EXPECT_EQ(sizes_of(img), k.sizes);
    ASSERT_EQ(img.size(), k.values.size());
    for (unsigned int i = 0; i < img.size(); ++i)
      if (std::isnan(k.values[i])) { EXPECT_TRUE(std::isnan(img[i])); }
      else { EXPECT_EQ(img[i], k.values[i]) << i; }
  }
  Kelm<float> img;
  EXPECT_EQ(tail_of(read_with(ascii, "", img)),
            "Invalid ascii header in file 'f', image dimensions are set to (0,1,1,1).");
  EXPECT_EQ(tail_of(read_with(ascii, "0 0 0 0\n", img)),
            "Invalid ascii header in file 'f', image dimensions are set to (0,0,0,0).");
  EXPECT_EQ(tail_of(read_with(ascii, "1000 1000\n1 2", img)), "File 'f' holds less data than its header announces.");
  EXPECT_EQ(tail_of(read_with(ascii, "100 100\n1 2", img, true)), "Only 2/10000 values read from file 'f'.");
}

TEST(RasterReaders, Dlm) {
  struct Case {
    std::string bytes;
    Sizes sizes;
    std::vector<float> values;
  } cases[] = {
      {"1,2,3\n4,5,6,7,8\n\n;;\n9,10,11,12\n", {5, 3, 1, 1}, {1, 2, 3, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}},
      {"1,2\r\n3,4\r\n", {2, 2, 1, 1}, {1, 2, 3, 4}},
      {"1,2,\n,3\t4", {2, 2, 1, 1}, {1, 2, 3, 4}},  // the last line without a line end counts
      {"1\r2\r", {2, 1, 1, 1}, {1, 2}},                 // no line end: one row
      {"1 2\n3 x 4\n", {2, 2, 1, 1}, {1, 2, 3, 4}},
      {"1,2\n3,-\n", {2, 1, 1, 1}, {1, 2}},  // what is no number ends the reading
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    Kelm<float> img;
    ASSERT_EQ(read_with(dlm, k.bytes, img), "");
    EXPECT_EQ(sizes_of(img), k.sizes);
    EXPECT_EQ(values_of(img), k.values);
  }
  // Wider and taller than the first working size.
  std::string big;
  for (unsigned int y = 0; y < 300; ++y) {
    for (unsigned int x = 0; x < 400; ++x) big += std::to_string(x + y) + (x < 399 ? "," : "\n");
  }
  Kelm<float> img;
  ASSERT_EQ(read_with(dlm, big, img), "");
  EXPECT_EQ(sizes_of(img), (Sizes{400, 300, 1, 1}));
  EXPECT_EQ(img(399, 299), 698);
  for (const char* bad : {"", "name,size\n1,2\n", ",1\n"}) {
    EXPECT_EQ(tail_of(read_with(dlm, bad, img)), "Invalid DLM file 'f'.") << bad;
  }
}

// A PNG made by libpng itself from rows of packed samples.
std::string png_file(unsigned int w, unsigned int h, int depth, int type, const std::vector<std::string>& rows,
                     const std::vector<png_color>& palette = {}, const std::string& trns = "",
                     const png_color_16* trans_grey = nullptr) {
  std::FILE* const t = std::tmpfile();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(t);
    return "<png failed>";
  }
  png_init_io(png, t);
  png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty())
    png_set_tRNS(png, info, reinterpret_cast<png_const_bytep>(trns.data()), static_cast<int>(trns.size()), nullptr);
  if (trans_grey) png_set_tRNS(png, info, nullptr, 0, trans_grey);
  png_write_info(png, info);
  for (const std::string& r : rows) png_write_row(png, reinterpret_cast<png_const_bytep>(r.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  const long n = std::ftell(t);
  std::rewind(t);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (std::fread(&bytes[0], 1, bytes.size(), t) != bytes.size()) bytes = "<short>";
  std::fclose(t);
  return bytes;
}

TEST(RasterReaders, PngColourTypesAndDepths) {
  const std::vector<png_color> greys = {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}};
  png_color_16 grey_key = {};
  grey_key.gray = 7;
  struct Case {
    const char* what;
    std::string bytes;
    Sizes sizes;
    std::vector<float> values;
    unsigned int header_depth;
  } cases[] = {
      {"8-bit RGB", png_file(1, 1, 8, PNG_COLOR_TYPE_RGB, {"\x01\x02\x03"}), {1, 1, 1, 3}, {1, 2, 3}, 8},
      {"8-bit RGBA", png_file(1, 1, 8, PNG_COLOR_TYPE_RGBA, {"\x01\x02\x03\x04"}), {1, 1, 1, 4}, {1, 2, 3, 4}, 8},
      {"16-bit grey", png_file(1, 1, 16, PNG_COLOR_TYPE_GRAY, {"\x01\x02"}), {1, 1, 1, 1}, {258}, 16},
      {"2-bit grey", png_file(4, 1, 2, PNG_COLOR_TYPE_GRAY, {"\x1b"}), {4, 1, 1, 1}, {0, 85, 170, 255}, 2},
      {"4-bit palette of greys", png_file(2, 1, 4, PNG_COLOR_TYPE_PALETTE, {"\x13"}, greys), {2, 1, 1, 3},
       {85, 255, 85, 255, 85, 255}, 4},
      {"palette with transparency", png_file(2, 1, 4, PNG_COLOR_TYPE_PALETTE, {"\x13"}, greys, "\x10\x20"),
       {2, 1, 1, 4}, {85, 255, 85, 255, 85, 255, 32, 255}, 4},
      {"8-bit grey with a key", png_file(2, 1, 8, PNG_COLOR_TYPE_GRAY, {"\x07\x08"}, {}, "", &grey_key),
       {2, 1, 1, 2}, {7, 8, 0, 255}, 8},
      {"16-bit RGB", png_file(1, 1, 16, PNG_COLOR_TYPE_RGB, {std::string("\xff\xff\x00\x01\x80\x00", 6)}),
       {1, 1, 1, 3}, {65535, 1, 32768}, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Kelm<float> img;
    ASSERT_EQ(read_with(png, k.bytes, img), "");
    EXPECT_EQ(sizes_of(img), k.sizes);
    EXPECT_EQ(values_of(img), k.values);
    ASSERT_EQ(read_with(png, k.bytes, img, true), "");  // from a pipe
    EXPECT_EQ(values_of(img), k.values);
    std::FILE* const f = stream_of(k.bytes);
    unsigned int depth = 0;
    img.load_png(f, nullptr, &depth);
    std::fclose(f);
    EXPECT_EQ(depth, k.header_depth);
  }
}

TEST(RasterReaders, PngFailures) {
  const std::string good = png_file(64, 64, 8, PNG_COLOR_TYPE_RGB, std::vector<std::string>(64, std::string(192, 'a')));
  std::string corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x55;
  // A header that asks for 2^24 x 2^24 pixels, with almost no data.
  std::string huge = png_file(1, 1, 8, PNG_COLOR_TYPE_GRAY, {"\x00"s});
  struct Case {
    std::string bytes, error;
  } cases[] = {
      {"\xff\xd8\xff\xe0 a jpeg", "Invalid PNG file 'f'."},
      {"BM", "Invalid PNG file 'f'."},
      // libpng's own reasons (it said "unknown fatal error" before).
      {good.substr(0, good.size() / 2), "Failed to load file 'f': libpng: Read Error."},
      {corrupt, "Failed to load file 'f': libpng: IDAT: CRC error."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    Kelm<float> img;
    EXPECT_EQ(tail_of(read_with(png, k.bytes, img)), k.error);
  }
  // The sizes of the header (bytes 16 to 23) raised to 2^24 each, the
  // header's checksum made right again: refused before any allocation.
  for (unsigned int k = 0; k < 2; ++k) huge.replace(16 + 4 * k, 4, std::string("\x01\x00\x00\x00", 4));
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (unsigned int k = 0; k < 4; ++k) huge[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  Kelm<float> img;
  EXPECT_EQ(tail_of(read_with(png, huge, img)), "Image dimensions (16777216,16777216,1,4) in file 'f' exceed the "
                                                "size limit.");
}

}  // namespace
