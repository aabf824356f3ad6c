// Format table row of OpenEXR files, written by the library's own codec and
// read by it, else through the catch-all reader.
#include "kelm/io/formats/format.h"

#include <string>

#include "kelm/io/formats/exr_codec.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"exr", nullptr};
// The library's own reader, else the converters (tiles, other
// compressions or channels); a damaged file goes to the converters too,
// whose reason the error gives.
void read(Kelm<float>& img, const char* name) {
  std::string reason;
  if (exr_codec::read(name, img, reason) == exr_codec::exr_ok) return;
  img.load_other(name);
}
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_exr(name); }
const Output_check output[] = {
    {nullptr, "OpenEXR", "exr",
     {{0, 4, "\x76\x2f\x31\x01"}, {0, 0, nullptr}}, {0, 0, nullptr}, "libmagickcore-6.q16-6-extra", true},
    {}};
}  // namespace

const Format& exr_format() {
  static const Format row = {"exr", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
