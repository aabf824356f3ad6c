// Format table row of BMP files.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
// Gives BMP its entry in the format table: reading and writing by name go to load_bmp and save_bmp
// without a stream, and the row ties them to the "bmp" extension and the leading bytes "BM".
const char* const extensions[] = {"bmp", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_bmp(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_bmp(nullptr, name); }
const Output_check output[] = {
    {nullptr, "BMP", "bmp",
     {{0, 2, "BM"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {}};
}  // namespace

const Format& bmp_format() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const Format row = {"bmp", extensions, extensions, {{{0, 2, "BM"}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
