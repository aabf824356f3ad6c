// One header field out of range, for the raster and text readers (BMP,
// PNM, PFM, PNG, ASCII): from a file each reader takes, one field changed
// per case (the rest of the file made to agree with it, so that only the
// check of that field can refuse it), refused with its whole message.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/io/header_fields.h"

using namespace kelm_library;
using kelm_test::Field_case;
using kelm_test::put_le;

namespace {

// Reads through a stream opened on the file, named in messages (the
// stream form is the one that refuses compressed data).
template<typename F> void through_stream(const std::string& path, F read) {
  std::FILE* const f = std::fopen(path.c_str(), "rb");
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{ f };
  read(f, path.c_str());
}

// --- BMP ------------------------------------------------------------------

// A BMP file whose fields and contents agree: the palette holds `entries`
// entries (entry k is k, 2k, 3k), the pixel data every row of the size.
struct Bmp {
  int w = 2, h = 2;
  unsigned int bpp = 8, colours = 4, entries = 4, header = 40, compression = 0;
  std::int64_t header_field = -1, offset = -1;  // -1: as the file holds them
  std::string pixels;  // empty: every row of the sizes, of zeros (24 bits: of 7); give it for huge sizes
  std::string bytes() const {
    std::string palette;
    for (unsigned int k = 0; k < entries; ++k)
      palette += std::string{ static_cast<char>(k), static_cast<char>(2 * k), static_cast<char>(3 * k), 0 };
    std::string data = pixels;
    if (data.empty()) {
      const std::uint64_t uw = static_cast<std::uint32_t>(w), uh = h < 0 ? -static_cast<std::int64_t>(h) : h;
      const std::uint64_t row = bpp == 1 ? (uw + 7) / 8 : bpp == 4 ? (uw + 1) / 2 : uw * bpp / 8;
      data.assign(static_cast<std::size_t>((row + 3) / 4 * 4 * uh), bpp > 8 ? '\x07' : '\0');
    }
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put_le(b, 2, 54 + (header - 40) + palette.size() + data.size(), 4);
    put_le(b, 10, static_cast<std::uint64_t>(offset >= 0 ? offset : 14 + header + palette.size()), 4);
    put_le(b, 14, static_cast<std::uint64_t>(header_field >= 0 ? header_field : header), 4);
    put_le(b, 18, static_cast<std::uint32_t>(w), 4);
    put_le(b, 22, static_cast<std::uint32_t>(h), 4);
    put_le(b, 26, 1, 2);
    put_le(b, 28, bpp, 2);
    put_le(b, 30, compression, 4);
    put_le(b, 46, colours, 4);
    return b + std::string(header - 40, '\0') + palette + data;
  }
};

// 24 bits a pixel, no palette: nothing read between the header and the data.
void true_colour(Bmp& b) { b.bpp = 24, b.entries = b.colours = 0; }

// A file of the fields the change sets, the others at their defaults.
template<typename File, typename F> File changed(F change) {
  File f;
  change(f);
  return f;
}
template<typename F> Bmp with(F change) { return changed<Bmp>(change); }

TEST(HeaderFields, Bmp) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.bmp");
  const std::string invalid = "Invalid BMP file '" + path + "'.";
  const std::string short_data = "File '" + path + "' holds less data than its header announces.";
  std::string signature = Bmp().bytes();
  signature[1] = 'A';
  std::string two_entries = with([](Bmp& b) { b.colours = b.entries = 2; }).bytes();
  two_entries[two_entries.size() - 4] = 3;  // the first pixel of the last row takes colour 3
  const std::vector<Field_case> cases = {
    { "signature", signature, invalid },
    { "width 0", with([](Bmp& b) { b.w = 0; }).bytes(), invalid },
    { "width -2", with([](Bmp& b) { b.w = -2, b.pixels = std::string(8, '\0'); }).bytes(), invalid },
    { "height 0", with([](Bmp& b) { b.h = 0; }).bytes(), invalid },
    { "height INT_MIN", with([](Bmp& b) { b.h = INT_MIN, b.pixels = std::string(8, '\0'); }).bytes(), invalid },
    { "bits per pixel 0", with([](Bmp& b) { b.bpp = 0; }).bytes(), invalid },
    { "bits per pixel 2", with([](Bmp& b) { b.bpp = 2; }).bytes(), invalid },
    { "bits per pixel 64", with([](Bmp& b) { b.bpp = 64; }).bytes(), invalid },
    // More colours than the depth can index, every one of them in the file.
    { "colours used 257 at 8 bits", with([](Bmp& b) { b.colours = b.entries = 257; }).bytes(), invalid },
    { "colours used 17 at 4 bits", with([](Bmp& b) { b.bpp = 4, b.colours = b.entries = 17; }).bytes(), invalid },
    { "colours used 3 at 1 bit", with([](Bmp& b) { b.bpp = 1, b.colours = b.entries = 3; }).bytes(), invalid },
    { "colours used below a pixel's index", two_entries, invalid },
    { "information header size beyond the file", with([](Bmp& b) { true_colour(b), b.header_field = 100000; }).bytes(),
      invalid },
    { "data offset beyond the file", with([](Bmp& b) { true_colour(b), b.offset = 100000; }).bytes(), invalid },
    { "width and height beyond the size limit",
      with([](Bmp& b) { b.w = b.h = 65536, b.pixels = std::string(4, '\0'); }).bytes(),
      "Image dimensions (65536,65536,1,3) in file '" + path + "' exceed the size limit." },
    { "height beyond the data", with([](Bmp& b) { b.pixels = std::string(8, '\0'), b.h = 3; }).bytes(), short_data },
    { "compression 1, on a stream", with([](Bmp& b) { b.compression = 1; }).bytes(),
      "Unable to load compressed data from '(*FILE)' inputs." },
  };
  kelm_test::check_fields(path, "load_bmp", Bmp().bytes(), cases, kelm_test::marked_image,
                          [](Kelm<float>& img, const std::string& p) {
                            through_stream(p, [&](std::FILE* f, const char* name) { img.load_bmp(f, name); });
                          });
  // The 24-bit base of the two cases that take it.
  Kelm<float> img;
  kelm_test::write_bytes(path, with(true_colour).bytes());
  img.load_bmp(nullptr, path.c_str());
  EXPECT_EQ(img[0], 7);
}

