// Format table row: the names no other row takes: read and written through the outside
// converters.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
void read(Kelm<float>& img, const char* name) { img.load_other(name); }
}  // namespace

const Format& other_format() {
  static const Format row = {"other", nullptr, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, {}, {}, catch_all | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
