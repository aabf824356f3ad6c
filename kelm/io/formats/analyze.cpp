// Format table row of Analyze 7.5 pairs (.hdr and .img) and one-file NIfTI.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"hdr", "nii", nullptr};
}  // namespace

const Format& analyze_format() {
  static const Format row = {"hdr", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
