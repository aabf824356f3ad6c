// Format table row: Raw interleaved red, green and blue bytes (written only).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"rgb", nullptr};
}  // namespace

const Format& rgb_format() {
  static const Format row = {"rgb", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