// --- PNM and PFM ------------------------------------------------------------

void read_pnm(Kelm<float>& img, const std::string& path) { img.load_pnm(nullptr, path.c_str()); }
void read_pfm(Kelm<float>& img, const std::string& path) { img.load_pfm(nullptr, path.c_str()); }

TEST(HeaderFields, Pnm) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.pgm");
  const std::string data("\x01\x02\x03\x04", 4);
  const std::string short_data = "File '" + path + "' holds less data than its header announces.";
  const std::vector<Field_case> cases = {
    { "no type line", "Q5\n2 2\n255\n" + data, "PNM header not found in file '" + path + "'." },
    { "type P0", "P0\n2 2\n255\n" + data, "PNM type 'P0' found, but type is not supported." },
    { "type P10", "P10\n2 2\n255\n" + data, "PNM type 'P10' found, but type is not supported." },
    { "no height", "P5\n2\n255\n" + data, "WIDTH and HEIGHT fields undefined in file '" + path + "'." },
    { "width and height beyond the size limit", "P5\n70000 70000\n255\n" + data,
      "Image dimensions (70000,70000,1,1) in file '" + path + "' exceed the size limit." },
    { "width -2", "P5\n-2 2\n255\n" + data,
      "Image dimensions (4294967294,2,1,1) in file '" + path + "' exceed the size limit." },
    { "height beyond the data", "P5\n2 3\n255\n" + data, short_data },
    { "depth beyond the data", "P5\n2 2 2\n255\n" + data, short_data },
    { "maximum 65535: two bytes a value", "P5\n2 2\n65535\n" + data, short_data },
    { "type P6: three values a pixel", "P6\n2 2\n255\n" + data, short_data },
  };
  kelm_test::check_fields(path, "load_pnm", "P5\n2 2\n255\n" + data, cases, kelm_test::marked_image, read_pnm);
}

TEST(HeaderFields, Pfm) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.pfm");
  const std::string data(16, '\0'), short_data = "File '" + path + "' holds less data than its header announces.";
  const std::vector<Field_case> cases = {
    { "no type line", "Xf\n2 2\n-1.0\n" + data, "PFM header not found in file '" + path + "'." },
    { "no height", "Pf\n2\n-1.0\n" + data, "WIDTH and HEIGHT fields are undefined in file '" + path + "'." },
    { "width -1", "Pf\n-1 2\n-1.0\n" + data, "Invalid image dimensions (-1,2) in file '" + path + "'." },
    { "height -3", "Pf\n2 -3\n-1.0\n" + data, "Invalid image dimensions (2,-3) in file '" + path + "'." },
    { "width and height beyond the size limit", "Pf\n70000 70000\n-1.0\n" + data,
      "Image dimensions (70000,70000,1,1) in file '" + path + "' exceed the size limit." },
    { "height beyond the data", "Pf\n2 3\n-1.0\n" + data, short_data },
    { "type PF: three values a pixel", "PF\n2 2\n-1.0\n" + data, short_data },
  };
  kelm_test::check_fields(path, "load_pfm", "Pf\n2 2\n-1.0\n" + data, cases, kelm_test::marked_image, read_pfm);
}

