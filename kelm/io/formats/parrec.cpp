// Format table row of PAR/REC pairs (read only).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"par", "rec", nullptr};
}  // namespace

const Format& parrec_format() {
  static const Format row = {"par", read_extensions, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, reads_lists | read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
