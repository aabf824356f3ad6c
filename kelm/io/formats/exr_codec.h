// The library's own OpenEXR codec. The writer gives single-part scan-line
// files of 32-bit float channels (R, G, B, A, or Y and A for grey) with ZIP
// compression, OpenEXR's default. The reader takes single-part files, scan
// lines or tiles (the full-resolution level), of HALF, FLOAT or UINT
// channels without compression or with RLE, ZIPS, ZIP, PIZ or PXR24; every
// channel is read: R, G, B (or Y), A, then the others by name. Files of
// other compressions or subsampled channels are left to the converters
// when their channels are those the converters read (R, G, B, A, Y).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
  exr_other,    // a file for the converters: the planes of their image that hold its channels go to planes
  exr_invalid,  // not OpenEXR, or damaged: what is wrong goes to reason
  exr_unread,   // OpenEXR that neither this reader nor the converters read whole: what goes to reason
};

// Reads filename (or the size bytes at bytes) into img (changed only when
// exr_ok).
Status read(const char* filename, Kelm<float>& img, std::string& reason, std::vector<unsigned int>* planes = nullptr);
Status read(const unsigned char* bytes, std::size_t size, Kelm<float>& img, std::string& reason,
            std::vector<unsigned int>* planes = nullptr);

}  // namespace exr_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
