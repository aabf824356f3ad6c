// Format table row of PFM files: 32-bit floats, rows bottom-up.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"pfm", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_pfm(nullptr, name); }
// PFM holds the rows bottom-up: the writer is given a copy mirrored along y.
template<typename T> void write(const Kelm<T>& img, const char* name) {
  Kelm<T> mirrored(img, false);
  mirrored.mirror('y').save_pfm(nullptr, name);
}
}  // namespace

const Format& pfm_format() {
  static const Format row = {"pfm", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 'P', "fF"},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
