// The pixels of the host's drawables (layers and layer masks) as planar
// images of values 0 to 255, read and written at the drawable's precision.
#pragma once

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

// The planar image (float, or 8-bit for the preview) of the rectangle
// (x, y, w, h) inside the drawable, with the drawable's channels (grey,
// grey and alpha, RGB or RGBA): the bytes of an 8-bit perceptual drawable
// unchanged, the values of the other precisions times 255 (with fractions,
// and above 255 where a float drawable holds more than 1; see
// read_precise).
template<typename T> Kelm<T> read_drawable(int drawable, int x, int y, int w, int h);

// Writes the first slice of the image (the drawable's channels) at (x0, y0)
// of the drawable, which holds it whole: into 8-bit perceptual drawables
// truncated and clamped to bytes, into the other precisions as
// write_precise says; then merges the shadow with undo and updates the
// rectangle. False when the host refuses.
bool write_drawable(int drawable, const Kelm<float>& image, int x0, int y0);

}  // namespace nuxa_gimp
