// Format table row of source-code arrays (written only).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"cpp", "hpp", "h", "c", nullptr};
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_cpp(nullptr, name); }
}  // namespace

const Format& cpp_format() {
  static const Format row = {"cpp", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_typed, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
