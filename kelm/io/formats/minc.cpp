// Format table row of MINC2 files, written and read through the catch-all
// writer and reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"mnc", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_other(name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_minc2(name, nullptr); }
const Output_check output[] = {
    {nullptr, "MINC2", "mnc",
     {{0, 8, "\x89HDF\r\n\x1a\n"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {}};
}  // namespace

const Format& minc_format() {
  static const Format row = {"mnc", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_header, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
