// libFuzzer target for the library's own reader of plain TIFF files and its
// directory reader: any bytes either read as an image or are refused (left
// to the converters); never a crash, undefined behaviour, a read past the
// data, an allocation the bytes cannot back, or a hang.
#include "fuzz/reader_input.h"
#include "kelm/io/formats/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace tiff = kelm_library::kelm::formats::tiff_codec;
  kelm_library::kelm::Exception_mode_scope quiet(0);
  fuzz_input::read_both_ways(data, size, [](kelm_library::Kelm<float>& img, std::FILE* f) {
    if (tiff::has_float_samples(f)) fuzz_input::sink = fuzz_input::sink + 1;
    tiff::read_plain(f, img);
  });
  return 0;
}
