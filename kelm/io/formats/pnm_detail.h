// Pieces of the PNM reader that the PAM reader and the readers of other
// binary formats share: the data of a binary image fed in pieces, read whole
// first from a stream that cannot tell its length, and the rows of bits of
// a bilevel image. Included by the implementation files of the formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kelm/io/formats/format_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace pnm_detail {

// Binary data comes in through pieces of at most this many bytes.
const uint64 piece_bytes = 25165824;

// The data of a binary image. From a stream that cannot tell its length it
// is read whole first, into memory that grows only with the bytes that come,
// so that the image is allocated only for data that is there; from any other
// stream it is read piece by piece (pieces of a multiple of unit bytes) as it
// is converted.
class Data_source {
 public:
  Data_source(std::FILE* f, std::int64_t remaining, uint64 bytes) : f_(f), bytes_(bytes), is_whole_(remaining < 0) {
    is_complete_ = !is_whole_ || detail::read_growing(f, bytes, all_) == bytes;
  }
  bool is_complete() const { return is_complete_; }
  // Calls convert(piece, length, offset) over the data; false when the
  // stream held fewer bytes.
  template<typename F> bool feed(uint64 unit, F convert) {
    if (is_whole_) {
      convert(all_.data(), bytes_, 0);
      return true;
    }
    const uint64 piece = unit >= piece_bytes ? unit : piece_bytes / unit * unit;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes_ < piece ? bytes_ : piece));
    for (uint64 done = 0; done < bytes_;) {
      const uint64 len = bytes_ - done < piece ? bytes_ - done : piece;
      if (std::fread(buffer.data(), 1, static_cast<std::size_t>(len), f_) != len) return false;
      convert(buffer.data(), len, done);
      done += len;
    }
    return true;
  }

 private:
  std::FILE* f_;
  uint64 bytes_;
  bool is_whole_, is_complete_;
  std::vector<unsigned char> all_;
};

// A row of w bits (most significant bit of each byte first) as values: a
// set bit gives black (0), a clear one white (255), as PBM has them.
template<typename T> inline void unpack_bilevel_row(const unsigned char* row, unsigned int w, T* out) {
  for (unsigned int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? T(0) : T(255);
}

}  // namespace pnm_detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
