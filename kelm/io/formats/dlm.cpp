// Format table row: Delimiter-separated values.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"dlm", "txt", nullptr};
}  // namespace

const Format& dlm_format() {
  static const Format row = {"dlm", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
