// PAM files (P7 and the header lines of its fields up to ENDHDR), as the
// converters hand their images over: the header and the samples that follow
// it, read from a stream strictly forward.
#pragma once

#include <cstdio>
#include <string>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace pam {

// A PAM header ("P7", then lines of a word and a value up to ENDHDR).
struct Header {
  unsigned int width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupltype;
};

// Reads a header from its first line ("P7"); false unless it gives sizes,
// a depth of 1 to 5 and a largest value of 1 to 65535.
bool read_header(std::FILE* f, Header& h);

// Reads the samples that follow a header into a planar image of channels
// channels (the first ones of each tuple; CMYK made RGB), values scaled to
// 0..255 for a largest value up to 255, else to 0..65535. False when the
// stream ends first.
bool read_samples(std::FILE* f, const Header& h, unsigned int channels, Kelm<float>& img);

}  // namespace pam
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
