// Format table row of JPEG files, through the outside converters.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"jpg", "jpeg", "jpe", "jfif", "jif", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_jpeg(nullptr, name); }
// Saving through this row has no quality to pass on, so it takes 100. The stream is null because
// save_jpeg refuses to write to one.
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_jpeg(nullptr, name, 100); }
const Output_check output[] = {
    {nullptr, "JPEG", "jpg",
     {{0, 3, "\xff\xd8\xff"}, {0, 0, nullptr}}, {0, 0, nullptr}, nullptr, false, takes_quality | eight_bits},
    {}};
}  // namespace

const Format& jpeg_format() {
  // Built at the first call and shared by all later ones. The null after the reader and the empty
  // braces after the writers leave the list functions unset.
  static const Format row = {"jpg", extensions, extensions, {{{0, 3, "\xff\xd8\xff"}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_quality, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
