// The compressions of TIFF strips that the library undoes itself (PackBits,
// LZW, Deflate) and the horizontal predictor, for the plain TIFF reader
// (tiff_codec.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

enum Compression : std::uint16_t {
  no_compression = 1,
  lzw = 5,
  deflate = 8,
  old_deflate = 32946,
  packbits = 32773,
};

// The most bytes that one compressed byte can give (0 for a compression
// that this reader does not undo): sizes are checked against it before
// anything is allocated.
unsigned int largest_ratio(std::int64_t compression);

// Undoes a compression (of largest_ratio() above 0) of n bytes at src into
// exactly size bytes at out; false for damaged or short data.
bool decompress(std::int64_t compression, const unsigned char* src, std::size_t n, unsigned char* out,
                std::size_t size);

// Undoes the horizontal predictor (each sample stored as its difference
// to the one on its left, modulo its width) over rows of interleaved
// integer samples of `bytes` bytes in the file's byte order.
void undo_predictor(unsigned char* rows, uint64 n_rows, uint64 row_bytes, unsigned int channels, unsigned int bytes,
                    bool is_big);

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
