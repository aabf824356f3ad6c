// Format table row of Analyze 7.5 pairs (.hdr and .img) and one-file NIfTI
// (.nii).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"hdr", "nii", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_analyze(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_analyze(name); }
}  // namespace

const Format& analyze_format() {
  static const Format row = {"hdr", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
