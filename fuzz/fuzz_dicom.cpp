// libFuzzer target for DICOM files through medcon: the bytes, as a file of
// a private folder, go to the DICOM reader (the walk over the file's own
// header, medcon's conversion, the Analyze pair that medcon writes, the
// colour and MONOCHROME1 steps) and to the header walk alone; every
// outcome is an image or a library exception. medcon is an outside
// program: it runs through a wrapper that bounds its memory, the files it
// writes and its processor time, so that each run stays short, and all
// that is written goes into a folder removed however the process ends.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "fuzz/private_root.h"
#include "fuzz/reader_input.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/dicom_header.h"
#include "kelm/io/tool_paths.h"

using namespace kelm_library;

namespace {

// The input's name; on the first call the library's temporary folder and
// medcon's wrapper are set up in the private folder. Empty without medcon:
// nothing is fuzzed, as a test skips without its program.
const std::string& input_name() {
  static const std::string name = []() -> std::string {
    char medcon[4096];
    if (!kelm::find_program("medcon", medcon, sizeof(medcon))) {
      std::fprintf(stderr, "fuzz_dicom: medcon is not installed (Debian package medcon): nothing fuzzed.\n");
      return std::string();
    }
    const std::string& root = fuzz_root::make("kelm_fuzz_dicom");
    kelm::temporary_path(root.c_str(), true);
    // 1 GiB of memory, 64 MiB of files, 2 s of processor time.
    const std::string wrapper = root + "/medcon";
    std::FILE* const f = std::fopen(wrapper.c_str(), "w");
    if (!f) std::abort();
    std::fprintf(f, "#!/bin/sh\nulimit -v 1048576 -f 131072 -t 2\nexec '%s' \"$@\"\n", medcon);
    if (std::fclose(f) || chmod(wrapper.c_str(), 0700)) std::abort();
    kelm::medcon_path(wrapper.c_str());
    return root + "/input.dcm";
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelm::Exception_mode_scope quiet(0);
  const std::string& name = input_name();
  if (name.empty()) return 0;
  std::FILE* const f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const kelm::formats::dicom_detail::Header header = kelm::formats::dicom_detail::read_header(name.c_str());
  fuzz_input::sink = header.samples + header.bits_allocated + static_cast<unsigned int>(header.photometric.size());
  try {
    Kelm<float> img;
    img.load_medcon_external(name.c_str());
    fuzz_input::sink = fuzz_input::checksum(img);
  } catch (const KelmException&) {
  }
  std::remove(name.c_str());
  return 0;
}
