// The dialog's pictures: the logo (126 x 151, RGBA) and the preview's warning
// icon (34 x 30, RGBA), carried by the program as serialized image lists made
// at build time, rebuilt once per process and kept until it ends.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

// The pictures as planar RGBA images (width x height x 1 x 4).
const Kelm<unsigned char>& logo_image();
const Kelm<unsigned char>& warning_icon_image();

// Pixbufs over the pictures' interleaved bytes (RGB with alpha, 8 bits per
// sample, row stride 4 x width). The pixel data lives for the whole process;
// each call returns a new pixbuf reference that the caller owns (give it to
// gtk_image_new_from_pixbuf, then g_object_unref it).
GdkPixbuf* new_logo_pixbuf();
GdkPixbuf* new_warning_icon_pixbuf();

}  // namespace nuxa_gimp
