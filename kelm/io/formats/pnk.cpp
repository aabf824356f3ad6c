// Format table row of PNK files (PNM for volumes and wide values), written
// here and read by the PNM reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"pnk", nullptr};
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_pnk(nullptr, name); }
}  // namespace

const Format& pnk_format() {
  static const Format row = {"pnk", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
