// libFuzzer target for the library's OpenEXR reader: any bytes either read
// as an image, are left to the converters or are refused with a reason;
// never a crash, a read past the data, an allocation the bytes cannot back,
// or a hang.
#include <string>
#include <vector>

#include "fuzz/reader_input.h"
#include "kelm/io/formats/exr_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace exr = kelm_library::kelm::formats::exr_codec;
  kelm_library::kelm::Exception_mode_scope quiet(0);
  try {
    kelm_library::Kelm<float> img;
    std::string reason;
    std::vector<unsigned int> planes;
    if (exr::read(data, size, img, reason, &planes) == exr::exr_ok) fuzz_input::sink = fuzz_input::checksum(img);
    else fuzz_input::sink = static_cast<unsigned int>(reason.size() + planes.size());
  } catch (const kelm_library::KelmException&) {
  }
  return 0;
}
