// libFuzzer target for the OFF mesh reader: any bytes, from a seekable
// stream and from one that cannot seek, either read as a vertex image with
// its primitives and colours or fail with the library's exception.
#include "fuzz/reader_input.h"

namespace {
kelm_library::KelmList<unsigned int> primitives;
kelm_library::KelmList<float> colours;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelm_library;
  kelm::Exception_mode_scope quiet(0);
  fuzz_input::read_both_ways(data, size, [](Kelm<float>& img, std::FILE* f) {
    img.load_off(primitives, colours, f, nullptr);
    unsigned int sum = 0;
    for (const Kelm<unsigned int>& p : primitives)
      for (unsigned int v : p) sum = sum * 31 + v;
    for (const Kelm<float>& c : colours) sum += fuzz_input::checksum(c);
    fuzz_input::sink = sum;
  });
  primitives.assign();
  colours.assign();
  return 0;
}
