// Format table row: PFM files of 32-bit floats, rows bottom-up.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"pfm", nullptr};
}  // namespace

const Format& pfm_format() {
  static const Format row = {"pfm", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 'P', "fF"},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
