// Format table row of gzip-compressed files of any format, through gzip and
// gunzip.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"gz", nullptr};
}  // namespace

const Format& gzip_format() {
  static const Format row = {"gz", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, reads_lists | writes_lists | read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
