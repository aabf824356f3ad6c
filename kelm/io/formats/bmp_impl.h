// BMP files: the writer of uncompressed 24-bit files (first slice, rows
// bottom-up, three bytes per pixel, values cut to 0..255) and the reader
// of uncompressed 1, 4, 8, 16, 24 and 32-bit files into three float
// channels (four with an alpha field): Windows headers of 40 bytes and more
// (bit fields of 16 and 32 bits), OS/2 1.x headers of 12 bytes (16-bit
// sizes, palette entries of 3 bytes) and OS/2 2.x headers of 16 to 64
// bytes. The reader goes by stages: the headers, the bit-field masks, the
// palette, the rows, then the pixels. Included only by instantiation units.
#pragma once

#include <climits>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace bmp_detail {

inline void put32(unsigned char* p, std::uint32_t v) { kelm::byte_order::put_le32(p, v); }
inline std::int32_t get32(const unsigned char* p) { return static_cast<std::int32_t>(kelm::byte_order::le32(p)); }
inline std::uint16_t get16(const unsigned char* p) { return kelm::byte_order::le16(p); }

// Passes over n bytes of a stream by reading them (a pipe cannot seek);
// false when the stream ends first.
inline bool skip_bytes(std::FILE* f, uint64 n) {
  unsigned char buffer[4096];
  while (n) {
    const std::size_t len = n < sizeof(buffer) ? static_cast<std::size_t>(n) : sizeof(buffer);
    if (std::fread(buffer, 1, len, f) != len) return false;
    n -= len;
  }
  return true;
}

// What the file header and the information header say. OS/2 1.x (a header
// of 12 bytes) has 16-bit sizes, no compression and palette entries of 3
// bytes; OS/2 2.x (16 to 64 bytes) lays out the fields of the Windows
// header of 40 bytes as far as it reaches, its compressions 3 and 4 being
// Huffman and RLE24, not bit fields.
struct Info {
  std::int64_t offset = 0;
  std::uint32_t header_size = 0, colors_used = 0;
  std::int32_t width = 0, height = 0, compression = 0;
  unsigned int bpp = 0;
  bool is_core = false, is_os2 = false;
  std::vector<unsigned char> rest;  // a Windows header past its first 40 bytes (the masks of V3 to V5)
  unsigned int palette_entry() const { return is_core ? 3 : 4; }
  bool is_bitfields() const { return !is_os2 && (compression == 3 || compression == 6) && (bpp == 16 || bpp == 32); }
};

// Reads both headers; false for what is no BMP file (then the next reader
// can be tried).
inline bool read_info(std::FILE* f, Info& info) {
  unsigned char h[54] = {};  // the fields that a shorter header lacks stay 0
  if (std::fread(h, 1, 18, f) != 18 || h[0] != 'B' || h[1] != 'M') return false;
  info.offset = get32(h + 10);
  info.header_size = static_cast<std::uint32_t>(get32(h + 14));
  const std::uint32_t size = info.header_size;
  if (size < 12 || (size > 12 && size < 16) || size > 65536) return false;
  const std::uint32_t kept = size < 40 ? size : 40;
  if (std::fread(h + 18, 1, kept - 4, f) != kept - 4) return false;
  info.is_core = size == 12;
  info.is_os2 = size < 40 || size == 64;
  if (info.is_core) {
    info.width = get16(h + 18);
    info.height = get16(h + 20);
    info.bpp = get16(h + 24);
  } else {
    info.width = get32(h + 18);
    info.height = get32(h + 22);
    info.bpp = get16(h + 28);
    info.compression = get32(h + 30);
    info.colors_used = static_cast<std::uint32_t>(get32(h + 46));
  }
  if (size > 40) {
    info.rest.resize(size - 40);
    if (std::fread(info.rest.data(), 1, info.rest.size(), f) != info.rest.size()) return false;
  }
  const unsigned int bpp = info.bpp;
  const bool is_depth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || (!info.is_core && (bpp == 16 || bpp == 32));
  // Sizes and depths that no uncompressed BMP has are refused.
  return info.width > 0 && info.height != 0 && info.height != INT_MIN && is_depth &&
         (bpp >= 32 || info.colors_used <= (1U << bpp));
}

