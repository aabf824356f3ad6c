// PAM files (P7, then lines of a field name and its value up to ENDHDR):
// the reader of the PNM format takes them after their first line, and the
// converters hand their images over in them, one after another on a pipe.
// Read strictly forward, so that a pipe is a valid source.
#pragma once

#include <cstdio>
#include <string>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace pam {

struct Header {
  unsigned int width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupltype;  // the TUPLTYPE fields, joined by a space
};

enum Status {
  pam_ok,
  pam_end,            // read_next: the stream ended before another image
  pam_no_header,      // no "P7" line
  pam_no_sizes,       // no WIDTH or HEIGHT field
  pam_bad_field,      // no DEPTH, no MAXVAL, or a MAXVAL beyond 1..65535
  pam_no_end,         // the stream ended before ENDHDR
  pam_too_large,      // WIDTH x HEIGHT x DEPTH beyond the library's limit
  pam_truncated,      // the stream holds fewer samples than the header announces
};

// How a writer lays its samples out.
struct Layout {
  // GraphicsMagick's BLACKANDWHITE of DEPTH 1: bits, eight to a byte, each
  // row begun on a byte, 1 for black (as PBM has them), not a byte a sample.
  bool packs_bilevel = false;
  // A converter's stream: the writer holds the image it announces (it
  // decoded it whole, within its own limits), so the image is made at once
  // and filled piece by piece, not after the samples of a stream of unknown
  // length were gathered.
  bool holds_image = false;
  // The range of the values read: 0..MAXVAL scaled to 0..top (rounded);
  // 0: the values as stored.
  unsigned int top = 0;
};

// Is line, the one after "P7", a field of a PAM header ("WIDTH 227") rather
// than the sizes of a PNK volume ("227 149 3")?
bool is_field_line(const char* line);

// Reads a header whose first field line (the one after "P7") has been read
// into line, the stream standing on the line feed that ends it; then its
// samples into img, a channel per tuple value, the values as stored but for
// BLACKANDWHITE tuples (MAXVAL 1), whose 0 and 1 give 0 and 255 as PBM's
// pixels do. img is changed only when the result is pam_ok; a WIDTH or
// HEIGHT of 0 gives an empty image. h receives the fields read (sizes
// beyond 32 bits as 2^32 - 1).
Status read_after_type(std::FILE* f, const char* line, Header& h, Kelm<float>& img, const Layout& layout = Layout());

// Reads the next image of the stream, from its "P7" line: pam_end when the
// stream ends before one begins.
Status read_next(std::FILE* f, Header& h, Kelm<float>& img, const Layout& layout = Layout());

}  // namespace pam
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
