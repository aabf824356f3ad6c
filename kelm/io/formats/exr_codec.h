// The library's own OpenEXR codec, for the files it can keep exactly: the
// writer gives single-part scan-line files of 32-bit float channels (R, G,
// B, A, or Y and A for grey) with ZIP compression, OpenEXR's default; the
// reader takes single-part scan-line files of HALF, FLOAT or UINT channels
// R, G, B, A or Y, A without compression or with RLE, ZIPS or ZIP. Other
// files (tiles, several parts, other compressions or channels) are left to
// the converters, which read them through half floats.
#pragma once

#include <string>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace exr_codec {

// Writes the first slice of img (at most four channels) to filename.
// Raises the KelmIOException of the writing.
void write(const Kelm<float>& img, const char* filename);

enum Status {
  exr_ok,
  exr_other,    // a file of OpenEXR that this reader leaves to the converters
  exr_invalid,  // not OpenEXR, or damaged: what is wrong goes to reason
};

// Reads filename into img (changed only when exr_ok).
Status read(const char* filename, Kelm<float>& img, std::string& reason);

}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
