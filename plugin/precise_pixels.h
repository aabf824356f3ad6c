// Drawables of the host's precisions other than 8-bit perceptual (8-bit
// linear, 16 and 32-bit integers, half, single and double floats), read and
// written through GEGL buffers at their own precision.
#pragma once

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

// Is the drawable held in 8-bit perceptual values (the bytes the tile walk
// moves unchanged)? The other precisions go through the functions below.
bool has_byte_values(int drawable);

// Reads the rectangle (x, y) of the drawable (inside it) of the image's
// width and height into the image's planes (as many as the drawable has
// channels): its values in a float format of the drawable's own encoding
// (linear or perceptual, in its colour space), times 255; for the 8-bit
// image of the preview, its perceptual 8-bit values (those a display
// shows). A drawable whose pixels the host does not give is a
// KelmIOException.
void read_precise(int drawable, int x, int y, Kelm<float>& image);
void read_precise(int drawable, int x, int y, Kelm<unsigned char>& image);

// Does the drawable hold linear values (a linear precision)?
bool has_linear_values(int drawable);

// Converts the colour channels (the first one, or three of three and more)
// of an image of values 0 to 255 between the perceptual and the linear
// encoding of the drawable's colour space, to_linear telling which way.
void change_encoding(Kelm<float>& image, int drawable, bool to_linear);

// Writes the first slice of the image (the drawable's channels) at (x0, y0)
// into the drawable's shadow, its values divided by 255 (see
// rows_to_unit_floats: clamped to 0..1 where the precision holds
// integers). The caller merges the shadow. False when the host gives no
// shadow.
bool write_precise(int drawable, const Kelm<float>& image, int x0, int y0);

}  // namespace nuxa_gimp
