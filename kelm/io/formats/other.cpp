// Format table row of the names that no other row takes: written and read
// through the outside converters, read last as a native list.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
// Every image of the file: a list, or one image of them joined along z (as
// GIF frames are).
void read_list(KelmList<float>& list, const char* name) { list.load_other(name); }
void read(Kelm<float>& img, const char* name) {
  KelmList<float> images;
  images.load_other(name);
  if (images.width == 1) images[0].move_to(img);
  else images.get_append('z', 0).move_to(img);
}
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_other(name, 100); }
// The formats of the catch-all that have a signature, that the converters
// are told something of, or that a missing converter is named for.
const Output_check output[] = {
    {"gif", "GIF", "gif", {{0, 6, "GIF87a"}, {0, 6, "GIF89a"}}, {0, 0, nullptr}, nullptr, false, eight_bits},
    {"webp", "WebP", "webp", {{0, 4, "RIFF"}, {0, 0, nullptr}}, {8, 4, "WEBP"}, nullptr, false,
     takes_quality | animates | eight_bits},
    {"tga", "TGA", "tga", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, orients | eight_bits},
    {"psd", "PSD", "psd", {{0, 4, "8BPS"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false,
     keeps_16_bits | first_image},
    {"jp2", "JPEG 2000", "jp2", {{0, 12, "\0\0\0\x0cjP  \r\n\x87\n"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr,
     false, keeps_16_bits | takes_quality},
    {"mng", "MNG", "mng", {{0, 8, "\x8aMNG\r\n\x1a\n"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, animates},
    {"ico", "ICO", "ico", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, eight_bits},
    {"cur", "CUR", "cur", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, eight_bits},
    {"xcf", "XCF", "xcf", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {"miff", "MIFF", "miff", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {"fits", "FITS", "fits", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {"pcx", "PCX", "pcx", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, eight_bits},
    {"sgi", "SGI", "sgi", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {"xpm", "XPM", "xpm", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, eight_bits},
    {"pdf", "PDF", "pdf", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {"svg", "SVG", "svg", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {}};
}  // namespace

bool is_converter_file(const char* filename) {
  const char* const extension = extension_of(filename);
  for (const Output_check* c = output; c->title; ++c)
    if (is_extension(extension, c->extension) || (c->signature[0].size && has_signature(filename, c))) return true;
  return false;
}

bool writes_several_files(const char* extension) {
  // Found by writing each of ImageMagick's and GraphicsMagick's formats: a
  // page and its picture (and GraphicsMagick's map), a header and its
  // cache; ImageMagick's SHTML is a map of a picture it does not write.
  static const char* const several[] = {"htm", "html", "shtml", "mpc", nullptr};
  return has_extension(several, extension);
}

const Format& other_format() {
  static const Format row = {"other", nullptr, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), {}, catch_all, output,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
