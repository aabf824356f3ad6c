// The decoders of an OpenEXR chunk's bytes but PIZ's (exr_piz.cpp): run
// lengths (RLE), zlib (ZIPS, ZIP) after byte differences, and PXR24's
// zlib of differences between neighbours split into byte planes.
#include "kelm/io/formats/exr_detail.h"
#include "kelm/io/native_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {
namespace detail {

namespace {

// RLE and ZIP keep the bytes reordered (those of even places first) and as
// differences of each byte from the one before, plus 128.
void sum_and_interleave(unsigned char* in, std::size_t n, unsigned char* out) {
  for (std::size_t i = 1; i < n; ++i) in[i] = static_cast<unsigned char>(in[i - 1] + in[i] - 128);
  const std::size_t half = (n + 1) / 2;
  for (std::size_t i = 0; i < n; ++i) out[i] = in[(i & 1) ? half + i / 2 : i / 2];
}

// OpenEXR's run lengths: a negative count -n is followed by n bytes as
// they are, a count n >= 0 by one byte that stands n + 1 times.
bool unpack_runs(const unsigned char* in, std::size_t n, unsigned char* out, std::size_t size) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    const int count = static_cast<signed char>(in[i++]);
    if (count < 0) {
      const std::size_t k = static_cast<std::size_t>(-count);
      if (k > n - i || k > size - o) return false;
      std::memcpy(out + o, in + i, k);
      i += k;
      o += k;
    } else {
      const std::size_t k = static_cast<std::size_t>(count) + 1;
      if (i >= n || k > size - o) return false;
      std::memset(out + o, in[i++], k);
      o += k;
    }
  }
  return o == size;
}

// PXR24 stores each channel of each line as differences from the sample
// before (from 0 at the line's start), their bytes in planes, the high
// one first: 4 planes of UINT, 2 of HALF, 3 of FLOAT, whose 32 bits were
// rounded to their 24 high ones.
void undo_pxr24(const Header& header, const Block& block, const unsigned char* in, unsigned char* out) {
  const std::size_t w = block.width;
  for (std::uint32_t line = 0; line < block.height; ++line)
    for (const Channel& c : header.channels) {
      const unsigned int planes = c.type == uint_channel ? 4 : c.type == half_channel ? 2 : 3;
      std::uint32_t value = 0;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint32_t difference = 0;
        for (unsigned int p = 0; p < planes; ++p) difference = difference << 8 | in[p * w + x];
        if (c.type == float_channel) difference <<= 8;
        value += difference;
        for (unsigned int b = 0; b < c.bytes(); ++b) out[b] = static_cast<unsigned char>(value >> (8 * b));
        out += c.bytes();
      }
      in += planes * w;
    }
}

bool unpack_pxr24(const Header& header, const Block& block, const unsigned char* in, std::size_t length,
                  unsigned char* out, Scratch& scratch) {
  std::uint64_t line = 0;
  for (const Channel& c : header.channels)
    line += static_cast<std::uint64_t>(block.width) * (c.type == uint_channel ? 4 : c.type == half_channel ? 2 : 3);
  scratch.bytes.resize(static_cast<std::size_t>(line * block.height));
  if (!native_detail::inflate_exact(in, length, scratch.bytes.data(), scratch.bytes.size())) return false;
  undo_pxr24(header, block, scratch.bytes.data(), out);
  return true;
}

}  // namespace

const char* compression_name(int compression) {
  static const char* const names[] = {"none", "RLE", "ZIPS", "ZIP", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB"};
  return compression >= 0 && compression < 10 ? names[compression] : nullptr;
}

std::uint64_t raw_size(const Header& header, const Block& block) {
  std::uint64_t line = 0;
  for (const Channel& c : header.channels) line += static_cast<std::uint64_t>(block.width) * c.bytes();
  return line * block.height;
}

std::uint64_t most_raw_bytes(int compression, std::uint64_t length) {
  switch (compression) {
    case no_compression: return length;
    // A run of 128 bytes in two.
    case rle_compression: return 64 * length;
    // A byte plane of 3 gives 4 bytes.
    case pxr24_compression: return 1032 * length / 3 * 4 + 4;
    // A Huffman code of 1 bit and a count of 8 give at most 255 words.
    case piz_compression: return 512 * length;
    default: return 1032 * length;
  }
}

bool unpack(const Header& header, const Block& block, const unsigned char* in, std::size_t length,
            unsigned char* out, Scratch& scratch, std::string& reason) {
  const std::size_t size = static_cast<std::size_t>(raw_size(header, block));
  // Stored as it is when compression would not have shortened it.
  if (length == size) {
    std::memcpy(out, in, size);
    return true;
  }
  if (length > size || header.compression == no_compression) {
    reason = "chunk of the wrong size";
    return false;
  }
  bool is_ok = false;
  switch (header.compression) {
    case rle_compression:
    case zips_compression:
    case zip_compression:
      scratch.bytes.resize(size);
      is_ok = header.compression == rle_compression
                  ? unpack_runs(in, length, scratch.bytes.data(), size)
                  : native_detail::inflate_exact(in, length, scratch.bytes.data(), size);
      if (is_ok) sum_and_interleave(scratch.bytes.data(), size, out);
      break;
    case pxr24_compression: is_ok = unpack_pxr24(header, block, in, length, out, scratch); break;
    case piz_compression: is_ok = unpack_piz(header, block, in, length, out, scratch); break;
    default: break;
  }
  if (!is_ok) reason = "damaged compressed data";
  return is_ok;
}

}  // namespace detail
}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
