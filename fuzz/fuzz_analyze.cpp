// libFuzzer target for the Analyze and NIfTI reader: the bytes as one file
// from a stream (seekable, and one that cannot seek), and as a pair of files
// cut where the first byte says (header .hdr, data .img); every outcome is
// an image or a library exception.
#include <string>

#include "fuzz/reader_input.h"
#include "kelm/io/temporary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelm_library;
  kelm::Exception_mode_scope quiet(0);
  fuzz_input::read_both_ways(data, size, [](Kelm<float>& img, std::FILE* f) { img.load_analyze(f, nullptr); });
  if (!size) return 0;
  static const std::string folder = kelm::temporary_folder();
  const std::string header = folder + "/pair.hdr", values = folder + "/pair.img";
  const std::size_t cut = 1 + (data[0] * 4 < size - 1 ? data[0] * 4 : size - 1);
  std::FILE* h = std::fopen(header.c_str(), "wb");
  std::FILE* v = std::fopen(values.c_str(), "wb");
  if (h && v) {
    std::fwrite(data + 1, 1, cut - 1, h);
    std::fwrite(data + cut, 1, size - cut, v);
  }
  if (h) std::fclose(h);
  if (v) std::fclose(v);
  try {
    Kelm<float> img;
    float voxel[3];
    img.load_analyze(nullptr, header.c_str(), voxel);
    fuzz_input::sink = fuzz_input::checksum(img);
  } catch (const KelmException&) {
  }
  std::remove(header.c_str());
  std::remove(values.c_str());
  return 0;
}
