// Format table row of delimiter-separated values (also comma-separated
// ".csv" files, as numpy.savetxt writes them).
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"dlm", "txt", "csv", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_dlm(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_dlm(nullptr, name); }
}  // namespace

const Format& dlm_format() {
  static const Format row = {"dlm", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
