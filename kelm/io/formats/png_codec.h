// The libpng calls of the PNG writer and reader, away from the templates:
// each runs its libpng structures in a frame of plain values around one
// recovery point, so that a libpng error (a long jump) skips no destructor
// and the structures and buffers are freed on every path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelm_library {
namespace kelm {
namespace formats {
namespace png_codec {

enum Status {
  png_ok,
  png_no_signature,     // not a PNG file
  png_no_png_struct,    // png_create_*_struct gave none
  png_no_info_struct,
  png_no_end_info_struct,
  png_libpng_error,     // libpng reported an error (damaged data, a refused header, a failed write)
  png_bad_bit_depth,    // after the transforms: not 8 or 16 (value in Header::bit_depth)
  png_bad_color_type,   // after the transforms: no 1 to 4 channels (value in Header::color_type)
  png_too_large,        // sizes beyond the library's limit, or beyond what the file's bytes can inflate to
};

// Writes the rows (height pointers to rows of width * channels samples of
// bit_depth bits, 16-bit samples most significant byte first) as a PNG of
// the colour type, with libpng's default compression and filters. On
// png_libpng_error, reason holds libpng's own text (and the system's reason
// of a failed write), or nothing when libpng gave none.
Status write(std::FILE* file, unsigned int width, unsigned int height, int bit_depth, int color_type,
             unsigned char* const* rows, std::string& reason);

// What the reader learns of a PNG: the header's sizes and bit depth, and
// the layout of the decoded rows, after the transforms that expand palettes,
// bit depths below 8 and transparency chunks: channels samples per pixel
// (1 grey, 2 grey and alpha, 3 colour, 4 colour and alpha) of bit_depth bits,
// 16-bit samples most significant byte first.
struct Header {
  unsigned int width = 0, height = 0;
  unsigned int header_bit_depth = 0;  // bit depth of the file's header, before the transforms
  unsigned int bit_depth = 0, color_type = 0, channels = 0;
};

// Receives the decoded image: begin() once the layout is known (it may
// throw, for instance when the image cannot be allocated), then every row in
// order, from the top.
class Row_sink {
 public:
  virtual void begin(const Header& header) = 0;
  virtual void row(unsigned int y, const unsigned char* samples) = 0;

 protected:
  ~Row_sink() = default;
};

// Reads a PNG from the stream's position into the sink. remaining is the
// number of bytes that the stream still holds, or -1 when it cannot tell;
// max_values is the largest number of float values the caller may make of
// the image (four per pixel are counted). header is filled as far as the
// file was read. On png_libpng_error, reason holds libpng's own text, as for
// write.
Status read(std::FILE* file, std::int64_t remaining, std::uint64_t max_values, Header& header, Row_sink& sink,
            std::string& reason);

}  // namespace png_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
