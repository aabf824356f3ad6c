// Output pixels for the host: channel counts of host layer types, and planar
// float images rewritten as interleaved 8-bit rows or as the interleaved
// floats (0 to 1) of the host's other precisions.
#pragma once

#include <cstddef>

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

// Has an image of that many channels an alpha channel (2, or 4 and more)?
inline bool has_alpha(unsigned int channels) { return channels == 2 || channels >= 4; }

// Gives the image the channel count of a host layer type (1 to 4), with
// alpha composited over a checkerboard when asked (for the preview).
void adapt_channels(Kelm<float>& image, unsigned int channels, bool checkerboard);

// Rewrites the start of the image's buffer as interleaved 8-bit rows of the
// first slice (1 to 4 channels); values are truncated and clamped to 0..255,
// NaN gives 0. The image's sizes are not changed.
void to_interleaved_bytes(Kelm<float>& image);

// n interleaved pixels of channels bytes each (1 to 4) into rows of planes:
// channel c of pixel i goes to rows[c][i].
void bytes_to_rows(const unsigned char* pixels, unsigned int channels, std::size_t n, float* const* rows);
void bytes_to_rows(const unsigned char* pixels, unsigned int channels, std::size_t n, unsigned char* const* rows);

// The other way: rows[c][i] becomes byte c of pixel i, truncated and
// clamped as to_interleaved_bytes does. pixels may start where rows[0]
// does (each byte is written after the values it may overlap are read).
void rows_to_bytes(const float* const* rows, unsigned int channels, std::size_t n, unsigned char* pixels);

// n interleaved pixels of channels floats (1 to 4) in the host's range 0..1
// into rows of planes in the range 0..255: rows[c][i] = 255 times the
// value (formed in double, rounded to float); byte rows take that value
// truncated and clamped as rows_to_bytes does.
void unit_floats_to_rows(const float* pixels, unsigned int channels, std::size_t n, float* const* rows);
void unit_floats_to_rows(const float* pixels, unsigned int channels, std::size_t n, unsigned char* const* rows);

// The other way: rows[c][i] / 255 (in double, rounded to float) becomes
// value c of pixel i. NaN gives 0; alpha (the last channel of 2 or 4) is
// clamped to 0..1, and so is every value when is_bounded (a precision of
// integers); the other values of a float precision are kept.
void rows_to_unit_floats(const float* const* rows, unsigned int channels, std::size_t n, bool is_bounded,
                         float* pixels);

// The interleaved bytes that to_interleaved_bytes has written.
inline unsigned char* interleaved_bytes(Kelm<float>& image) { return reinterpret_cast<unsigned char*>(image.data); }

}  // namespace nuxa_gimp
