// Format table row of INRIMAGE-4 volumes: a text header of 256 bytes, then
// the values.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"inr", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_inr(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_inr(nullptr, name); }
}  // namespace

const Format& inrimage_format() {
  static const Format row = {"inr", extensions, extensions, {{{0, 9, "#INRIMAGE"}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
