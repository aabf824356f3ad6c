// Large result buffers of the resize passes: before the first value is
// written, the system is asked to back the buffer with large pages where it
// offers them on request, so that filling hundreds of megabytes does not
// stop at every small page. Only a hint: the values are the same either way,
// and a refusal changes nothing. Included only by the resize implementation
// headers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kelm_library {
namespace kelm {
namespace resize_detail {

// Smaller buffers gain little, and may share their pages with other
// allocations of the heap; buffers of this size have mappings of their own
// with the usual allocators.
const std::size_t large_page_threshold = std::size_t(32) << 20;

inline void advise_large_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!data || bytes < large_page_threshold) return;
  static const std::uintptr_t page = [] {
    const long p = sysconf(_SC_PAGESIZE);
    return static_cast<std::uintptr_t>(p > 0 ? p : 4096);
  }();
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data), end = begin + bytes;
  const std::uintptr_t first = (begin + page - 1) / page * page, last = end / page * page;
  if (last <= first) return;
  // Only whole pages inside the buffer; the result is not needed.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace resize_detail
}  // namespace kelm
}  // namespace kelm_library
