// Format table row: PNG files through libpng.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"png", nullptr};
}  // namespace

const Format& png_format() {
  static const Format row = {"png", extensions, extensions, {{{0, 8, "\x89PNG\r\n\x1a\n"}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
