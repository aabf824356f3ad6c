// Format table row of raw YUV frames (written here, 4:4:4 from RGB; read by
// the interpreter with the frame size it is given).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const write_extensions[] = {"yuv", nullptr};
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_yuv(name, 444, true); }
template<typename T> void write_list(const KelmList<T>& list, const char* name) {
  list.save_yuv(nullptr, name, 444, true);
}
}  // namespace

const Format& yuv_format() {
  static const Format row = {"yuv", nullptr, write_extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             writes_lists, nullptr,
                             output_chroma, input_yuv};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
