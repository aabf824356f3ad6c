// Format table row of DICOM files, through medcon: a preamble of 128 bytes,
// then "DICM".
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"dcm", "dicom", nullptr};
const char* const write_extensions[] = {"dcm", nullptr};
}  // namespace

const Format& dicom_format() {
  static const Format row = {"dcm", read_extensions, write_extensions,
                             {{{128, 4, "DICM"}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
