// Format table row of raw values, channel after channel (written here; read
// by the interpreter with the sizes it is given).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"raw", nullptr};
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_raw(nullptr, name, false); }
}  // namespace

const Format& raw_format() {
  static const Format row = {"raw", nullptr, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_raw, input_raw};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
