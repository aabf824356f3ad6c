// Format table row of MINC2 files, written and read through the catch-all
// writer and reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"mnc", nullptr};
}  // namespace

const Format& minc_format() {
  static const Format row = {"mnc", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
