// Format table row of TIFF files, written and read through the catch-all
// writer and reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"tif", "tiff", nullptr};
}  // namespace

const Format& tiff_format() {
  static const Format row = {"tif", extensions, extensions, {{{0, 2, "II"}, {0, 2, "MM"}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, reads_lists | read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
