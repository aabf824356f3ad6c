// Format table row of JPEG files, through the outside converters.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"jpg", "jpeg", "jpe", "jfif", "jif", nullptr};
}  // namespace

const Format& jpeg_format() {
  static const Format row = {"jpg", extensions, extensions, {{{0, 3, "\xff\xd8\xff"}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
