// Format table row of Pandore files.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"pan", nullptr};
}  // namespace

const Format& pandore_format() {
  static const Format row = {"pan", extensions, extensions, {{{0, 7, "PANDORE"}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
