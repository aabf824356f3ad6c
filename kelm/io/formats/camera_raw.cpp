// Format table row of camera raw files, read through dcraw before anything
// else: their TIFF content would lead to the converters, which give other
// values (GraphicsMagick's dcraw delegate brightens them to 8 bits) or the
// thumbnail of the first image.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"cr2", "crw", "dcr", "mrw", "nef", "orf", "pix", "ptx", "raf", "srf", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_dcraw_external(name); }
}  // namespace

const Format& camera_raw_format() {
  static const Format row = {"dcraw", read_extensions, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, {}, {}, extension_first, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
