// Format table row of files of custom command definitions (".nuxa"), read by
// the interpreter's input into its command store; the loading and saving by
// name pass the row over.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"nuxa", nullptr};
}  // namespace

const Format& command_file_format() {
  static const Format row = {"nuxa", read_extensions, nullptr, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, {}, {}, interpreter_only, nullptr,
                             output_plain, input_commands};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
