// Format table row of OFF meshes: 3D objects, read and written by the
// interpreter's input and output (Kelm<float>::load_off and save_off); the
// image loaders and savers pass the row over.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"off", nullptr};
}  // namespace

const Format& off_format() {
  static const Format row = {"off", extensions, extensions, {{{0, 4, "OFF\n"}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, object3d | interpreter_only, nullptr,
                             output_object3d, input_object3d};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
