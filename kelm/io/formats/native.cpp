// Format table rows of the library's own list format: uncompressed (".kelm"),
// compressed (".kelmz"), and the names without an extension, which the
// loading and saving by name take as uncompressed native lists and the
// interpreter's output as named lists. All hold whole lists; an image is
// written as a list of one, and a file read as one image joins its images
// along z.
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"kelm", nullptr};
const char* const compressed_extensions[] = {"kelmz", nullptr};
const char* const no_extension[] = {"", nullptr};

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
  static const Format row = {"kelm", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             reads_lists | writes_lists, nullptr,
                             output_native, input_native_box};
  return row;
}

const Format& native_compressed_format() {
  static const Format row = {"kelmz", compressed_extensions, compressed_extensions,
                             {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write_compressed),
                             KELM_FORMAT_WRITERS(write_list_compressed), reads_lists | writes_lists, nullptr,
                             output_native, input_native};
  return row;
}

const Format& unnamed_format() {
  static const Format row = {"unnamed", no_extension, no_extension, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, &read_list, KELM_FORMAT_WRITERS(write), KELM_FORMAT_WRITERS(write_list),
                             reads_lists | writes_lists, nullptr,
                             output_named, input_plain};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