// The masks of bit fields: in a longer header, else after the 40 bytes of
// it (mask_bytes of them). Each field a run of bits; red, green and blue
// present.
inline bool read_masks(std::FILE* f, const Info& info, std::uint32_t masks[4], unsigned int& mask_bytes) {
  unsigned char m[16] = {};
  mask_bytes = 0;
  if (info.header_size >= 52) {
    std::memcpy(m, info.rest.data(), info.header_size >= 56 ? 16 : 12);
  } else {
    mask_bytes = info.compression == 6 ? 16 : 12;
    if (std::fread(m, 1, mask_bytes, f) != mask_bytes) return false;
  }
  for (unsigned int c = 0; c < 4; ++c) {
    masks[c] = static_cast<std::uint32_t>(get32(m + 4 * c));
    if (info.bpp == 16) masks[c] &= 0xFFFF;
    const std::uint32_t low = masks[c] ? masks[c] >> __builtin_ctz(masks[c]) : 0;
    if ((low & (low + 1)) != 0 || (c < 3 && !masks[c])) return false;
  }
  return true;
}

// The palette: colours-used entries, else 2^bpp; an OS/2 1.x palette ends
// where the pixels begin when that comes first.
inline bool read_palette(std::FILE* f, const Info& info, std::vector<unsigned char>& palette, unsigned int& entries) {
  entries = 0;
  if (info.bpp > 8) return true;
  entries = info.colors_used ? info.colors_used : 1U << info.bpp;
  const std::int64_t room = (info.offset - 14 - info.header_size) / 3;
  if (info.is_core && room > 0 && room < entries) entries = static_cast<unsigned int>(room);
  palette.resize(static_cast<std::size_t>(info.palette_entry()) * entries);
  return std::fread(palette.data(), 1, palette.size(), f) == palette.size();
}

// The rows, size bytes of which the last padding may lack (needed of them
// must be there). A stream that can tell its length is checked against it
// before the rows are allocated; from any other stream the rows are read
// into memory that grows only with the bytes that come.
enum Rows { rows_read, rows_short, rows_failed };
inline Rows read_rows(std::FILE* f, bool tells_length, uint64 size, uint64 needed, std::vector<unsigned char>& pixels) {
  if (!tells_length) {
    if (detail::read_growing(f, size, pixels) < needed) return rows_short;
    pixels.resize(static_cast<std::size_t>(size), 0);
    return rows_read;
  }
  const std::int64_t left = detail::remaining_bytes(f);
  if (left < 0 || static_cast<uint64>(left) < needed) return rows_short;
  pixels.resize(static_cast<std::size_t>(size), 0);
  return std::fread(pixels.data(), 1, pixels.size(), f) < needed ? rows_failed : rows_read;
}

// Each field of bit-field pixels widened to 8 bits by repeating its bits,
// as the 5-bit fields of 16-bit pixels.
template<typename T>
void decode_bitfields(const Info& info, const std::uint32_t masks[4], const unsigned char* pixels, uint64 stride,
                      Kelm<T>& res) {
  unsigned int shifts[4], widths[4];
  for (unsigned int c = 0; c < 4; ++c) {
    shifts[c] = masks[c] ? static_cast<unsigned int>(__builtin_ctz(masks[c])) : 0;
    widths[c] = static_cast<unsigned int>(__builtin_popcount(masks[c]));
  }
  const auto widen = [](std::uint32_t v, unsigned int n) -> unsigned int {
    if (n >= 8) return v >> (n - 8);
    unsigned int r = v << (8 - n);
    for (unsigned int s = n; s < 8; s += n) r |= r >> s;
    return r & 255;
  };
  const unsigned int uw = res.width, uh = res.height, channels = res.spectrum;
  const uint64 wh = static_cast<uint64>(uw) * uh;
  for (unsigned int r = 0; r < uh; ++r) {
    const unsigned char* const row = pixels + stride * r;
    T* const out = res.data + static_cast<uint64>(info.height > 0 ? uh - 1 - r : r) * uw;
    for (unsigned int x = 0; x < uw; ++x) {
      const std::uint32_t v = info.bpp == 16 ? get16(row + 2 * x) : static_cast<std::uint32_t>(get32(row + 4 * x));
      for (unsigned int c = 0; c < channels; ++c)
        out[c * wh + x] = static_cast<T>(widen((v & masks[c]) >> shifts[c], widths[c]));
    }
  }
}

