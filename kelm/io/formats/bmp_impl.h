// BMP files: the writer of uncompressed 24-bit files (first slice, rows
// bottom-up, three bytes per pixel from the values' low bits) and the reader
// of uncompressed 1, 4, 8, 16, 24 and 32-bit files into three float
// channels. Included only by instantiation units.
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
      const unsigned char r = static_cast<unsigned char>(sample_bits(c0[x]));
      unsigned char g = r, b = r;
      if (spectrum == 2) {
        g = static_cast<unsigned char>(sample_bits(c0[x + plane]));
        b = 0;
      } else if (spectrum > 2) {
        g = static_cast<unsigned char>(sample_bits(c0[x + plane]));
        b = static_cast<unsigned char>(sample_bits(c0[x + 2 * plane]));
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
  using kelm::formats::bmp_detail::get32;
  using kelm::formats::bmp_detail::skip_bytes;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_bmp(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  kelm::native_detail::Stream_guard guard(nfile, !file);
  const auto invalid = [&]() {
    guard.close();
    return KelmIOException(KELM_INSTANCE "load_bmp(): Invalid BMP file '%s'.", KELM_INSTANCE_ARGS, label(filename));
  };
  unsigned char header[54] = {};  // what a short file does not give stays 0
  const std::int64_t start_remaining = remaining_bytes(nfile);
  kelm::fread(header, 54, nfile);
  if (header[0] != 'B' || header[1] != 'M') throw invalid();
  const std::int32_t offset = get32(header + 10), header_size = get32(header + 14), w = get32(header + 18),
                     h = get32(header + 22), compression = get32(header + 30);
  const unsigned int bpp = kelm::byte_order::le16(header + 28);
  const std::uint32_t colors_used = static_cast<std::uint32_t>(get32(header + 46));
  // Sizes and depths that no uncompressed BMP has are refused, so that the
  // next reader can be tried.
  if (w <= 0 || h == 0 || h == INT_MIN || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
      (bpp < 32 && colors_used > (1U << bpp)))
    throw invalid();
  const unsigned int uw = static_cast<unsigned int>(w), uh = static_cast<unsigned int>(h < 0 ? -h : h);
  uint64 n = 0;
  if (!checked_values(uw, uh, 1, 3, n)) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_bmp(): Image dimensions (%u,%u,1,3) in file '%s' exceed the size "
                                        "limit.",
                          KELM_INSTANCE_ARGS, uw, uh, label(filename));
  }
  // Bit fields (BI_BITFIELDS, BI_ALPHABITFIELDS) of 16 and 32 bits are read
  // here; other compressions by the converters.
  const bool is_bitfields = (compression == 3 || compression == 6) && (bpp == 16 || bpp == 32);
  if (compression && !is_bitfields) {
    if (file) {
      guard.close();
      throw KelmIOException(KELM_INSTANCE "load_bmp(): Unable to load compressed data from '(*FILE)' inputs.",
                            KELM_INSTANCE_ARGS);
    }
    guard.close();
    return load_other(filename);
  }
  // The rest of a longer header holds the masks of its bit fields (V3 to V5
  // headers); after a 40-byte header they follow it.
  std::vector<unsigned char> rest_of_header;
  if (header_size > 40) {
    if (header_size > 65536) throw invalid();
    rest_of_header.resize(static_cast<std::size_t>(header_size - 40));
    if (std::fread(rest_of_header.data(), 1, rest_of_header.size(), nfile) != rest_of_header.size()) throw invalid();
  }
  std::uint32_t masks[4] = {0, 0, 0, 0};
  unsigned int mask_bytes = 0;
  if (is_bitfields) {
    unsigned char m[16] = {};
    if (header_size >= 52) {
      std::memcpy(m, rest_of_header.data(), header_size >= 56 ? 16 : 12);
    } else {
      mask_bytes = compression == 6 ? 16 : 12;
      if (std::fread(m, 1, mask_bytes, nfile) != mask_bytes) throw invalid();
    }
    for (unsigned int c = 0; c < 4; ++c) masks[c] = static_cast<std::uint32_t>(get32(m + 4 * c));
    if (bpp == 16)
      for (std::uint32_t& mask : masks) mask &= 0xFFFF;
    // Each field a run of bits; red, green and blue present.
    for (unsigned int c = 0; c < 4; ++c) {
      const std::uint32_t low = masks[c] ? masks[c] >> __builtin_ctz(masks[c]) : 0;
      if ((low & (low + 1)) != 0 || (c < 3 && !masks[c])) throw invalid();
    }
  }
  // The palette: colours-used entries, else 2^bpp.
  std::vector<unsigned char> palette;
  unsigned int entries = 0;
  if (bpp <= 8) {
    entries = colors_used ? colors_used : 1U << bpp;
    palette.resize(4 * entries);
    if (std::fread(palette.data(), 1, palette.size(), nfile) != palette.size()) throw invalid();
  }
  const std::int64_t skip = static_cast<std::int64_t>(offset) - 14 - header_size - mask_bytes -
                           4 * static_cast<std::int64_t>(entries);
  if (skip > 0 && !skip_bytes(nfile, static_cast<uint64>(skip))) throw invalid();
  const uint64 row_data = bpp == 1 ? (uw + 7) / 8 : bpp == 4 ? (uw + 1) / 2 : static_cast<uint64>(uw) * bpp / 8;
  const uint64 stride = (row_data + 3) / 4 * 4;
  // The last row may lack its padding; nothing else may be missing.
  const uint64 needed = stride * (uh - 1) + row_data;
  std::vector<unsigned char> pixels;
  if (start_remaining >= 0) {
    const std::int64_t left = remaining_bytes(nfile);
    if (left < 0 || static_cast<uint64>(left) < needed) {
      guard.close();
      throw KelmIOException(KELM_INSTANCE "load_bmp(): File '%s' holds less data than its header announces.",
                            KELM_INSTANCE_ARGS, label(filename));
    }
    pixels.resize(static_cast<std::size_t>(stride * uh), 0);
    const std::size_t got = std::fread(pixels.data(), 1, static_cast<std::size_t>(stride * uh), nfile);
    if (got < needed) throw invalid();
  } else {
    if (read_growing(nfile, stride * uh, pixels) < needed) {
      guard.close();
      throw KelmIOException(KELM_INSTANCE "load_bmp(): File '%s' holds less data than its header announces.",
                            KELM_INSTANCE_ARGS, label(filename));
    }
    pixels.resize(static_cast<std::size_t>(stride * uh), 0);
  }
  guard.close();
  const bool has_alpha = is_bitfields && masks[3];
  Kelm<T> res(uw, uh, 1, has_alpha ? 4 : 3);
  const uint64 wh = static_cast<uint64>(uw) * uh;
  if (is_bitfields) {
    // Each field widened to 8 bits by repeating its bits, as the 5-bit
    // fields below.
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
    const unsigned int channels = has_alpha ? 4 : 3;
    for (unsigned int r = 0; r < uh; ++r) {
      const unsigned char* const row = pixels.data() + stride * r;
      const unsigned int y = h > 0 ? uh - 1 - r : r;
      T* const out = res.data + static_cast<uint64>(y) * uw;
      for (unsigned int x = 0; x < uw; ++x) {
        const std::uint32_t v =
            bpp == 16 ? kelm::byte_order::le16(row + 2 * x)
                      : static_cast<std::uint32_t>(get32(row + 4 * x));
        for (unsigned int c = 0; c < channels; ++c)
          out[c * wh + x] = static_cast<T>(widen((v & masks[c]) >> shifts[c], widths[c]));
      }
    }
    res.move_to(*this);
    return *this;
  }
  bool is_short_palette = false;
  for (unsigned int r = 0; r < uh; ++r) {
    const unsigned char* const row = pixels.data() + stride * r;
    const unsigned int y = h > 0 ? uh - 1 - r : r;
    T* const red = res.data + static_cast<uint64>(y) * uw;
    T* const green = red + wh;
    T* const blue = red + 2 * wh;
    for (unsigned int x = 0; x < uw; ++x) {
      unsigned int R = 0, G = 0, B = 0, index = 0;
      switch (bpp) {
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: index = x & 1 ? row[x >> 1] & 15 : row[x >> 1] >> 4; break;
        case 8: index = row[x]; break;
        case 16: {
          const unsigned int v = kelm::byte_order::le16(row + 2 * x);
          // Five bits widened to eight by repeating their high bits, as
          // the other readers of BMP files give them.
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
        if (index >= entries) {
          is_short_palette = true;
          break;
        }
        B = palette[4 * index];
        G = palette[4 * index + 1];
        R = palette[4 * index + 2];
      }
      red[x] = static_cast<T>(R);
      green[x] = static_cast<T>(G);
      blue[x] = static_cast<T>(B);
    }
    if (is_short_palette) break;
  }
  // A pixel whose colour the palette does not hold: the file is broken.
  if (is_short_palette)
    throw KelmIOException(KELM_INSTANCE "load_bmp(): Invalid BMP file '%s'.", KELM_INSTANCE_ARGS, label(filename));
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
