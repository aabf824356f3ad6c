// The dialog's pictures, rebuilt on first use from the serialized buffers
// that the build draws (tools/dialog_images.cpp) and embeds, and kept for the
// whole process, planar and interleaved (the pixbufs' pixel data).
#include "plugin/images.h"

#include "embedded/nuxa_dialog_logo.h"
#include "embedded/nuxa_dialog_warning_icon.h"
#include "kelm/core/list.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

Kelm<unsigned char> unserialized(const unsigned char* buffer, unsigned int size) {
  const Kelm<unsigned char> view(buffer, 1, size, 1, 1, true);
  KelmList<unsigned char> list = KelmList<unsigned char>::get_unserialize(view);
  Kelm<unsigned char> image;
  if (list.width) list[0].move_to(image);
  return image;
}

// The picture's values in the order c, x, y (4 bytes per pixel, row by row).
Kelm<unsigned char> interleaved(const Kelm<unsigned char>& image) {
  Kelm<unsigned char> res(image.spectrum, image.width, image.height, 1);
  unsigned char* p = res.data;
  for (unsigned int y = 0; y < image.height; ++y)
    for (unsigned int x = 0; x < image.width; ++x)
      for (unsigned int c = 0; c < image.spectrum; ++c) *p++ = image(x, y, 0, c);
  return res;
}

GdkPixbuf* new_pixbuf(const Kelm<unsigned char>& image, const Kelm<unsigned char>& bytes) {
  if (image.is_empty() || image.spectrum != 4) return nullptr;
  return gdk_pixbuf_new_from_data(bytes.data, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(4 * image.width), nullptr,
                                  nullptr);
}

}  // namespace

const Kelm<unsigned char>& logo_image() {
  static const Kelm<unsigned char> image =
      unserialized(embedded::nuxa_dialog_logo, embedded::nuxa_dialog_logo_size);
  return image;
}

const Kelm<unsigned char>& warning_icon_image() {
  static const Kelm<unsigned char> image =
      unserialized(embedded::nuxa_dialog_warning_icon, embedded::nuxa_dialog_warning_icon_size);
  return image;
}

GdkPixbuf* new_logo_pixbuf() {
  static const Kelm<unsigned char> bytes = interleaved(logo_image());
  return new_pixbuf(logo_image(), bytes);
}

GdkPixbuf* new_warning_icon_pixbuf() {
  static const Kelm<unsigned char> bytes = interleaved(warning_icon_image());
  return new_pixbuf(warning_icon_image(), bytes);
}

}  // namespace nuxa_gimp
