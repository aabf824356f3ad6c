// Format table row of PNM files: the reader takes P1 to P9 (the PNK types
// with them) and PAM, the writer writes P5 and P6.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"ppm", "pgm", "pnm", "pbm", "pnk", "pam", nullptr};
const char* const write_extensions[] = {"pgm", "ppm", "pnm", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_pnm(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_pnm(nullptr, name, 0); }
}  // namespace

const Format& pnm_format() {
  static const Format row = {"pnm", read_extensions, write_extensions,
                             {{{0, 0, nullptr}, {0, 0, nullptr}}, 'P', "123456789"},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
