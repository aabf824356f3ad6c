// libFuzzer target for the INRIMAGE-4 reader: any bytes, from a seekable
// stream and from one that cannot seek, either read as an image or fail
// with the library's exception.
#include "fuzz/reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  fuzz_input::read_both_ways(data, size, [](kelm_library::Kelm<float>& img, std::FILE* f) {
    float voxel[3];
    img.load_inr(f, nullptr, voxel);
  });
  return 0;
}
