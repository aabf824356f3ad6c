// Format table row of Pandore files.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
// Connects the pan extension and the PANDORE signature to load_pandore and save_pandore. Both
// wrappers pass a null stream, so the file is opened by name.
const char* const extensions[] = {"pan", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_pandore(nullptr, name); }
// The colour space 0 reaches the file only for three-channel images.
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_pandore(nullptr, name, 0); }
}  // namespace

const Format& pandore_format() {
  static const Format row = {"pan", extensions, extensions, {{{0, 7, "PANDORE"}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_typed, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
