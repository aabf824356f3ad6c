// Format table row of named lists (".nxz"): a native list whose last image
// holds the names of the others, read and written by the interpreter's input
// and output (kelm::load_nxz and kelm::save_nxz); the loading and saving by
// name pass the row over.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"nxz", nullptr};
}  // namespace

const Format& named_list_format() {
  static const Format row = {"nxz", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, interpreter_only, nullptr,
                             output_named, input_named};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
