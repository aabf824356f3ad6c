// Format table row: PNM files: the reader takes P1 to P9 (with the PNK types), the writer P5
// and P6.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"ppm", "pgm", "pnm", "pbm", "pnk", nullptr};
const char* const write_extensions[] = {"pgm", "ppm", "pnm", nullptr};
}  // namespace

const Format& pnm_format() {
  static const Format row = {"pnm", read_extensions, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 'P', "123456789"},
                             nullptr, nullptr, {}, {}, read_later | write_later};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
