// libFuzzer target for the reader of PFM files: any bytes either read as an
// image or fail with the library's exception; never a crash, a read past the
// data, an allocation the bytes cannot back, or a hang.
#include "fuzz/reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  fuzz_input::read_both_ways(data, size, [](kelm_library::Kelm<float>& img, std::FILE* f) {
    img.load_pfm(f, nullptr);
  });
  return 0;
}
