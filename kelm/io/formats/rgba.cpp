// Format table row: Raw interleaved red, green, blue and alpha bytes (written only).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"rgba", nullptr};
}  // namespace

const Format& rgba_format() {
  static const Format row = {"rgba", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
