// libFuzzer target for the readers of named image lists (.nxz) and of raw
// value files: any bytes either read or fail with the library's exception;
// never a crash, a read past the data, uninitialised values or an
// allocation the bytes cannot back. The first bytes of a raw input choose
// the pixel type, the sizes, the layout and the offset.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelm/core/list.h"
#include "kelm/io/nxz.h"

using namespace kelm_library;

namespace {

volatile unsigned int sink;

template<typename T> unsigned int checksum(const Kelm<T>& img) {
  unsigned int sum = 0;
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, img.data + k, sizeof(T));
    for (unsigned char c : b) sum = sum * 31 + c;
  }
  return sum;
}

// The file every input is written to (load_nxz reads a named file): a file
// in memory, named by its /proc path, so that nothing is left in the
// temporary folder however the process ends (a timeout, a crash or the
// memory limit end it without exit handlers).
int input_file() {
  static const int fd = memfd_create("nuxa_fuzz_named_list", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

const std::string& input_path() {
  static const std::string path = "/proc/self/fd/" + std::to_string(input_file());
  return path;
}

void read_named_list(const std::uint8_t* data, std::size_t size) {
  const int fd = input_file();
  if (ftruncate(fd, 0)) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  KelmList<float> images;
  KelmList<char> names;
  if (kelm::load_nxz(input_path().c_str(), images, names) == kelm::nxz_ok) {
    if (images.width != names.width) __builtin_trap();
    unsigned int sum = 0;
    for (unsigned int l = 0; l < images.width; ++l) sum += checksum(images[l]) + checksum(names[l]);
    sink = sum;
  }
}

template<typename T> void read_raw(const std::uint8_t* data, std::size_t size, const std::uint8_t* setup) {
  std::FILE* const f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return;
  // Sizes of 0 to 15 (0: the whole file as one column).
  const unsigned int sx = setup[1] & 15, sy = setup[1] >> 4, sz = (setup[2] & 3) + 1, sc = ((setup[2] >> 2) & 3) + 1;
  const bool multiplexed = setup[2] & 16, invert = setup[2] & 32;
  const std::uint64_t offset = setup[3];
  try {
    Kelm<T> img;
    img.load_raw(f, nullptr, sx, sy, sz, sc, multiplexed, invert, offset);
    sink = checksum(img);
  } catch (const KelmException&) {
  }
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  kelm::Exception_mode_scope quiet(0);
  const std::uint8_t* const setup = data;
  data += 4;
  size -= 4;
  if (!(setup[0] & 1)) {
    try {
      read_named_list(data, size);
    } catch (const KelmException&) {
    }
    return 0;
  }
  switch ((setup[0] >> 1) % 6) {
    case 0: read_raw<unsigned char>(data, size, setup); break;
    case 1: read_raw<short>(data, size, setup); break;
    case 2: read_raw<unsigned int>(data, size, setup); break;
    case 3: read_raw<float>(data, size, setup); break;
    case 4: read_raw<double>(data, size, setup); break;
    default: read_raw<int64>(data, size, setup); break;
  }
  return 0;
}
