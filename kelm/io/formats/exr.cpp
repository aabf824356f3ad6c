// Format table row of OpenEXR files, written and read through the catch-all
// writer and reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"exr", nullptr};
}  // namespace

const Format& exr_format() {
  static const Format row = {"exr", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
