// Format table row of raw interleaved red, green, blue and alpha bytes
// (written only).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"rgba", nullptr};
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_rgba(nullptr, name); }
}  // namespace

const Format& rgba_format() {
  static const Format row = {"rgba", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
