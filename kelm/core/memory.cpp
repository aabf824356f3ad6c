// The memory a process can get: its address-space limit and the machine's
// physical memory.
#include "kelm/core/memory.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kelm_library {
namespace kelm {

uint64 memory_limit() {
  uint64 limit = ~static_cast<uint64>(0);
  struct rlimit address_space;
  if (!getrlimit(RLIMIT_AS, &address_space) && address_space.rlim_cur != RLIM_INFINITY)
    limit = static_cast<uint64>(address_space.rlim_cur);
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    const unsigned __int128 physical = static_cast<unsigned __int128>(pages) * static_cast<unsigned long>(page_size);
    if (physical < limit) limit = static_cast<uint64>(physical);
  }
  return limit;
}

bool fits_in_memory(uint64 bytes) { return bytes < (16ULL << 20) || bytes <= memory_limit(); }

}  // namespace kelm
}  // namespace kelm_library
