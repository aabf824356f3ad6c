// Format table row of PNG files, through libpng.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
// Connects the png extension and the PNG signature to load_png and save_png, which open the file
// by name. The same eight signature bytes serve the table row and its output check.
const char* const extensions[] = {"png", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_png(nullptr, name, nullptr); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_png(nullptr, name, 0); }
// The escape \x89 ends before P, which is no hex digit, so the literal keeps its eight bytes.
const Output_check output[] = {
    {nullptr, "PNG", "png",
     {{0, 8, "\x89PNG\r\n\x1a\n"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false},
    {}};
}  // namespace

const Format& png_format() {
  static const Format row = {"png", extensions, extensions,
                             {{{0, 8, "\x89PNG\r\n\x1a\n"}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
