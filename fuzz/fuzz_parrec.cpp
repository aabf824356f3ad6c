// libFuzzer target for the PAR/REC reader: the first two bytes give the
// length of the PAR text, which the bytes after them hold, then the REC
// data; both go to files of the private temporary folder, read as a list of
// volumes and as one image. Every outcome is a result or a library
// exception.
#include <string>

#include "fuzz/reader_input.h"
#include "kelm/io/temporary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelm_library;
  if (size < 2) return 0;
  kelm::Exception_mode_scope quiet(0);
  const std::size_t length = data[0] | static_cast<std::size_t>(data[1]) << 8;
  const std::size_t text = length < size - 2 ? length : size - 2;
  static const std::string folder = kelm::temporary_folder();
  const std::string par = folder + "/scan.par", rec = folder + "/scan.rec";
  std::FILE* p = std::fopen(par.c_str(), "wb");
  std::FILE* r = std::fopen(rec.c_str(), "wb");
  if (p && r) {
    std::fwrite(data + 2, 1, text, p);
    std::fwrite(data + 2 + text, 1, size - 2 - text, r);
  }
  if (p) std::fclose(p);
  if (r) std::fclose(r);
  try {
    KelmList<float> volumes;
    volumes.load_parrec(par.c_str());
    for (const Kelm<float>& img : volumes) fuzz_input::sink = fuzz_input::checksum(img);
  } catch (const KelmException&) {
  }
  try {
    Kelm<float> img;
    img.load_parrec(rec.c_str(), 'c', 0);
    fuzz_input::sink = fuzz_input::checksum(img);
  } catch (const KelmException&) {
  }
  std::remove(par.c_str());
  std::remove(rec.c_str());
  return 0;
}
