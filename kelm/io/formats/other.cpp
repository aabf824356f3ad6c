// Format table row: The names no other row takes: read and written through the outside
// converters.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

const Format& other_format() {
  static const Format row = {"other", nullptr, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, catch_all | read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
