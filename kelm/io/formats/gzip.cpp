// Format table row of gzip-compressed files of any format, through gzip and
// gunzip.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"gz", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_gzip_external(name); }
void read_list(KelmList<float>& list, const char* name) { list.load_gzip_external(name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_gzip_external(name); }
template<typename T> void write_list(const KelmList<T>& list, const char* name) { list.save_gzip_external(name); }
}  // namespace

const Format& gzip_format() {
  static const Format row = {"gz", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             reads_lists | writes_lists, nullptr,
                             output_plain, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
