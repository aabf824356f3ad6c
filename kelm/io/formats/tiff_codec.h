// The library's own reader of plain TIFF files, those that need no codec:
// the first image, uncompressed strips of 8, 16 or 32-bit samples (unsigned
// integers, or floats of 32 bits), one to four channels side by side (grey,
// grey and alpha, RGB, RGBA), top-left origin. Every other file (compressed,
// tiled, planes apart, palettes, other depths or orientations, damaged) is
// left to the converters.
#pragma once

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

// Reads the first image of filename into img (changed only on success);
// false for a file that this reader leaves to the converters.
bool read_plain(const char* filename, Kelm<float>& img);

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