// --- PNG ------------------------------------------------------------------

std::string big_endian32(std::uint32_t v) {
  return std::string{ static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                      static_cast<char>(v) };
}

// A chunk: length, type, data and the CRC of type and data (zlib's).
std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()), body.size());
  return big_endian32(static_cast<std::uint32_t>(data.size())) + body + big_endian32(static_cast<std::uint32_t>(crc));
}

// A PNG file of the given header fields whose data is the 2 x 2 grey image
// 1 2 / 3 4 (each row after its filter byte 0), and trailing bytes after its
// end.
struct Png {
  std::uint32_t w = 2, h = 2;
  unsigned int depth = 8, colour = 0, compression = 0, filter = 0, interlace = 0;
  std::size_t trailing = 0;
  std::string bytes() const {
    const std::string header = big_endian32(w) + big_endian32(h) +
                               std::string{ static_cast<char>(depth), static_cast<char>(colour),
                                            static_cast<char>(compression), static_cast<char>(filter),
                                            static_cast<char>(interlace) };
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) +
           chunk("IDAT", kelm_test::deflate(std::string("\0\x01\x02\0\x03\x04", 6))) + chunk("IEND", "") +
           std::string(trailing, '\0');
  }
};

template<typename F> Png png_with(F change) { return changed<Png>(change); }

TEST(HeaderFields, Png) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.png");
  // The header fields that libpng checks itself end its reading, with
  // libpng's own reason (the texts of libpng16).
  const std::string libpng = "Failed to load file '" + path + "': libpng: Invalid IHDR data.";
  std::string signature = Png().bytes();
  signature[1] = 'Q';
  const std::vector<Field_case> cases = {
    { "signature", signature, "Invalid PNG file '" + path + "'." },
    { "width 0", png_with([](Png& p) { p.w = 0; }).bytes(), libpng },
    { "height 0", png_with([](Png& p) { p.h = 0; }).bytes(), libpng },
    { "width 2^31", png_with([](Png& p) { p.w = 0x80000000U; }).bytes(),
      "Failed to load file '" + path + "': libpng: PNG unsigned integer out of range." },
    { "bit depth 3", png_with([](Png& p) { p.depth = 3; }).bytes(), libpng },
    { "colour type 1", png_with([](Png& p) { p.colour = 1; }).bytes(), libpng },
    { "palette of 16 bits", png_with([](Png& p) { p.colour = 3, p.depth = 16; }).bytes(), libpng },
    { "compression method 1", png_with([](Png& p) { p.compression = 1; }).bytes(), libpng },
    { "filter method 1", png_with([](Png& p) { p.filter = 1; }).bytes(), libpng },
    { "interlace method 2", png_with([](Png& p) { p.interlace = 2; }).bytes(), libpng },
    // The library's own checks: the size limit (in a file long enough for
    // the rows), and rows more than the file's bytes can inflate to.
    { "width and height beyond the size limit",
      png_with([](Png& p) { p.w = p.h = 40000, p.trailing = 1600000; }).bytes(),
      "Image dimensions (40000,40000,1,4) in file '" + path + "' exceed the size limit." },
    { "rows beyond the compressed data", png_with([](Png& p) { p.w = p.h = 3000; }).bytes(),
      "Image dimensions (3000,3000,1,4) in file '" + path + "' exceed the size limit." },
  };
  kelm_test::check_fields(path, "load_png", Png().bytes(), cases, kelm_test::marked_image,
                          [](Kelm<float>& img, const std::string& p) { img.load_png(nullptr, p.c_str()); });
}

// --- ASCII ----------------------------------------------------------------

TEST(HeaderFields, Ascii) {
  kelm_test::Scratch scratch;
  const std::string path = scratch.file("fields.asc");
  const auto invalid = [&](const char* sizes) {
    return "Invalid ascii header in file '" + path + "', image dimensions are set to (" + sizes + ").";
  };
  const std::vector<Field_case> cases = {
    { "no header", "x\n1 2 3 4\n", invalid("0,1,1,1") },
    { "width 0", "0 2\n1 2 3 4\n", invalid("0,2,1,1") },
    { "spectrum 0", "2 2 1 0\n1 2 3 4\n", invalid("2,2,1,0") },
    { "sizes beyond the size limit", "70000 70000\n1 2 3 4\n",
      "Image dimensions (70000,70000,1,1) in file '" + path + "' exceed the size limit." },
    { "height beyond the file", "2 100\n1 2 3 4\n", "File '" + path + "' holds less data than its header announces." },
  };
  kelm_test::check_fields(path, "load_ascii", "2 2\n1 2 3 4\n", cases, kelm_test::marked_image,
                          [](Kelm<float>& img, const std::string& p) { img.load_ascii(nullptr, p.c_str()); });
}

}  // namespace
