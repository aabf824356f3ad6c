// Format table row of PAR/REC pairs (read only): a list of volumes, or one
// image of their channels.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"par", "rec", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_parrec(name, 'c', 0); }
void read_list(KelmList<float>& list, const char* name) { list.load_parrec(name); }
}  // namespace

const Format& parrec_format() {
  static const Format row = {"par", read_extensions, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, {}, {}, reads_lists, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
