// Format table row: ASCII text: the four sizes, then the values.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"asc", nullptr};
}  // namespace

const Format& ascii_format() {
  static const Format row = {"asc", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
