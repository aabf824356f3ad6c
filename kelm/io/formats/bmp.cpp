// Format table row: BMP files.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"bmp", nullptr};
}  // namespace

const Format& bmp_format() {
  static const Format row = {"bmp", extensions, extensions, {{{0, 2, "BM"}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
