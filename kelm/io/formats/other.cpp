// Format table row of the names that no other row takes: written and read
// through the outside converters (the reader of native lists is the catch-all
// reader's stage today).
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
