// libFuzzer target for the loading by name: the bytes, written to a file of
// the private temporary folder under a name whose extension the first byte
// chooses, are read by the image and the list loader (by extension, then by
// content, then by the catch-all reader), and their format is detected;
// every outcome is an image, a list or a library exception. The outside
// programs of the readers never start (the link wraps posix_spawn,
// fuzz/CMakeLists.txt): their readers fail as when the programs are absent.
#include <spawn.h>

#include <cerrno>
#include <string>

#include "fuzz/reader_input.h"
#include "kelm/io/ftype.h"
#include "kelm/io/temporary.h"

using namespace kelm_library;

extern "C" int __wrap_posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                                  char* const*, char* const*) {
  return EPERM;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!size) return 0;
  static const char* const extensions[] = {"", ".png", ".bmp", ".ppm", ".pgm", ".pnk", ".pfm", ".asc",
                                           ".txt", ".dlm", ".kelm", ".kelmz", ".dat", ".tif", ".gif", ".off",
                                           ".exr"};
  const std::size_t count = sizeof(extensions) / sizeof(extensions[0]);
  kelm::Exception_mode_scope quiet(0);
  static const std::string folder = kelm::temporary_folder();
  const std::string name = folder + "/input" + extensions[data[0] % count];
  std::FILE* const f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  try {
    Kelm<float> img;
    img.load(name.c_str());
    fuzz_input::sink = fuzz_input::checksum(img);
  } catch (const KelmException&) {
  }
  try {
    KelmList<float> list;
    list.load(name.c_str());
    for (unsigned int l = 0; l < list.width; ++l) fuzz_input::sink = fuzz_input::checksum(list[l]);
  } catch (const KelmException&) {
  }
  try {
    const char* const word = kelm::ftype(nullptr, name.c_str());
    fuzz_input::sink = word ? static_cast<unsigned int>(*word) : 0;
  } catch (const KelmException&) {
  }
  std::remove(name.c_str());
  return 0;
}
