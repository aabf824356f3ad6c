// Format table row of raw YUV frames (written here; read by the interpreter
// with the frame size it is given).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"yuv", nullptr};
}  // namespace

const Format& yuv_format() {
  static const Format row = {"yuv", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, writes_lists | read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
