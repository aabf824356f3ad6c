// Pieces shared by the files of the library's OpenEXR codec: the header as
// read, little-endian fields, and the decoders of a chunk's compressed
// bytes. Included by kelm/io/formats/exr_*.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/io/formats/exr_codec.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {
namespace detail {

// Channel types and compressions of the format.
enum : int { uint_channel = 0, half_channel = 1, float_channel = 2 };
enum : int {
  no_compression = 0,
  rle_compression = 1,
  zips_compression = 2,
  zip_compression = 3,
  piz_compression = 4,
  pxr24_compression = 5,
  b44_compression = 6,
  b44a_compression = 7,
  dwaa_compression = 8,
  dwab_compression = 9,
};

// The format's name of a compression, or null for a code it does not have.
const char* compression_name(int compression);

// OpenEXR's numbers are little-endian.
inline std::uint16_t get16(const unsigned char* p) { return byte_order::le16(p); }
inline std::uint32_t get32(const unsigned char* p) { return byte_order::le32(p); }
inline std::uint64_t get64(const unsigned char* p) { return byte_order::le64(p); }

struct Channel {
  std::string name;
  int type;
  std::uint32_t x_sampling, y_sampling;
  unsigned int bytes() const { return type == half_channel ? 2 : 4; }
};

// What the header of a single-part file says that the reader needs.
struct Header {
  std::vector<Channel> channels;  // in the file's order (that of their names)
  int compression = -1;
  std::int32_t window[4] = {0, 0, -1, -1};  // data window: x and y of the first, then the last pixel
  bool is_tiled = false;
  std::uint32_t tile_width = 0, tile_height = 0;
  int level_mode = 0;  // 0: one level, 1: mipmaps, 2: ripmaps (level 0 is the image)
  std::size_t table = 0;  // where the table of chunk offsets begins
};

// The magic number, version and attributes from the file's start; the
// table of chunk offsets follows. exr_unread for several parts or deep data.
Status read_header(const unsigned char* bytes, std::size_t size, Header& header, std::string& reason);

// Does the library read the file (exr_ok), the converters (exr_other,
// their planes of the channels read in converter_planes), or no one
// (exr_unread, or exr_invalid for an unknown compression)?
Status reader_of(const Header& header, std::vector<unsigned int>& converter_planes, std::string& reason);

// The channels in the order read: R, G, B (or Y when none of them), A,
// then the others by name; indices into the channel list.
std::vector<std::size_t> channel_order(const Header& header);

// One rectangle of the data window that a chunk holds: a run of lines, or
// a tile; x and y from the window's first pixel.
struct Block {
  std::uint32_t x, y, width, height;
};

// Buffers a decoder may use, kept from one chunk to the next.
struct Scratch {
  std::vector<unsigned char> bytes;
  std::vector<std::uint16_t> words;
};

// The bytes of a block as it is stored uncompressed: each line, and in it
// each channel's samples, in the order of the channel list.
std::uint64_t raw_size(const Header& header, const Block& block);

// The most raw bytes that length stored bytes can give under the
// compression (deflate packs at most 1032 bytes into one): what a chunk
// must be able to hold before its block is allocated.
std::uint64_t most_raw_bytes(int compression, std::uint64_t length);

// Decodes the length bytes of a chunk into the raw_size bytes of its block
// at out; false, with what is wrong in reason, when they do not give
// exactly that.
bool unpack(const Header& header, const Block& block, const unsigned char* in, std::size_t length,
            unsigned char* out, Scratch& scratch, std::string& reason);

// PIZ (exr_piz.cpp): wavelets of 16-bit words, Huffman coded.
bool unpack_piz(const Header& header, const Block& block, const unsigned char* in, std::size_t length,
                unsigned char* out, Scratch& scratch);

}  // namespace detail
}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
