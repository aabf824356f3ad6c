// Fuzz target for Kelm3d buffers: the quick and full checks and the decoder
// (float and byte colours, quick and full checks) on hostile buffers, and
// the re-encoding of what was decoded. The first input byte holds options:
// bit 0 writes the "Kelm3d" header, bit 1 replaces V and P by the small
// counts of bytes 1 and 2. The rest is read as float values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"

using namespace kelm_library;

namespace {

// An invariant that does not hold: reported, then a crash for the fuzzer.
#define require(condition)                                                          \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "fuzz_object3d: '%s' fails (line %d)\n", #condition, __LINE__); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

bool decodes(const Kelm<float>& buffer, bool full_check, Kelm<float>& vertices, KelmList<unsigned int>& prims,
             KelmList<float>& colors, KelmList<float>& opacities) {
  try {
    vertices = buffer.get_Kelm3dtoobject3d(prims, colors, opacities, full_check);
    return true;
  } catch (const KelmInstanceException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (kelm::_exception_mode(0, true), true);
  (void)quiet;
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  const std::size_t n = (size - 1) / 4;
  std::vector<float> values(n);
  if (n) std::memcpy(values.data(), data + 1, n * 4);
  if ((options & 1) && n >= 6) {
    const float magic[6] = { 75.5f, 101.5f, 108.5f, 109.5f, 51.5f, 100.5f };
    std::memcpy(values.data(), magic, sizeof(magic));
  }
  if ((options & 2) && n >= 8 && size >= 3) {
    values[6] = static_cast<float>(data[1] % 16);
    values[7] = static_cast<float>(data[2] % 8);
  }
  const Kelm<float> buffer(values.empty() ? nullptr : values.data(), 1, static_cast<unsigned int>(n), 1, 1, false);

  char message[1024];
  const bool quick = buffer.is_valid_Kelm3d(false, message);
  require(std::strlen(message) < sizeof(message));
  const bool full = buffer.is_valid_Kelm3d(true, message);
  require(!full || quick);

  Kelm<float> vertices;
  KelmList<unsigned int> prims;
  KelmList<float> colors, opacities;
  KelmList<unsigned char> bytes;
  require(decodes(buffer, true, vertices, prims, colors, opacities) == full);
  try {
    buffer.get_Kelm3dtoobject3d(prims, bytes, opacities, false);
  } catch (const KelmInstanceException&) {
  }
  if (!decodes(buffer, false, vertices, prims, colors, opacities)) return 0;
  require(quick);

  // What was decoded is an object whose vertex indices are all valid.
  require(vertices.is_valid_object3d(prims, colors, opacities, false));
  if (!vertices.is_valid_object3d(prims, colors, opacities, true, message))
    require(std::strstr(message, "defines no color for primitive") != nullptr);

  // Re-encoding gives a buffer of the exact layout. Packed values of 2^31 and
  // above lose bit 31 once, so the second re-encoding is stable.
  if (!vertices.is_empty() && !prims.width) return 0;  // vertices without primitives: refused by design
  Kelm<float> previous = vertices.get_object3dtoKelm3d(prims, colors, opacities, false);
  for (int round = 0; round < 2; ++round) {
    require(previous.is_valid_Kelm3d(true, message));
    require(decodes(previous, true, vertices, prims, colors, opacities));
    Kelm<float> next = vertices.get_object3dtoKelm3d(prims, colors, opacities, false);
    if (round)
      require(next.size() == previous.size() &&
              !std::memcmp(next.data, previous.data, previous.size() * sizeof(float)));
    next.move_to(previous);
  }
  return 0;
}
