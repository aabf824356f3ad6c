// Format table row of TIFF files, written and read through the catch-all
// writer and reader.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"tif", "tiff", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_tiff(name, 0, ~0U, 1, nullptr, nullptr); }
void read_list(KelmList<float>& list, const char* name) { list.load_tiff(name, 0, ~0U, 1, nullptr, nullptr); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_tiff(name, 0, nullptr, nullptr, true); }
const Output_check output[] = {
    {nullptr, "TIFF", "tiff",
     {{0, 4, "II*\0"}, {0, 4, "MM\0*"}}, {0, 0, nullptr}, nullptr, false, keeps_16_bits},
    {}};
}  // namespace

const Format& tiff_format() {
  static const Format row = {"tif", extensions, extensions, {{{0, 2, "II"}, {0, 2, "MM"}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), {}, reads_lists | lists_by_content, output,
                             output_tiff, input_tiff};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
