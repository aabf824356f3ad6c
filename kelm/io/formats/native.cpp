// Format table rows of the library's own list format: uncompressed (".kelm",
// and names without an extension) and compressed (".kelmz"). Both hold
// whole lists; an image is written as a list of one, and a file read as one
// image joins its images along z.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const read_extensions[] = {"kelm", "kelmz", "", nullptr};
const char* const write_extensions[] = {"kelm", "", nullptr};
const char* const compressed_extensions[] = {"kelmz", nullptr};

void read(Kelm<float>& img, const char* name) { img.load_kelm(name, 'z', 0); }
void read_list(KelmList<float>& list, const char* name) { list.load_kelm(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_kelm(name, false); }
template<typename T> void write_list(const KelmList<T>& list, const char* name) {
  list.save_kelm(nullptr, name, false);
}
template<typename T> void write_compressed(const Kelm<T>& img, const char* name) { img.save_kelm(name, true); }
template<typename T> void write_list_compressed(const KelmList<T>& list, const char* name) {
  list.save_kelm(nullptr, name, true);
}
}  // namespace

const Format& native_format() {
  static const Format row = {"kelm", read_extensions, write_extensions,
                             {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             reads_lists | writes_lists, nullptr};
  return row;
}

const Format& native_compressed_format() {
  static const Format row = {"kelmz", nullptr, compressed_extensions,
                             {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             nullptr, nullptr, KELM_FORMAT_WRITERS(write_compressed),
                             KELM_FORMAT_WRITERS(write_list_compressed), writes_lists, nullptr};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
