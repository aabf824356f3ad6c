// Format table row of ASCII text: the four sizes, then the values.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"asc", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_ascii(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_ascii(nullptr, name); }
}  // namespace

const Format& ascii_format() {
  static const Format row = {"asc", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
