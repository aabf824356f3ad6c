// The decompressions of TIFF strips (tiff_strips.h): PackBits runs, LZW
// codes of 9 to 12 bits (most significant bit first, the code width growing
// one code early), Deflate through zlib, and the horizontal predictor.
#include "kelm/io/formats/tiff_strips.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "kelm/core/byte_order.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

namespace {

// Runs past the strip's end (some writers make the last one too long) are
// cut.
bool unpack_bits(const unsigned char* src, std::size_t n, unsigned char* out, std::size_t size) {
  std::size_t at = 0, pos = 0;
  while (pos < size && at < n) {
    const int count = static_cast<signed char>(src[at++]);
    if (count >= 0) {
      const std::size_t len = static_cast<std::size_t>(count) + 1, kept = len < size - pos ? len : size - pos;
      if (len > n - at) return false;
      std::memcpy(out + pos, src + at, kept);
      at += len;
      pos += kept;
    } else if (count != -128) {
      const std::size_t len = static_cast<std::size_t>(1 - count), kept = len < size - pos ? len : size - pos;
      if (at >= n) return false;
      std::memset(out + pos, src[at++], kept);
      pos += kept;
    }
  }
  return pos == size;
}

// A zlib stream that gives at least size bytes (more, from a last strip
// written whole, are not kept).
bool inflate_into(const unsigned char* src, std::size_t n, unsigned char* out, std::size_t size) {
  if (n > 0xFFFFFFFFu || size > 0xFFFFFFFFu) return false;
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(size);
  const int status = inflate(&z, Z_FINISH);
  const bool is_full = z.avail_out == 0 && (status == Z_STREAM_END || status == Z_OK || status == Z_BUF_ERROR);
  inflateEnd(&z);
  return is_full;
}

// The codes' strings are runs of the output already written: a code is the
// place and length of its string there, and the entry that a code adds is
// the previous string and the byte that follows it.
bool unpack_lzw(const unsigned char* src, std::size_t n, unsigned char* out, std::size_t size) {
  const unsigned int clear = 256, end = 257;
  // The old LZW (bits in the other order) begins 00 01: left to the converters.
  if (n >= 2 && src[0] == 0 && (src[1] & 1)) return false;
  std::vector<std::uint32_t> start(4096), length(4096);
  std::uint32_t bits = 0;
  unsigned int bit_count = 0, width = 9, next = 258;
  std::size_t at = 0, pos = 0, previous_at = 0, previous_length = 0;
  bool has_previous = false;
  while (pos < size) {
    while (bit_count < width && at < n) {
      bits = bits << 8 | src[at++];
      bit_count += 8;
    }
    if (bit_count < width) return false;
    const unsigned int code = (bits >> (bit_count - width)) & ((1u << width) - 1);
    bit_count -= width;
    bits &= (1u << bit_count) - 1;
    if (code == end) break;
    if (code == clear) {
      width = 9;
      next = 258;
      has_previous = false;
      continue;
    }
    const std::size_t here = pos;
    std::size_t len = 0;
    if (code < 256) {
      out[pos++] = static_cast<unsigned char>(code);
      len = 1;
    } else if (code < next) {
      len = length[code];
      const std::size_t kept = len < size - pos ? len : size - pos;
      std::memcpy(out + pos, out + start[code], kept);
      pos += kept;
    } else if (code == next && has_previous) {
      // The previous string and its own first byte.
      len = previous_length + 1;
      const std::size_t kept = previous_length < size - pos ? previous_length : size - pos;
      std::memcpy(out + pos, out + previous_at, kept);
      pos += kept;
      if (pos < size) out[pos++] = out[previous_at];
    } else {
      return false;
    }
    if (has_previous && next < 4096) {
      start[next] = static_cast<std::uint32_t>(previous_at);
      length[next] = static_cast<std::uint32_t>(previous_length + 1);
      if (++next + 1 == (1u << width) && width < 12) ++width;
    }
    previous_at = here;
    previous_length = len;
    has_previous = true;
  }
  return pos == size;
}

// Adds to each sample of `bytes` bytes the one on its left, modulo its
// width.
template<unsigned int bytes>
void add_left(unsigned char* rows, uint64 n_rows, uint64 row_bytes, unsigned int channels, bool is_big) {
  const uint64 step = static_cast<uint64>(channels) * bytes;
  for (uint64 r = 0; r < n_rows; ++r) {
    unsigned char* const row = rows + row_bytes * r;
    for (uint64 at = step; at + bytes <= row_bytes; at += bytes)
      byte_order::put(row + at, bytes,
                      byte_order::get(row + at, bytes, is_big) + byte_order::get(row + at - step, bytes, is_big),
                      is_big);
  }
}

}  // namespace

unsigned int largest_ratio(std::int64_t compression) {
  switch (compression) {
    case no_compression: return 1;
    case packbits: return 64;       // two bytes give 128
    case lzw: return 4096;          // a code of 12 bits gives up to 4096 bytes
    case deflate: case old_deflate: return 1032;  // zlib's largest ratio
    default: return 0;
  }
}

bool decompress(std::int64_t compression, const unsigned char* src, std::size_t n, unsigned char* out,
                std::size_t size) {
  switch (compression) {
    case packbits: return unpack_bits(src, n, out, size);
    case lzw: return unpack_lzw(src, n, out, size);
    case deflate: case old_deflate: return inflate_into(src, n, out, size);
    default: return false;
  }
}

void undo_predictor(unsigned char* rows, uint64 n_rows, uint64 row_bytes, unsigned int channels, unsigned int bytes,
                    bool is_big) {
  if (bytes == 1) add_left<1>(rows, n_rows, row_bytes, channels, is_big);
  else if (bytes == 2) add_left<2>(rows, n_rows, row_bytes, channels, is_big);
  else add_left<4>(rows, n_rows, row_bytes, channels, is_big);
}

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
