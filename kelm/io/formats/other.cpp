// Format table row of the names that no other row takes: written and read
// through the outside converters, read last as a native list.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
void read(Kelm<float>& img, const char* name) { img.load_other(name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_other(name, 100); }
// The formats of the catch-all that have a signature or that the
// converters are told something of.
const Output_check output[] = {
    {"gif", "GIF", "gif", {{0, 6, "GIF87a"}, {0, 6, "GIF89a"}}, {0, 0, nullptr}, nullptr, false},
    {"webp", "WebP", "webp", {{0, 4, "RIFF"}, {0, 0, nullptr}}, {8, 4, "WEBP"}, nullptr, false, takes_quality},
    {"tga", "TGA", "tga", {{0, 0, nullptr}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, orients},
    {"psd", "PSD", "psd", {{0, 4, "8BPS"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, keeps_16_bits},
    {"jp2", "JPEG 2000", "jp2", {{0, 12, "\0\0\0\x0cjP  \r\n\x87\n"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr,
     false, keeps_16_bits | takes_quality},
    {}};
}  // namespace

bool writes_several_files(const char* extension) {
  // Found by writing each of ImageMagick's and GraphicsMagick's formats: a
  // page and its picture (and GraphicsMagick's map), a header and its
  // cache; ImageMagick's SHTML is a map of a picture it does not write.
  static const char* const several[] = {"htm", "html", "shtml", "mpc", nullptr};
  return has_extension(several, extension);
}

const Format& other_format() {
  static const Format row = {"other", nullptr, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, catch_all, output,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
