// The library's own reader of plain TIFF files, those that need no codec
// library: the first image, strips or tiles uncompressed or of PackBits,
// LZW or Deflate (integers with or without the horizontal predictor), 8,
// 16 or 32-bit samples (integers, unsigned or signed, or floats of 32 bits),
// one to four channels (grey, grey and alpha, RGB, RGBA) side by side or
// planes apart, top-left origin; classic or big TIFF, either byte order.
// Every other file (other compressions or predictors, palettes, other
// depths, colour spaces or orientations, damaged) is left to the
// converters.
#pragma once

#include <cstdio>

#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace tiff_codec {

// Reads the first image of filename, or of a seekable stream, into img
// (changed only on success); false for a file that this reader leaves to
// the converters.
bool read_plain(const char* filename, Kelm<float>& img);
bool read_plain(std::FILE* f, Kelm<float>& img);

// Does the first image of a seekable stream have floating-point samples? A
// damaged file has not.
bool has_float_samples(std::FILE* f);

}  // namespace tiff_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
