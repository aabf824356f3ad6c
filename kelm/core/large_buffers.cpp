// The huge-page hint for the large buffers of images (madvise on Linux).
#include "kelm/core/large_buffers.h"

#include <sys/mman.h>

#include <cstdint>

namespace kelm_library {
namespace kelm {

void prefer_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t huge = std::uintptr_t(1) << 21;
  if (!data || bytes < 4 * huge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace kelm
}  // namespace kelm_library
