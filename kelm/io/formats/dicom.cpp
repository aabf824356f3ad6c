// Format table row of DICOM files, through medcon: a preamble of 128 bytes,
// then "DICM".
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"dcm", "dicom", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_medcon_external(name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_medcon_external(name); }
const Output_check output[] = {
    {nullptr, "DICOM", "dcm",
     {{128, 4, "DICM"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {}};
}  // namespace

const Format& dicom_format() {
  static const Format row = {"dcm", extensions, extensions,
                             {{{128, 4, "DICM"}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
