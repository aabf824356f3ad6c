// Format table row of OpenEXR files, written and read through the catch-all
// writer and reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"exr", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_other(name); }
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
