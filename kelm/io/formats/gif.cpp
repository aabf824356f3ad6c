// Format table row of GIF files, read frame by frame through outside programs
// (written by the catch-all writer, which picks GIF from the extension).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"gif", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_gif_external(name, 'z', 0); }
void read_list(KelmList<float>& list, const char* name) { list.load_gif_external(name); }
}  // namespace

const Format& gif_format() {
  static const Format row = {"gif", read_extensions, nullptr, {{{0, 6, "GIF87a"}, {0, 6, "GIF89a"}}, 0, nullptr},
                             &read, &read_list, {}, {}, reads_lists | lists_by_content, nullptr,
                             output_gif, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