// Palette, 16-bit (5 bits a field), 24 and 32-bit pixels; false for an index
// that the palette does not hold.
template<typename T>
bool decode_pixels(const Info& info, const std::vector<unsigned char>& palette, unsigned int entries,
                   const unsigned char* pixels, uint64 stride, Kelm<T>& res) {
  const unsigned int uw = res.width, uh = res.height, bpp = info.bpp, k = info.palette_entry();
  const uint64 wh = static_cast<uint64>(uw) * uh;
  for (unsigned int r = 0; r < uh; ++r) {
    const unsigned char* const row = pixels + stride * r;
    T* const red = res.data + static_cast<uint64>(info.height > 0 ? uh - 1 - r : r) * uw;
    T* const green = red + wh;
    T* const blue = red + 2 * wh;
    for (unsigned int x = 0; x < uw; ++x) {
      unsigned int R = 0, G = 0, B = 0, index = 0;
      switch (bpp) {
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: index = x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4; break;
        case 8: index = row[x]; break;
        case 16: {
          // Five bits widened to eight by repeating their high bits, as the
          // other readers of BMP files give them.
          const unsigned int v = get16(row + 2 * x);
          R = (v >> 10) & 31;
          G = (v >> 5) & 31;
          B = v & 31;
          R = R << 3 | R >> 2;
          G = G << 3 | G >> 2;
          B = B << 3 | B >> 2;
          break;
        }
        case 24: R = row[3 * x + 2]; G = row[3 * x + 1]; B = row[3 * x]; break;
        default: R = row[4 * x + 2]; G = row[4 * x + 1]; B = row[4 * x]; break;
      }
      if (bpp <= 8) {
        if (index >= entries) return false;
        B = palette[k * index];
        G = palette[k * index + 1];
        R = palette[k * index + 2];
      }
      red[x] = static_cast<T>(R);
      green[x] = static_cast<T>(G);
      blue[x] = static_cast<T>(B);
    }
  }
  return true;
}

}  // namespace bmp_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_bmp(std::FILE* file, const char* filename) const {
  using namespace kelm::formats::detail;
  using kelm::formats::bmp_detail::put32;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_bmp(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_bmp(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  if (spectrum > 3)
    kelm::print_warning(KELM_INSTANCE "save_bmp(): Instance is multispectral, only the three first channels will be "
                                      "saved in file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  const std::uint32_t pad = width % 4, row_size = 3 * width + pad, image_size = row_size * height;
  unsigned char header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, 54 + image_size);
  put32(header + 10, 54);
  put32(header + 14, 40);
  put32(header + 18, width);
  put32(header + 22, height);
  header[26] = 1;
  header[28] = 24;
  put32(header + 34, image_size);
  put32(header + 38, 256);
  put32(header + 42, 256);
  kelm::fwrite(header, 54, f);
  const uint64 wh = static_cast<uint64>(width) * height, plane = wh * depth;
  std::vector<unsigned char> row(row_size, 0);
  for (unsigned int y = height; y-- > 0;) {
    const T* const c0 = data + static_cast<uint64>(y) * width;
    for (unsigned int x = 0; x < width; ++x) {
      const unsigned char r = sample8(c0[x]);
      unsigned char g = r, b = r;
      if (spectrum == 2) {
        g = sample8(c0[x + plane]);
        b = 0;
      } else if (spectrum > 2) {
        g = sample8(c0[x + plane]);
        b = sample8(c0[x + 2 * plane]);
      }
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
    kelm::fwrite(row.data(), row_size, f);
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_bmp(std::FILE* file, const char* filename) {
  using namespace kelm::formats::detail;
  namespace bmp = kelm::formats::bmp_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_bmp(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  kelm::native_detail::Stream_guard guard(nfile, !file);
  const auto invalid = [&]() {
    guard.close();
    return KelmIOException(KELM_INSTANCE "load_bmp(): Invalid BMP file '%s'.", KELM_INSTANCE_ARGS, label(filename));
  };
  const auto less_data = [&]() {
    guard.close();
    return KelmIOException(KELM_INSTANCE "load_bmp(): File '%s' holds less data than its header announces.",
                           KELM_INSTANCE_ARGS, label(filename));
  };
  const std::int64_t start_remaining = remaining_bytes(nfile);
  bmp::Info info;
  if (!bmp::read_info(nfile, info)) throw invalid();
  const unsigned int uw = static_cast<unsigned int>(info.width),
                     uh = static_cast<unsigned int>(info.height < 0 ? -info.height : info.height);
  uint64 n = 0;
  if (!checked_values(uw, uh, 1, 3, n)) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_bmp(): Image dimensions (%u,%u,1,3) in file '%s' exceed the size "
                                        "limit.",
                          KELM_INSTANCE_ARGS, uw, uh, label(filename));
  }
  // Compressions other than bit fields go to the converters.
  if (info.compression && !info.is_bitfields()) {
    guard.close();
    if (file)
      throw KelmIOException(KELM_INSTANCE "load_bmp(): Unable to load compressed data from '(*FILE)' inputs.",
                            KELM_INSTANCE_ARGS);
    return load_other(filename);
  }
  std::uint32_t masks[4] = {0, 0, 0, 0};
  unsigned int mask_bytes = 0, entries = 0;
  std::vector<unsigned char> palette;
  if ((info.is_bitfields() && !bmp::read_masks(nfile, info, masks, mask_bytes)) ||
      !bmp::read_palette(nfile, info, palette, entries))
    throw invalid();
  const std::int64_t skip = info.offset - 14 - static_cast<std::int64_t>(info.header_size) - mask_bytes -
                            static_cast<std::int64_t>(info.palette_entry()) * entries;
  if (skip > 0 && !bmp::skip_bytes(nfile, static_cast<uint64>(skip))) throw invalid();
  // Rows padded to 4 bytes; the last row may lack its padding, nothing else
  // may be missing (n above bounds these products).
  const uint64 bpp = info.bpp, row_data = (static_cast<uint64>(uw) * bpp + 7) / 8, stride = (row_data + 3) / 4 * 4;
  const uint64 needed = stride * (uh - 1) + row_data;
  std::vector<unsigned char> pixels;
  const bmp::Rows rows = bmp::read_rows(nfile, start_remaining >= 0, stride * uh, needed, pixels);
  if (rows == bmp::rows_short) throw less_data();
  if (rows == bmp::rows_failed) throw invalid();
  guard.close();
  Kelm<T> res(uw, uh, 1, info.is_bitfields() && masks[3] ? 4 : 3);
  if (info.is_bitfields()) bmp::decode_bitfields(info, masks, pixels.data(), stride, res);
  else if (!bmp::decode_pixels(info, palette, entries, pixels.data(), stride, res))
    // A pixel whose colour the palette does not hold: the file is broken.
    throw KelmIOException(KELM_INSTANCE "load_bmp(): Invalid BMP file '%s'.", KELM_INSTANCE_ARGS, label(filename));
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
